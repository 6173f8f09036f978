// explode-studio's page: wires the parameter panel, the view, the curves,
// compare and the files to one session on the server. B is the settings
// being edited; A, when pinned, plays beside it in step.

import { Session, StudioError, serverInfo } from './api.js';
import { ParamPanel } from './controls.js';
import { Player, Orbit, drawFrame, placeCanvas } from './viewport.js';
import { BoxWatcher, frameSize, parseFrameSize } from './framing.js';
import { CurvesPanel } from './timeline.js';
import { Files } from './files.js';
import { Presets } from './presets.js';
import { RequestQueue } from './requests.js';
import { SessionStore, mergeView } from './store.js';
import { UndoHistory } from './history.js';
import { backgroundHex, backgroundText } from './formats.js';
import { KeptEdits } from './keep.js';

const $ = (id) => document.getElementById(id);

// The session's state lives in the store, every request goes through the
// queue (one lane for parameters, one for the view), and undo and redo are
// the page's history; nothing else holds the session's values.
const store = new SessionStore();
const queue = new RequestQueue();
const history = new UndoHistory();

export const studio = {
  session: null,
  store,
  queue,
  history,
  get state() { return store.state; }, // the server's last State of the session
  curves: null,       // the curves drawn, of version curvesVersion
  curvesVersion: undefined,
  unsaved: false,
  framesShown: 0,     // pictures drawn so far, for the browser tests
};

const panel = new ParamPanel($('param-list'), $('filter'), onEdit);
const player = new Player({ fetchFrames, show: showFrames, onAge: showAge, onPace: showPace });
// A handle on the curves writes its parameter as the parameter's row does,
// and the row shows the value it writes.
const curvesPanel = new CurvesPanel($('curves'), {
  edit: (name, text, final) => { panel.setValue(name, text); onEdit(name, text, final); },
  params: () => store.state?.params || [],
});
studio.curvesPanel = curvesPanel;
let orbit = null;
let files = null;

// Writes are numbered so that the frame of one can be asked for with it:
// the server holds that frame until the write is heard, so the frame it
// drew ahead is on its way without waiting for the write's answer to come
// back first. `withFrame` is the write in flight whose frame was asked for so.
let writes = 0;
let withFrame = null;
queue.lane('param', {
  send: (name, text) => {
    const age = nextFrameAge(name);
    const write = ++writes;
    const sent = studio.session.setParam(name, text, age, write);
    withFrame = null;
    // Not when a value waits behind this one, which changes the picture
    // again, nor with "replay after edit", which replays only a value taken.
    if (age !== undefined && !queue.waiting('param') && !$('replay').checked) {
      withFrame = write;
      player.refresh({ restart: false });
    }
    return sent;
  },
  done: onWritten,
  failed: onWriteFailed,
});
queue.lane('view', {
  send: (key, change) => studio.session.setView(change),
  merge: mergeView,
  done: (key, change, state) => {
    // A frame size that follows the window is no write of the designer's.
    if (key !== 'frame') clearWriteError();
    store.apply(state);
    player.refresh({ restart: false });
  },
  failed: (key, change, e) => {
    showError(e, { fromWrite: true });
    if (e.status === 501) disableMissing(e.reason);
    // The controls go back to the view the server holds.
    if (store.state?.view) showView(store.state.view);
    player.refresh({ restart: false });
  },
});

// Errors -----------------------------------------------------------------------

// An error, with a restart where the worker failed: it crashed or hung
// (500, 504), or the session waits for a restart since it did (409). The
// replies of requests in flight at the crash come in any order, so the
// later 409 is known by what it says, not by the State the page holds.
// fromWrite: a refused value, which the next good write clears.
function showError(e, { workerFailed = false, fromWrite = false } = {}) {
  const text = e instanceof StudioError ? `Error ${e.doing}: ${e.reason}` : `Error: ${e.message || e}`;
  $('error-text').textContent = text;
  // Restart is for a worker that crashed or hung, not for a refused save.
  $('restart').hidden = !(workerFailed || e.workerFailed || [500, 504].includes(e.status) ||
    (e.status === 409 && store.state?.state === 'error'));
  $('error').hidden = false;
  $('error').dataset.fromWrite = String(fromWrite);
}
function clearWriteError() {
  if ($('error').dataset.fromWrite === 'true') $('error').hidden = true;
}
$('error-close').addEventListener('click', () => { $('error').hidden = true; });
$('restart').addEventListener('click', async () => {
  try {
    store.apply(await studio.session.restart());
    $('error').hidden = true;
    player.refresh({ restart: true });
    player.play(true);
    syncTransport();
  } catch (e) {
    showError(e);
  }
});

// The panels, each drawn from the store's State -----------------------------------

// A row keeps a value of its own while its gesture lasts or a newer value
// of it is on its way; every other row shows what the module holds.
const keepsOwnValue = (name) => history.inGesture(name) || queue.latest('param', name) !== undefined;
store.subscribe((state) => panel.show(state.params || [], keepsOwnValue));
store.subscribe((state) => {
  $('file-name').textContent = state.effect || 'no file: the class\'s defaults';
  studio.unsaved = !!state.dirty || queue.busy('param');
  markUnsaved();
});
store.subscribe((state) => showWarnings(state.warnings || [], state.fileErrors || []));
store.subscribe((state) => {
  if (Number.isFinite(state.frameMs)) player.setFrameMs(state.frameMs);
  if (Number.isFinite(state.runEndMs)) setRunEnd(state.runEndMs);
  // A changed model or image is read again with the next frame.
  if (state.filesChanged?.length) player.refresh({ restart: false });
});
store.subscribe((state) => { if (state.view) showView(state.view); });
store.subscribe(showCompare);
store.subscribe((state) => files?.showDisk(state));
store.subscribe((state) => {
  if (state.state === 'error' && state.error) {
    showError(new StudioError(state.error.doing || 'running the effect', state.error.message || 'the worker failed'),
      { workerFailed: true });
  }
});
// After the frame that the change asks for, when that comes; the handles
// follow the values at once, or with that frame when it is on its way
// (showAge): drawn before it, the panel would hold up its pixels on the
// page's thread.
store.subscribe(() => setTimeout(updateCurves, 0));
store.subscribe(() => { if (!player.inFlight) curvesPanel.show(studio.curves); });

// The curves follow the State's version; they are fetched once nothing
// else is on its way (the change's frame drawn), since the worker samples
// them on that request and the picture should not wait for it.
let curvesBusy = false;
const curvesCurrent = () => store.state?.curvesVersion === undefined ||
  studio.curvesVersion === store.state.curvesVersion;
async function updateCurves() {
  if (curvesBusy || curvesCurrent() || queue.busy() || player.stale || player.inFlight) return;
  curvesBusy = true;
  try {
    const got = await studio.session.curves();
    studio.curves = got.curves;
    studio.curvesVersion = got.version;
    curvesPanel.show(studio.curves, player.age);
  } catch (e) {
    // Shown once; the next change asks again.
    studio.curvesVersion = store.state?.curvesVersion;
    showError(e);
  }
  curvesBusy = false;
  setTimeout(updateCurves, 0);
}

function markUnsaved() {
  $('unsaved').hidden = !studio.unsaved;
  document.title = `${studio.unsaved ? '● ' : ''}${store.state?.effect || 'explode-studio'} — explode-studio`;
  $('undo').disabled = !history.canUndo;
  $('redo').disabled = !history.canRedo;
}

// The preview's warnings, then the files on disk that could not be read again.
function showWarnings(warnings, fileErrors) {
  const lines = [...warnings.map((w) => (typeof w === 'string' ? w : w.message)),
    ...fileErrors.map((f) => `${f.file}: ${f.error}`)];
  $('warnings').replaceChildren(...lines.map((line) => {
    const li = document.createElement('li');
    li.textContent = line;
    return li;
  }));
}

// Edits and history --------------------------------------------------------------

// The newest value of a parameter: on its way to the module, else held there.
const wanted = (name) => queue.latest('param', name) ?? store.text(name) ?? panel.value(name);

// Steps whose value is on its way, by parameter: one the module refuses
// leaves the history.
const unanswered = new Map();

function onEdit(name, text, final) {
  if (final) dragging.delete(name);
  else dragging.add(name);
  history.begin(name, wanted(name));
  queue.submit('param', name, text);
  if (final) {
    const step = history.end(name, text);
    if (step) unanswered.set(name, step);
  }
  studio.unsaved = true;
  markUnsaved();
}

function onWritten(name, sent, state) {
  if (unanswered.get(name)?.after === sent) unanswered.delete(name);
  // The frame first: it is on its way while the panels take the State
  // (asked for with the write already, or now).
  if (withFrame === null) replayOrRefresh();
  withFrame = null;
  panel.setProblem(name, '');
  clearWriteError();
  store.apply(state);
}

// The age whose frame an edit answered now asks for (replayOrRefresh);
// none while its slider is dragged, whose next value would have to wait
// for a frame drawn ahead of it and not shown.
const dragging = new Set();
const nextFrameAge = (name) => {
  if (dragging.has(name)) return undefined;
  return $('replay').checked ? 0 : player.wanted;
};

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
  withFrame = null;
  const step = unanswered.get(name);
  if (step?.after === sent) {
    history.drop(step);
    unanswered.delete(name);
    markUnsaved();
  }
  panel.setProblem(name, e.reason || e.message);
  // The row shows what the module holds again, the reason beside it.
  const held = store.text(name);
  if (held !== undefined && queue.latest('param', name) === undefined) panel.setValue(name, held);
  showError(e, { fromWrite: true });
}

// Writes a step's value back (undo: `before`) or again (redo: `after`).
function applyStep(step, key) {
  if (!step) return;
  panel.setValue(step.name, step[key]);
  queue.submit('param', step.name, step[key]);
  studio.unsaved = true;
  markUnsaved();
}
const undo = () => applyStep(history.undo(), 'before');
const redo = () => applyStep(history.redo(), 'after');
$('undo').addEventListener('click', undo);
$('redo').addEventListener('click', redo);
// Keys: Ctrl+Z undo, Ctrl+Shift+Z and Ctrl+Y redo, and the transport (space
// play/pause, ← → a frame, Home and End the run's ends), none of them taken
// from a control that has the focus and uses the key itself: a text field
// keeps its own undo and arrows, a slider its arrows, a button its space.
document.addEventListener('keydown', (e) => {
  const t = e.target;
  const typing = (t instanceof HTMLInputElement && !['range', 'checkbox', 'color', 'button'].includes(t.type)) ||
    t instanceof HTMLTextAreaElement || t instanceof HTMLSelectElement || t?.isContentEditable;
  const key = e.key.toLowerCase();
  // A parameter's field that shows what the module holds has nothing of its
  // own to undo: Ctrl+Z there is the page's undo, not the field's text.
  const row = t?.closest?.('.param');
  const settled = typing && row && t.value === store.text(row.dataset.name);
  if ((typing && !settled) || e.altKey) return;
  if (settled && !((e.ctrlKey || e.metaKey) && (key === 'z' || key === 'y'))) return;
  if (e.ctrlKey || e.metaKey) {
    if (key === 'z') {
      e.preventDefault();
      if (e.shiftKey) redo(); else undo();
    } else if (key === 'y') {
      e.preventDefault();
      redo();
    }
    return;
  }
  const control = t instanceof HTMLInputElement || t instanceof HTMLButtonElement || t instanceof HTMLAnchorElement;
  if (control || e.shiftKey) return;
  const transport = {
    ' ': () => player.play(!player.playing),
    arrowleft: () => player.step(-1),
    arrowright: () => player.step(1),
    home: () => { player.play(false); player.seek(0); },
    end: () => { player.play(false); player.seek(Number($('scrub').max)); },
  }[key];
  if (!transport) return;
  e.preventDefault();
  transport();
  syncTransport();
});

// The view -------------------------------------------------------------------------

function showView(view) {
  const set = (id, value) => { if (value !== undefined && value !== null && document.activeElement !== $(id)) $(id).value = value; };
  set('fps', view.fps);
  if (view.width && view.height) $('frame-size').textContent = `${view.width}×${view.height}`;
  if (typeof view.background === 'string') set('background', backgroundHex(view.background));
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
  set('spacing', ev.spacing);
  if (Array.isArray(ev.box)) set('box', ev.box.join(','));
  if (Array.isArray(ev.schedule)) set('schedule', ev.schedule.join(','));
  if (!orbit && view.camera) {
    orbit = new Orbit(view.camera, (camera) => sendView({ camera }));
    orbit.attach($('view-b'));
    orbit.attach($('view-a'));
  }
}

// View changes go to both sides at once, on the server, through the view's
// lane: the waiting changes join, each field's newest value winning.
const sendView = (change) => queue.submit('view', 'view', change);

// Nothing is on its way: every request answered and the picture of the
// latest settings on screen (the browser tests wait for this).
studio.idle = () => !queue.busy() && !frameWatcher.pending && !player.stale && !player.inFlight && !curvesBusy && curvesCurrent();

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

$('fps').addEventListener('change', () => sendView({ fps: Number($('fps').value) }));
$('background').addEventListener('input', () => sendView({ background: backgroundText($('background').value) }));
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
$('spacing').addEventListener('change', () => sendView({ events: { spacing: Number($('spacing').value) } }));
// The text as typed: the server reads it as explode-preview --box does.
$('box').addEventListener('change', () => sendView({ events: { box: $('box').value.trim() } }));
$('schedule').addEventListener('change', () => {
  // The text as typed: the server reads it as explode-preview --schedule does.
  const text = $('schedule').value.trim();
  sendView({ events: { schedule: text || [] } });
});
$('camera-reset').addEventListener('click', () => orbit?.reset());

// The frame's size ----------------------------------------------------------------

// 'fit', '16:9' and '1:1' follow the space the view has; "WxH" is a size
// of its own. The sides' bounds are the server's.
let frameMode = 'fit';
let frameLimits = {};
const frameWatcher = new BoxWatcher($('view-b').parentElement, {
  onSize: () => fitFrame(),
  onMove: () => { placeCanvas($('view-b')); placeCanvas($('view-a')); },
});

// The frame the mode asks for in the view's box (less the canvas's border).
function wantedFrame() {
  const box = frameWatcher.box();
  return frameSize(frameMode, { width: box.width - 2, height: box.height - 2 }, frameLimits);
}

// Sends the wanted frame's size where it is not the one asked for last.
function fitFrame() {
  const view = store.state?.view;
  const wanted = wantedFrame();
  if (!studio.session || !view || !wanted) return;
  const asked = [queue.latest('view', 'frame'), queue.latest('view', 'view')].find((change) => change?.width);
  const now = asked ?? view;
  if (wanted.width !== now.width || wanted.height !== now.height) queue.submit('view', 'frame', wanted);
}

// A frame size given back (kept edits) stays as given: a size of its own,
// unless it is the one the mode gives in this window anyway.
function keepFrame({ width, height }) {
  const wanted = wantedFrame();
  if (wanted && wanted.width === width && wanted.height === height) return;
  useFixedFrame(`${width}x${height}`);
}

function useFixedFrame(text) {
  if (![...$('resolution').options].some((o) => o.value === text)) {
    $('resolution').insertBefore(new Option(text), $('resolution').querySelector('option[value="custom"]'));
  }
  $('resolution').value = text;
  $('frame-custom-label').hidden = true;
  frameMode = text;
}

$('resolution').addEventListener('change', () => {
  const mode = $('resolution').value;
  $('frame-custom-label').hidden = mode !== 'custom';
  if (mode === 'custom') {
    const view = store.state?.view;
    if (view) $('frame-custom').value = `${view.width}x${view.height}`;
    $('frame-custom').focus();
    return;
  }
  frameMode = mode;
  fitFrame();
});
$('frame-custom').addEventListener('change', () => {
  const field = $('frame-custom');
  const own = parseFrameSize(field.value);
  const { minSide, maxSide } = frameLimits;
  const fits = own && [own.width, own.height].every((side) => side >= minSide && side <= maxSide);
  field.classList.toggle('bad', !fits);
  field.title = fits ? '' : `width×height, each side ${minSide} to ${maxSide}`;
  if (!fits) return;
  useFixedFrame(`${own.width}x${own.height}`);
  fitFrame();
});

// Full screen: the view with its stats and compare buttons, nothing else.
const viewer = $('views').closest('.viewer');
$('fullscreen').addEventListener('click', () => {
  if (document.fullscreenElement) document.exitFullscreen().catch(showError);
  else viewer.requestFullscreen().catch(showError);
});
document.addEventListener('fullscreenchange', () => {
  const on = document.fullscreenElement === viewer;
  $('fullscreen').setAttribute('aria-pressed', String(on));
  $('fullscreen').textContent = on ? 'Leave full screen' : 'Full screen';
});

// Playback ---------------------------------------------------------------------------

async function fetchFrames(age) {
  try {
    // A write still out would show the picture of the old value; wait for
    // it. A view change asks for the frame again once it is answered, so
    // the picture follows an orbit drag rather than waiting for its end.
    // Asked for at once when nothing is on its way.
    let after;
    if (withFrame !== null && !queue.waiting('param')) after = withFrame;
    else if (queue.busy('param')) await queue.settled('param');
    const sides = store.state?.pinned ? ['B', 'A'] : ['B'];
    return await Promise.all(sides.map((side) => studio.session.frame(age, side, after)));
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

// Playback that cannot keep up skips frames to stay in real time, and says so.
function showPace(pace) {
  $('stat-pace').hidden = !pace || pace.shown >= pace.due;
  if (!pace) return;
  $('stat-shown').textContent = String(pace.shown);
  $('stat-due').textContent = String(pace.due);
}

function showAge(age, frames) {
  $('stat-age').textContent = String(age);
  $('scrub').value = String(age);
  if (document.activeElement !== $('age')) $('age').value = String(age);
  const ends = (frames || []).map((f) => f.runEndMs).filter(Number.isFinite);
  if (ends.length) setRunEnd(Math.max(...ends));
  curvesPanel.show(studio.curves, age);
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

function showCompare(state) {
  const on = !!state.pinned;
  const wasOn = !document.querySelector('.view[data-side="A"]').hidden;
  document.querySelector('.view[data-side="A"]').hidden = !on;
  $('views').classList.toggle('compare', on);
  document.querySelector('.view[data-side="B"] figcaption').textContent = on ? 'B (editing)' : 'current';
  $('swap').disabled = !on;
  $('drop').disabled = !on;
  $('pin').textContent = on ? 'Pin again as A' : 'Pin as A';
  panel.markDifferences(on ? state.differs || [] : [], state.pinnedValues || {});
  if (on !== wasOn) player.refresh({ restart: false });
}

async function compareStep(call, { clearHistory = false } = {}) {
  try {
    await queue.settled();
    store.apply(await call());
    // After a swap the values being edited are the other side's, which the
    // history does not describe.
    if (clearHistory) {
      history.clear();
      markUnsaved();
    }
    player.refresh({ restart: false });
  } catch (e) {
    showError(e);
  }
}
$('pin').addEventListener('click', () => compareStep(() => studio.session.pin()));
$('drop').addEventListener('click', () => compareStep(() => studio.session.unpin()));
$('swap').addEventListener('click', () => compareStep(() => studio.session.swap(), { clearHistory: true }));

// Start --------------------------------------------------------------------------------------

async function start() {
  try {
    const info = await serverInfo();
    // The view's defaults come with the session's state, its limits from the server.
    $('fps').max = info.limits.maxFps;
    $('events').max = info.limits.maxEvents;
    frameLimits = { minSide: info.limits.minSide, maxSide: info.limits.maxSide };
    const effect = new URLSearchParams(location.search).get('effect') ?? info.effect ?? null;
    const opened = await openFirst(effect);
    const { session, refused } = opened;
    // The first frame already of the view's size.
    const wanted = wantedFrame();
    const state = wanted && (wanted.width !== opened.state.view?.width || wanted.height !== opened.state.view?.height)
      ? await session.setView(wanted).catch(() => opened.state) : opened.state;
    studio.session = session;
    files = new Files({ studio, store, queue, history, showError, player });
    files.showWorkspace(info);
    new Presets({ studio, files, showError, replaceSession });
    offerKept(state);
    store.apply(state);
    player.refresh({ restart: true });
    syncTransport();
    // A closed tab frees its workers at once rather than after the idle time.
    addEventListener('pagehide', () => fetch(studio.session.base, { method: 'DELETE', keepalive: true }).catch(() => {}));
    if (refused) showError(refused);
  } catch (e) {
    showError(e);
  }
}

// A new session in place of this one (new from defaults): its values, no
// history, no comparison; the old one's workers go.
async function replaceSession(session, state) {
  await queue.settled();
  const old = studio.session;
  studio.session = session;
  old.close();
  history.clear();
  unanswered.clear();
  studio.curves = null;
  studio.curvesVersion = undefined;
  files.linkExports();
  store.apply(state);
  $('error').hidden = true;
  player.refresh({ restart: true });
  syncTransport();
}

// Unsaved edits of an earlier page on this file are offered once; until
// the designer answers (or edits), what was kept stays kept.
const kept = new KeptEdits(browserStorage(), location.host);
let keptOffer = null;
store.subscribe((state) => { if (!keptOffer || state.dirty) kept.follow(state); });
function offerKept(state) {
  keptOffer = kept.offer(state);
  if (!keptOffer) return;
  const n = Object.keys(keptOffer.values).length;
  $('restore-text').textContent =
    `${n} unsaved value${n === 1 ? '' : 's'} of ${state.effect || 'the defaults'} from an earlier visit (${Object.keys(keptOffer.values).join(', ')}), with its view.`;
  $('restore').hidden = false;
}
$('restore-yes').addEventListener('click', () => {
  const offer = keptOffer;
  keptOffer = null;
  $('restore').hidden = true;
  if (!offer) return;
  for (const [name, text] of Object.entries(offer.values)) {
    panel.setValue(name, text);
    onEdit(name, text, true);
  }
  if (offer.view.width && offer.view.height) keepFrame(offer.view);
  if (Object.keys(offer.view).length) sendView(offer.view);
});
$('restore-no').addEventListener('click', () => {
  keptOffer = null;
  $('restore').hidden = true;
  kept.forget(store.state?.effect);
});
function browserStorage() {
  try {
    return window.localStorage;
  } catch {
    return { getItem: () => null, setItem() {}, removeItem() {} };
  }
}

// Closing or reloading with unsaved edits asks first.
addEventListener('beforeunload', (e) => {
  if (!studio.unsaved) return;
  e.preventDefault();
  e.returnValue = '';
});

// The effect asked for, or, where it cannot be opened (gone, moved, not an
// effect), a session on the class's defaults with the reason shown, so that
// the page still works and Open can find the right file.
async function openFirst(effect) {
  try {
    return await Session.create(effect);
  } catch (e) {
    if (!effect || !(e instanceof StudioError) || e.status >= 500 || e.status === 0) throw e;
    const opened = await Session.create(null);
    return { ...opened, refused: new StudioError(`opening ${effect}`, `${e.reason}; the class's defaults are shown instead`, e.status) };
  }
}

window.studio = studio;  // for the browser tests and the console
start();
