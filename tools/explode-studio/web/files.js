// Files: opening an effect from the workspace, save and save-as, the notice
// when the open file changed on disk, and the exports as download links.

import { serverInfo } from './api.js';

const $ = (id) => document.getElementById(id);

// How often the page asks whether the files changed on disk.
const DISK_POLL_MS = 1000;

export class Files {
  constructor({ studio, store, queue, history, showError, player }) {
    Object.assign(this, { studio, store, queue, history, showError, player });
    const openTyped = () => this.open($('open-path').value.trim());
    $('open').addEventListener('click', openTyped);
    $('open-path').addEventListener('keydown', (e) => { if (e.key === 'Enter') openTyped(); });
    $('save').addEventListener('click', () => this.save(null));
    $('save-as').addEventListener('click', () => {
      const path = prompt('Save as (a path in the workspace):', store.state?.effect || 'effect.txt');
      if (path && path.trim()) this.save(path.trim());
    });
    $('save-here').addEventListener('click', () => this.save());
    $('save-elsewhere').addEventListener('click', () => $('save-as').click());
    $('take-file').addEventListener('click', () => this.reload('disk'));
    $('keep-mine').addEventListener('click', () => this.reload('mine'));
    this.linkExports();
    $('flipbook-cell').addEventListener('change', () => this.linkExports());
    $('flipbook-frames').addEventListener('change', () => this.linkExports());
    // The menu closes once a download is chosen, or on a click elsewhere,
    // rather than staying open over the panels.
    const menu = document.querySelector('details.exports');
    for (const a of menu.querySelectorAll('[data-export]')) a.addEventListener('click', () => { menu.open = false; });
    document.addEventListener('pointerdown', (e) => { if (!menu.contains(e.target)) menu.open = false; });
    setInterval(() => this.poll(), DISK_POLL_MS);
  }

  // The downloads are the session's, and follow a new one and the flipbook's options.
  linkExports() {
    const cell = $('flipbook-cell').value;
    const frames = Math.max(0, Math.floor(Number($('flipbook-frames').value) || 0));
    const flipbook = `?frames=${frames}${cell ? `&cell=${cell}` : ''}`;
    for (const a of document.querySelectorAll('[data-export]')) {
      a.href = this.studio.session.exportUrl(a.dataset.export) + (a.dataset.export.startsWith('flipbook') ? flipbook : '');
    }
  }

  showWorkspace(info) {
    const fill = (list, names) => list.replaceChildren(...(names || []).map((n) => new Option(n, n)));
    fill($('workspace-files'), info.effects);
    // The image chosen stays chosen, listed or not.
    const image = $('background-image');
    const chosen = image.value;
    image.replaceChildren(new Option('none', ''), ...(info.images || []).map((n) => new Option(n, n)));
    if (chosen && ![...image.options].some((o) => o.value === chosen)) image.add(new Option(chosen, chosen));
    image.value = chosen;
  }

  // The notice and the exports follow the State's diskChanged: an export
  // or a save is refused until the change is settled one way or the other.
  showDisk(state) {
    $('disk-changed').hidden = !state.diskChanged;
    // A file gone from disk has no values to take: it can be written again.
    const gone = !!state.effectGone;
    const differs = state.diskDiffers || [];
    $('disk-changed-text').textContent = gone
      ? `${state.effect} is no longer on disk (deleted or moved).`
      : `The file changed on disk${differs.length ? `: ${differs.join(', ')} differ${differs.length === 1 ? 's' : ''} from the page's` : ''}.`;
    $('take-file').hidden = gone;
    $('keep-mine').hidden = gone;
    $('save-here').hidden = !gone;
    $('save-elsewhere').hidden = !gone;
    for (const a of document.querySelectorAll('[data-export]')) {
      a.setAttribute('aria-disabled', String(!!state.diskChanged));
    }
  }

  // Replaces the session's values with a file's: the page's history goes.
  async load(call) {
    try {
      await this.queue.settled();
      const state = await call();
      this.history.clear();
      this.store.apply(state);
      this.player.refresh({ restart: true });
    } catch (e) {
      this.showError(e);
    }
  }

  open(path) {
    if (!path) return;
    if (this.studio.unsaved && !confirm('Discard the unsaved changes?')) return;
    return this.load(() => this.studio.session.open(path));
  }

  // Save, or save as `path`: a file there already is replaced only once the
  // designer says so, and the Open list then holds the new name.
  async save(path) {
    try {
      await this.queue.settled();
      // The module's Save writes its records only: over a file with notes of
      // its own, say so before they go (once a file, since after the save
      // the file has none).
      const state0 = this.store.state;
      const over = !path || path === state0?.effect;
      const notes = over ? state0?.linesNotKept || 0 : 0;
      if (notes > 0 && !confirm(`${state0.effect} has ${notes} comment or blank line${notes === 1 ? '' : 's'} ` +
        'that saving does not keep: the file will hold the module\'s records only. Save?')) return;
      let state;
      try {
        state = await this.studio.session.save(path);
      } catch (e) {
        if (!e.exists) throw e;
        if (!confirm(`${path} exists in the workspace. Replace it?`)) return;
        state = await this.studio.session.save(path, { replace: true });
      }
      this.store.apply(state);
      if (path) this.showWorkspace(await serverInfo());
    } catch (e) {
      this.showError(e);
    }
  }

  reload(take) {
    if (take === 'disk') return this.load(() => this.studio.session.reload('disk'));
    return this.apply(() => this.studio.session.reload('mine'));
  }

  // A step that keeps the values: its State updates the file, the unsaved
  // mark and the notice.
  async apply(call) {
    try {
      await this.queue.settled();
      this.store.apply(await call());
    } catch (e) {
      this.showError(e);
    }
  }

  // The session's State, for a change on disk or a worker that died; the
  // same State again changes nothing. An answer overtaken by a newer State
  // (or by a request asked meanwhile) is older than what the store holds,
  // and is left.
  async poll() {
    if (!this.store.state || !$('error').hidden || this.queue.busy()) return;
    const generation = this.store.generation;
    const shown = JSON.stringify(this.store.state);
    try {
      const state = await this.studio.session.state();
      if (this.store.generation === generation && !this.queue.busy() && JSON.stringify(state) !== shown) {
        this.store.apply(state);
      }
    } catch {
      // A lost server shows on the next edit or frame; polling stays quiet.
    }
  }
}
