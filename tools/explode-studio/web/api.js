// The server's HTTP API as the page uses it (docs/studio.md has the wire
// format). Every call names what it was doing, so that a failure can say so.

export class StudioError extends Error {
  constructor(doing, message, status = 0) {
    super(`${doing}: ${message}`);
    this.doing = doing;
    this.status = status;
    this.reason = message;
  }
}

async function failure(doing, response) {
  let message = `${response.status} ${response.statusText}`;
  let workerDoing = '';
  let exists = false;
  try {
    const text = await response.text();
    try {
      const body = JSON.parse(text);
      exists = body.exists === true;
      message = body.error?.message ?? body.error ?? message;
      workerDoing = body.doing ?? body.error?.doing ?? '';
    } catch {
      if (text.trim()) message = text.trim();
    }
  } catch { /* the status line is all there is */ }
  if (workerDoing && !message.includes(workerDoing)) message = `${message} (the worker was ${workerDoing})`;
  const error = new StudioError(doing, message, response.status);
  error.exists = exists;  // a save as a file that is there already
  // Only a failed worker's answer names what it was doing, the first
  // request's and every later one's alike.
  error.workerFailed = workerDoing !== '';
  return error;
}

async function request(doing, method, path, body) {
  let response;
  try {
    response = await fetch(path, {
      method,
      // The server takes a change only as JSON, which no cross-site form can send.
      headers: method === 'GET' ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
  } catch (e) {
    throw new StudioError(doing, `the server does not answer (${e.message})`);
  }
  if (!response.ok) throw await failure(doing, response);
  return response;
}

// The page inflates a compressed frame itself: handed to the browser as
// a Content-Encoding, the frame would cross into the page at its full size.
const FRAME_FORMAT = typeof DecompressionStream === 'function' ? 'deflate' : 'rgba';

// The frame's bytes: as they came, or inflated into a buffer of the frame's
// size (the compressed body read whole first, then inflated from memory,
// is the quicker way in Chromium).
export async function framePixels(doing, response, size) {
  if (response.headers.get('Content-Type') !== 'application/zlib') {
    return new Uint8ClampedArray(await response.arrayBuffer());
  }
  try {
    const packed = await response.arrayBuffer();
    const stream = new DecompressionStream('deflate');
    const writer = stream.writable.getWriter();
    // A stream that does not inflate fails the reads below.
    writer.write(new Uint8Array(packed)).catch(() => {});
    writer.close().catch(() => {});
    const pixels = new Uint8ClampedArray(size);
    const reader = stream.readable.getReader();
    let at = 0;
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      if (value.length > size - at) throw new Error(`more than the frame's ${size} bytes`);
      pixels.set(value, at);
      at += value.length;
    }
    if (at !== size) throw new Error(`${at} of the frame's ${size} bytes`);
    return pixels;
  } catch (e) {
    throw new StudioError(doing, `the frame did not decompress (${e.message})`);
  }
}

async function json(doing, method, path, body) {
  const response = await request(doing, method, path, body);
  const text = await response.text();
  return text ? JSON.parse(text) : {};
}

export function serverInfo() { return json('asking the server what it has', 'GET', '/api/info'); }

// One session on the server: a worker with the module, its values, the view
// and the clock, and a second worker for the pinned side A of a comparison.
export class Session {
  constructor(id) {
    this.id = id;
    this.base = `/api/sessions/${encodeURIComponent(id)}`;
    this.inFlight = new Set();
  }

  // A request of this session's, so that closing it can wait for it: one
  // answered after the session went would be a 404.
  track(promise) {
    this.inFlight.add(promise);
    const done = () => this.inFlight.delete(promise);
    promise.then(done, done);
    return promise;
  }
  call(doing, method, path, body) { return this.track(json(doing, method, path, body)); }

  // Resolves to { session, state }.
  static async create(effect) {
    const state = await json(effect ? `opening ${effect}` : 'starting a session', 'POST', '/api/sessions',
      { effect: effect || null });
    return { session: new Session(state.id), state };
  }

  state() { return this.call('reading the session', 'GET', this.base); }
  async close() {
    await Promise.allSettled([...this.inFlight]);
    return request('closing the session', 'DELETE', this.base).catch(() => {});
  }

  // frameAge: the age of the frame asked for next, which the server starts
  // drawing as soon as the value is taken (none: it waits to be asked).
  // write: the write's number, for a frame asked for with it (frame's after).
  setParam(name, value, frameAge, write) {
    const body = { name, value };
    if (Number.isInteger(frameAge)) body.frame = { age: frameAge, format: FRAME_FORMAT };
    if (Number.isInteger(write)) body.write = write;
    return this.call(`setting ${name} to '${value}'`, 'POST', `${this.base}/param`, body);
  }

  setView(view) { return this.call('changing the view', 'PUT', `${this.base}/view`, view); }

  // The frame at an age as RGBA bytes (rows from the top) with what the
  // server says of it: its own age, live entities, cost and the run's end.
  // after: the number of a write on its way, which the server waits for.
  frame(age, side = 'B', after) { return this.track(this.readFrame(age, side, after)); }
  async readFrame(age, side, after) {
    const query = `age=${age}${side === 'A' ? '&side=A' : ''}&format=${FRAME_FORMAT}` +
      (Number.isInteger(after) ? `&after=${after}` : '');
    const doing = `drawing ${side === 'A' ? 'A\'s' : 'the'} frame at ${age} ms`;
    const response = await request(doing, 'GET', `${this.base}/frame?${query}`);
    const header = (name, fallback) => {
      const v = response.headers.get(name);
      return v === null || v === '' ? fallback : Number(v);
    };
    const width = header('X-Width', 0), height = header('X-Height', 0);
    const pixels = await framePixels(doing, response, width * height * 4);
    return {
      width,
      height,
      age: header('X-Age-Ms', age),
      entities: header('X-Entities', 0),
      costUs: header('X-Frame-Cost-Us', NaN),
      runEndMs: header('X-Run-End-Ms', NaN),
      pixels,
    };
  }

  // Resolves to { version, curves }: B's curves as the State of that
  // version names them (its curvesVersion).
  curves() { return this.call('sampling the curves', 'GET', `${this.base}/curves`); }

  pin() { return this.call('pinning the settings as A', 'POST', `${this.base}/pin`, {}); }
  swap() { return this.call('swapping A and B', 'POST', `${this.base}/swap`, {}); }
  unpin() { return this.call('dropping A', 'POST', `${this.base}/unpin`, {}); }

  open(path) { return this.call(`opening ${path}`, 'POST', `${this.base}/open`, { path }); }
  // replace: a file of that name may be replaced (else a 409 with `exists`).
  save(path, { replace = false } = {}) {
    const body = path ? { path, ...(replace ? { replace } : {}) } : {};
    return this.call(path ? `saving as ${path}` : 'saving', 'POST', `${this.base}/save`, body);
  }
  // take: 'disk' (the file's values) or 'mine' (keep the session's).
  reload(take) {
    return this.call(take === 'disk' ? 'taking the file\'s values' : 'keeping the values in the page', 'POST',
      `${this.base}/reload`, { take });
  }
  exportUrl(kind) { return `${this.base}/export/${kind}`; }
  restart() { return this.call('restarting the worker', 'POST', `${this.base}/restart`, {}); }
}

// The presets: the effect files of the workspace and the built-in examples.
export function presetList() { return json('listing the presets', 'GET', '/api/presets'); }

// A preset's thumbnail: its flipbook as an image and the cells' layout.
export async function thumbnail(from, name) {
  const query = `from=${encodeURIComponent(from)}&name=${encodeURIComponent(name)}`;
  const doing = `making the thumbnail of ${name}`;
  const picture = await request(doing, 'GET', `/api/presets/thumbnail?${query}`);
  const image = await createImageBitmap(await picture.blob());
  return { image, layout: await json(doing, 'GET', `/api/presets/layout?${query}`) };
}

// Copies an example into the workspace; resolves to the copy's name there.
export async function copyExample(name) {
  return (await json(`copying the example ${name}`, 'POST', '/api/presets/copy', { name })).effect;
}
