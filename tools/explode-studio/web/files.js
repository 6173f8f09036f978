// Files: opening an effect from the workspace, save and save-as, the notice
// when the open file changed on disk, and the exports as download links.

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
    $('take-file').addEventListener('click', () => this.reload('disk'));
    $('keep-mine').addEventListener('click', () => this.reload('mine'));
    for (const a of document.querySelectorAll('[data-export]')) {
      a.href = studio.session.exportUrl(a.dataset.export);
    }
    setInterval(() => this.poll(), DISK_POLL_MS);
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

  save(path) {
    return this.apply(() => this.studio.session.save(path));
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

  // The session's State, for a change on disk or a worker that died. An
  // answer overtaken by a newer State (or by a request asked meanwhile) is
  // older than what the store holds, and is left.
  async poll() {
    if (!this.store.state || !$('error').hidden || this.queue.busy()) return;
    const generation = this.store.generation;
    try {
      const state = await this.studio.session.state();
      if (this.store.generation === generation && !this.queue.busy()) this.store.apply(state);
    } catch {
      // A lost server shows on the next edit or frame; polling stays quiet.
    }
  }
}
