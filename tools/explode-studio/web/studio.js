// explode-studio's page: wires the parameter panel, the view, the curves,
// compare and the files to one session on the server. B is the settings
// being edited; A, when pinned, plays beside it in step.

import { Session, StudioError, serverInfo } from './api.js';
import { ParamPanel } from './controls.js';
import { Player, Orbit, drawFrame } from './viewport.js';
import { drawCurves } from './timeline.js';
import { Files } from './files.js';

const $ = (id) => document.getElementById(id);

// Writes parameters with at most one request in flight: while one is out,
// later values wait, and a newer value of the same parameter replaces the
// waiting one, so a slider drag costs no more than the server can answer.
class Sender {
  constructor(onResult, onError) {
    this.onResult = onResult;
    this.onError = onError;
    this.pending = new Map();
    this.busy = false;
    this.idle = [];
  }

  send(name, text) {
    this.pending.delete(name);
    this.pending.set(name, text);
    this.pump();
  }

  async pump() {
    if (this.busy) return;
    const next = this.pending.entries().next();
    if (next.done) {
      for (const resolve of this.idle.splice(0)) resolve();
      return;
    }
    const [name, text] = next.value;
    this.pending.delete(name);
    this.busy = true;
    try {
      this.onResult(name, text, await studio.session.setParam(name, text));
    } catch (e) {
      this.onError(name, text, e);
    }
    this.busy = false;
    this.pump();
  }

  // Resolves once every write sent so far has been answered.
  settled() {
    if (!this.busy && this.pending.size === 0) return Promise.resolve();
    return new Promise((resolve) => this.idle.push(resolve));
  }
}

export const studio = {
  session: null,
  state: null,        // the server's last State of the session
  curves: null,       // the curves drawn, of version curvesVersion
  curvesVersion: undefined,
  undo: [],           // {name, before, after}, one per finished gesture
  redo: [],
  gesture: new Map(), // parameter -> its value before the current drag began
  unsaved: false,
  framesShown: 0,     // pictures drawn so far, for the browser tests
};

const panel = new ParamPanel($('param-list'), $('filter'), onEdit);
const sender = new Sender(onWritten, onWriteFailed);
const player = new Player({ fetchFrames, show: showFrames, onAge: showAge });
let orbit = null;
let files = null;

// Errors -----------------------------------------------------------------------

// An error, with a restart where the worker failed: it crashed or hung
// (500, 504), or the session waits for a restart since it did (409).
function showError(e, { workerFailed = false } = {}) {
  const text = e instanceof StudioError ? `Error ${e.doing}: ${e.reason}` : `Error: ${e.message || e}`;
  $('error-text').textContent = text;
  $('restart').hidden = !(workerFailed || [409, 500, 504].includes(e.status));
  $('error').hidden = false;
}
$('error-close').addEventListener('click', () => { $('error').hidden = true; });
$('restart').addEventListener('click', async () => {
  try {
    applyState(await studio.session.restart());
    $('error').hidden = true;
    player.refresh({ restart: true });
    player.play(true);
    syncTransport();
  } catch (e) {
    showError(e);
  }
});

// The server's State: values, warnings, curves, compare, the file ---------------

// full: the parameter list is new (a session, a file opened or reloaded, a
// swap, a restart), so every row is rebuilt or reset from it.
function applyState(state, { full = true } = {}) {
  studio.state = state;
  if (full && state.params) {
    const names = state.params.map((p) => p.name).join();
    if (names !== panel.names().join()) panel.build(state.params);
    else for (const p of state.params) if (!studio.gesture.has(p.name)) panel.setValue(p.name, p.text);
  }
  $('file-name').textContent = state.effect || 'no file: the class\'s defaults';
  if (state.warnings) showWarnings(state.warnings);
  // After the frame that the change asks for, when that comes.
  setTimeout(updateCurves, 0);
  if (Number.isFinite(state.frameMs)) player.setFrameMs(state.frameMs);
  if (Number.isFinite(state.runEndMs)) setRunEnd(state.runEndMs);
  if (state.view) showView(state.view);
  studio.unsaved = !!state.dirty;
  showCompare();
  files?.showDisk(state);
  if (state.state === 'error' && state.error) {
    showError(new StudioError(state.error.doing || 'running the effect', state.error.message || 'the worker failed'),
      { workerFailed: true });
  }
  markUnsaved();
}

// The curves follow the State's version; they are fetched once nothing
// else is on its way (the change's frame drawn), since the worker samples
// them on that request and the picture should not wait for it.
let curvesBusy = false;
const curvesCurrent = () => studio.state?.curvesVersion === undefined ||
  studio.curvesVersion === studio.state.curvesVersion;
async function updateCurves() {
  if (curvesBusy || curvesCurrent() || sender.busy || sender.pending.size > 0 || player.stale ||
      player.inFlight) return;
  curvesBusy = true;
  try {
    const got = await studio.session.curves();
    studio.curves = got.curves;
    studio.curvesVersion = got.version;
    drawCurves($('curves'), studio.curves, player.age);
  } catch (e) {
    // Shown once; the next change asks again.
    studio.curvesVersion = studio.state?.curvesVersion;
    showError(e);
  }
  curvesBusy = false;
  setTimeout(updateCurves, 0);
}

function markUnsaved() {
  $('unsaved').hidden = !studio.unsaved;
  document.title = `${studio.unsaved ? '● ' : ''}${studio.state?.effect || 'explode-studio'} — explode-studio`;
  $('undo').disabled = studio.undo.length === 0;
  $('redo').disabled = studio.redo.length === 0;
}

function showWarnings(list) {
  $('warnings').replaceChildren(...list.map((w) => {
    const li = document.createElement('li');
    li.textContent = typeof w === 'string' ? w : w.message;
    return li;
  }));
}

// Edits and history --------------------------------------------------------------

function onEdit(name, text, final) {
  if (!studio.gesture.has(name)) studio.gesture.set(name, committed(name));
  sender.send(name, text);
  if (final) {
    const before = studio.gesture.get(name);
    studio.gesture.delete(name);
    if (before !== text) {
      studio.undo.push({ name, before, after: text });
      studio.redo.length = 0;
    }
  }
  studio.unsaved = true;
  markUnsaved();
}

// A parameter's text as the module last took it.
function committed(name) {
  const p = studio.state?.params?.find((q) => q.name === name);
  return p ? p.text : panel.value(name);
}

function onWritten(name, sent, state) {
  panel.setProblem(name, '');
  applyState(state, { full: false });
  // The module's own text form of the value (a float as it prints it); a
  // drag still in progress, or a newer value waiting to be sent, keeps the
  // newer value on screen.
  const p = state.params?.find((q) => q.name.toLowerCase() === name.toLowerCase());
  if (p && !studio.gesture.has(name) && !sender.pending.has(name)) panel.setValue(p.name, p.text);
  replayOrRefresh();
}

// After an edit: from age 0, playing, when "replay after edit" is on; else
// the same age again with the new values.
function replayOrRefresh() {
  if ($('replay').checked) {
    player.refresh({ restart: true });
    player.play(true);
    syncTransport();
  } else {
    player.refresh({ restart: false });
  }
}

function onWriteFailed(name, sent, e) {
  panel.setProblem(name, e.reason || e.message);
  showError(e);
}

function applyHistory(from, to, key) {
  const entry = from.pop();
  if (!entry) return;
  to.push(entry);
  panel.setValue(entry.name, entry[key]);
  sender.send(entry.name, entry[key]);
  studio.unsaved = true;
  markUnsaved();
}
const undo = () => applyHistory(studio.undo, studio.redo, 'before');
const redo = () => applyHistory(studio.redo, studio.undo, 'after');
$('undo').addEventListener('click', undo);
$('redo').addEventListener('click', redo);
document.addEventListener('keydown', (e) => {
  const t = e.target;
  const typing = (t instanceof HTMLInputElement && !['range', 'checkbox', 'color', 'button'].includes(t.type)) ||
    t instanceof HTMLTextAreaElement || t instanceof HTMLSelectElement || t?.isContentEditable;
  if (typing || !(e.ctrlKey || e.metaKey) || e.key.toLowerCase() !== 'z') return;
  e.preventDefault();
  if (e.shiftKey) redo(); else undo();
});

// The view -------------------------------------------------------------------------

function showView(view) {
  const set = (id, value) => { if (value !== undefined && value !== null && document.activeElement !== $(id)) $(id).value = value; };
  set('fps', view.fps);
  if (view.width && view.height) {
    const r = `${view.width}x${view.height}`;
    if (![...$('resolution').options].some((o) => o.value === r)) $('resolution').add(new Option(r));
    $('resolution').value = r;
  }
  if (typeof view.background === 'string') set('background', `#${view.background.slice(-6).toLowerCase()}`);
  if (view.backgroundImage !== undefined) {
    const image = view.backgroundImage ?? '';
    if (image && ![...$('background-image').options].some((o) => o.value === image)) $('background-image').add(new Option(image, image));
    $('background-image').value = image;
    $('background-image-clear').disabled = !image;
  }
  if (view.grid !== undefined) $('grid').checked = !!view.grid;
  if (view.frameAll !== undefined) $('frame-all').checked = !!view.frameAll;
  const ev = view.events || {};
  set('events', ev.count);
  set('layout', ev.layout);
  set('seed', ev.seed);
  if (Array.isArray(ev.schedule)) set('schedule', ev.schedule.join(','));
  if (!orbit && view.camera) {
    orbit = new Orbit(view.camera, (camera) => sendView({ camera }));
    orbit.attach($('view-b'));
    orbit.attach($('view-a'));
  }
}

// View changes (both sides at once, on the server): like parameter writes,
// one request at a time and the latest of each field wins.
let viewPending = null, viewBusy = false;

// Nothing is on its way: every write answered and the picture of the
// latest settings on screen (the browser tests wait for this).
studio.idle = () => !sender.busy && sender.pending.size === 0 && !viewBusy && !viewPending &&
  !player.stale && !player.inFlight && !curvesBusy && curvesCurrent();
async function sendView(change) {
  viewPending = mergeView(viewPending || {}, change);
  if (viewBusy) return;
  viewBusy = true;
  while (viewPending) {
    const v = viewPending;
    viewPending = null;
    try {
      applyState(await studio.session.setView(v), { full: false });
    } catch (e) {
      showError(e);
      if (e.status === 501) disableMissing(e.reason);
      // The controls go back to the view the server holds.
      if (studio.state?.view) showView(studio.state.view);
    }
    player.refresh({ restart: false });
  }
  viewBusy = false;
}
// A view field this server build does not have ("view.grid: ...") is
// switched off in the page, with the server's reason as its tooltip.
const VIEW_CONTROLS = { grid: 'grid', frameAll: 'frame-all', backgroundImage: 'background-image', schedule: 'schedule' };
function disableMissing(reason) {
  const field = /^view\.(?:events\.)?(\w+)/.exec(reason || '')?.[1];
  const id = VIEW_CONTROLS[field];
  if (!id) return;
  $(id).disabled = true;
  $(id).title = reason;
}

const mergeView = (a, b) => ({ ...a, ...b, ...(a.events || b.events ? { events: { ...a.events, ...b.events } } : {}) });

$('fps').addEventListener('change', () => sendView({ fps: Number($('fps').value) }));
$('resolution').addEventListener('change', () => sendView({ size: $('resolution').value }));
$('background').addEventListener('input', () => sendView({ background: $('background').value }));
$('background-image').addEventListener('change', () => sendView({ backgroundImage: $('background-image').value || null }));
$('background-image-clear').addEventListener('click', () => {
  $('background-image').value = '';
  sendView({ backgroundImage: null });
});
$('grid').addEventListener('change', () => sendView({ grid: $('grid').checked }));
$('frame-all').addEventListener('change', () => sendView({ frameAll: $('frame-all').checked }));
$('events').addEventListener('change', () => sendView({ events: { count: Number($('events').value) } }));
$('layout').addEventListener('change', () => sendView({ events: { layout: $('layout').value } }));
$('seed').addEventListener('change', () => sendView({ events: { seed: Number($('seed').value) } }));
$('schedule').addEventListener('change', () => {
  // The text as typed: the server reads it as explode-preview --schedule does.
  const text = $('schedule').value.trim();
  sendView({ events: { schedule: text || [] } });
});
$('camera-reset').addEventListener('click', () => orbit?.reset());

// Playback ---------------------------------------------------------------------------

async function fetchFrames(age) {
  try {
    // A write still out would show the picture of the old value; wait for it.
    await sender.settled();
    const sides = studio.state?.pinned ? ['B', 'A'] : ['B'];
    return await Promise.all(sides.map((side) => studio.session.frame(age, side)));
  } catch (e) {
    showError(e);
    throw e;
  }
}

function showFrames(frames) {
  studio.framesShown++;
  drawFrame($('view-b'), frames[0]);
  if (frames[1]) drawFrame($('view-a'), frames[1]);
  setTimeout(updateCurves, 0);
  $('stat-entities').textContent = frames.map((f) => f.entities).join(' / ');
  $('stat-cost').textContent = frames.map((f) => (Number.isFinite(f.costUs) ? (f.costUs / 1000).toFixed(2) : '–')).join(' / ');
}

function showAge(age, frames) {
  $('stat-age').textContent = String(age);
  $('scrub').value = String(age);
  if (document.activeElement !== $('age')) $('age').value = String(age);
  const ends = (frames || []).map((f) => f.runEndMs).filter(Number.isFinite);
  if (ends.length) setRunEnd(Math.max(...ends));
  drawCurves($('curves'), studio.curves, age);
  syncTransport();
}

// The scrubber spans the run, the longer side's when comparing.
function setRunEnd(ms) {
  player.maxAge = Math.max(ms, player.frameMs);
  $('scrub').max = String(player.maxAge);
}

function syncTransport() {
  $('play').textContent = player.playing ? 'Pause' : 'Play';
  $('play').setAttribute('aria-pressed', String(player.playing));
  $('scrub').step = String(player.frameMs);
}

$('play').addEventListener('click', () => { player.play(!player.playing); syncTransport(); });
$('step').addEventListener('click', () => { player.step(1); syncTransport(); });
$('step-back').addEventListener('click', () => { player.step(-1); syncTransport(); });
const seekTo = (age) => { player.play(false); player.seek(age); syncTransport(); };
$('scrub').addEventListener('input', () => seekTo(Number($('scrub').value)));
$('age').addEventListener('change', () => seekTo(Number($('age').value) || 0));
$('speed').addEventListener('change', () => { player.speed = Number($('speed').value); });
$('loop').addEventListener('change', () => { player.loop = $('loop').checked; });

// Compare --------------------------------------------------------------------------------

function showCompare() {
  const on = !!studio.state?.pinned;
  const wasOn = !document.querySelector('.view[data-side="A"]').hidden;
  document.querySelector('.view[data-side="A"]').hidden = !on;
  $('views').classList.toggle('compare', on);
  document.querySelector('.view[data-side="B"] figcaption').textContent = on ? 'B (editing)' : 'current';
  $('swap').disabled = !on;
  $('drop').disabled = !on;
  $('pin').textContent = on ? 'Pin again as A' : 'Pin as A';
  panel.markDifferences(on ? studio.state.differs || [] : []);
  if (on !== wasOn) player.refresh({ restart: false });
}

async function compareStep(call, { history = false } = {}) {
  try {
    await sender.settled();
    applyState(await call());
    // After a swap the values being edited are the other side's, which the
    // history does not describe.
    if (history) {
      studio.undo.length = 0;
      studio.redo.length = 0;
      markUnsaved();
    }
    player.refresh({ restart: false });
  } catch (e) {
    showError(e);
  }
}
$('pin').addEventListener('click', () => compareStep(() => studio.session.pin()));
$('drop').addEventListener('click', () => compareStep(() => studio.session.unpin()));
$('swap').addEventListener('click', () => compareStep(() => studio.session.swap(), { history: true }));

// Start --------------------------------------------------------------------------------------

async function start() {
  try {
    const info = await serverInfo();
    // The view's defaults come with the session's state, its limits from the server.
    $('fps').max = info.limits.maxFps;
    $('events').max = info.limits.maxEvents;
    const effect = new URLSearchParams(location.search).get('effect') ?? info.effect ?? null;
    const { session, state } = await Session.create(effect);
    studio.session = session;
    files = new Files({ studio, panel, applyState, showError, markUnsaved, player, sender });
    files.showWorkspace(info);
    applyState(state);
    player.refresh({ restart: true });
    syncTransport();
    // A closed tab frees its workers at once rather than after the idle time.
    addEventListener('pagehide', () => fetch(session.base, { method: 'DELETE', keepalive: true }).catch(() => {}));
  } catch (e) {
    showError(e);
  }
}

window.studio = studio;  // for the browser tests and the console
start();
