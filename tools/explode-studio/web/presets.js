// Presets: the workspace's effect files and the built-in examples, each
// with its thumbnail playing, and "new from defaults" and "duplicate". A
// workspace file opens as it is; an example is copied into the workspace
// first and the copy opens, so that no edit or save reaches the example.

import { Session, presetList, thumbnail, copyExample, serverInfo } from './api.js';

const $ = (id) => document.getElementById(id);

// The panel's thumbnails are drawn this large, whatever their cell.
const SHOWN_PX = 64;

// The cell of a thumbnail's sheet that falls due at `now`.
function drawThumb({ canvas, image, layout }, now) {
  const frames = layout.frames || 1;
  const frameMs = layout.frame_ms > 0 ? layout.frame_ms : 33;
  const cell = Math.floor(now / frameMs) % frames;
  const x = (cell % layout.columns) * layout.cell;
  const y = Math.floor(cell / layout.columns) * layout.cell;
  const context = canvas.getContext('2d');
  context.clearRect(0, 0, canvas.width, canvas.height);
  context.drawImage(image, x, y, layout.cell, layout.cell, 0, 0, canvas.width, canvas.height);
}

export class Presets {
  // replaceSession(session, state): the page takes a new session over.
  constructor({ studio, files, showError, replaceSession }) {
    Object.assign(this, { studio, files, showError, replaceSession });
    this.thumbs = [];     // { canvas, image, layout } of the panel's entries
    this.timer = 0;
    this.listing = null;  // the listing being drawn, so that an older one stops
    $('presets').addEventListener('toggle', () => (this.opened() ? this.refresh() : this.stop()));
    // Closed by a click elsewhere, as the Export menu is.
    document.addEventListener('pointerdown', (e) => { if (!$('presets').contains(e.target)) $('presets').open = false; });
    $('new-defaults').addEventListener('click', () => this.newFromDefaults());
    $('duplicate').addEventListener('click', () => this.duplicate());
  }

  opened() { return $('presets').open; }

  // Lists the presets again and makes their thumbnails, one after the
  // other: the server makes one at a time and refuses a crowd.
  async refresh() {
    let list;
    try {
      list = await presetList();
    } catch (e) {
      this.showError(e);
      return;
    }
    this.workspace = list.workspace || [];
    const listing = {};
    this.listing = listing;
    this.thumbs = [];
    const entries = [];
    $('presets-workspace').replaceChildren(...this.workspace.map((name) => this.entry('workspace', name, entries)));
    $('presets-examples').replaceChildren(...(list.examples || []).map((name) => this.entry('examples', name, entries)));
    this.animate();
    for (const { from, name, canvas, item } of entries) {
      if (this.listing !== listing || !this.opened()) return;
      try {
        const thumb = { canvas, ...(await thumbnail(from, name)) };
        this.thumbs.push(thumb);
        // Drawn at once, so that no entry shows as made while its canvas is blank.
        drawThumb(thumb, performance.now());
        item.classList.remove('pending');
      } catch (e) {
        item.classList.replace('pending', 'failed');
        item.title = e.reason || e.message;
      }
    }
  }

  entry(from, name, entries) {
    const item = document.createElement('li');
    item.className = 'preset pending';
    const button = document.createElement('button');
    button.type = 'button';
    button.dataset.from = from;
    button.dataset.name = name;
    const canvas = document.createElement('canvas');
    canvas.width = SHOWN_PX;
    canvas.height = SHOWN_PX;
    canvas.setAttribute('aria-hidden', 'true');
    const label = document.createElement('span');
    label.textContent = name;
    button.append(canvas, label);
    button.addEventListener('click', () => (from === 'examples' ? this.openExample(name) : this.files.open(name)));
    item.append(button);
    entries.push({ from, name, canvas, item });
    return item;
  }

  // Every thumbnail steps through its cells at the effect's own pace.
  animate() {
    if (this.timer) return;
    const draw = () => {
      const now = performance.now();
      for (const thumb of this.thumbs) drawThumb(thumb, now);
      this.timer = requestAnimationFrame(draw);
    };
    this.timer = requestAnimationFrame(draw);
  }

  stop() {
    cancelAnimationFrame(this.timer);
    this.timer = 0;
    this.listing = null;
  }

  // Edits not saved go only once the designer says so.
  discardAllowed() { return !this.studio.unsaved || confirm('Discard the unsaved changes?'); }

  async openExample(name) {
    if (!this.discardAllowed()) return;
    try {
      const copy = await copyExample(name);
      await this.files.load(() => this.studio.session.open(copy));
      this.files.showWorkspace(await serverInfo());
    } catch (e) {
      this.showError(e);
    }
    if (this.opened()) this.refresh();
  }

  // A session of its own on the class's defaults, in the view of the old one.
  async newFromDefaults() {
    if (!this.discardAllowed()) return;
    try {
      const view = this.studio.state?.view;
      let { session, state } = await Session.create(null);
      if (view) state = await session.setView(view);
      await this.replaceSession(session, state);
    } catch (e) {
      this.showError(e);
    }
  }

  // The values as they are, saved under a new name that is then the open
  // file; an existing name is replaced only once the designer says so.
  async duplicate() {
    const taken = new Set(this.workspace || (await serverInfo()).effects || []);
    const effect = this.studio.state?.effect || 'effect.txt';
    const stem = effect.replace(/(-\d+)?\.txt$/, '');
    let n = 2;
    while (taken.has(`${stem}-${n}.txt`)) n++;
    const path = prompt('Duplicate as (a path in the workspace):', `${stem}-${n}.txt`);
    if (!path || !path.trim()) return;
    await this.files.save(path.trim());
    if (this.opened()) this.refresh();
  }
}
