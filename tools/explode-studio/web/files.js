// Files: opening an effect from the workspace, save and save-as, the notice
// when the open file changed on disk, and the exports as download links.

const $ = (id) => document.getElementById(id);

// How often the page asks whether the open file changed on disk.
const DISK_POLL_MS = 1000;

export class Files {
  constructor({ studio, panel, applyState, showError, markUnsaved, player, sender }) {
    Object.assign(this, { studio, panel, applyState, showError, markUnsaved, player, sender });
    const openTyped = () => this.open($('open-path').value.trim());
    $('open').addEventListener('click', openTyped);
    $('open-path').addEventListener('keydown', (e) => { if (e.key === 'Enter') openTyped(); });
    $('save').addEventListener('click', () => this.save(null));
    $('save-as').addEventListener('click', () => {
      const path = prompt('Save as (a path in the workspace):', studio.state?.effect || 'effect.txt');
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
      await this.sender.settled();
      this.applyState(await call());
      this.studio.undo.length = 0;
      this.studio.redo.length = 0;
      this.markUnsaved();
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
      await this.sender.settled();
      this.applyState(await call(), { full: false });
    } catch (e) {
      this.showError(e);
    }
  }

  // The session's State, for a change on disk or a worker that died.
  async poll() {
    if (!this.studio.state?.effect || !$('error').hidden || this.sender.busy) return;
    try {
      const state = await this.studio.session.state();
      if (state.diskChanged !== this.studio.state.diskChanged || state.state === 'error') {
        this.applyState(state, { full: false });
      }
    } catch {
      // A lost server shows on the next edit or frame; polling stays quiet.
    }
  }
}
