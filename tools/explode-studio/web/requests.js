// The page's one queue of requests to its session, in lanes by kind (the
// parameters, the view): at most one request of a kind is in flight; values
// asked for meanwhile wait, and a newer value for the same key replaces (or,
// with the lane's merge, joins) the one waiting, so that a drag costs no
// more requests than the server can answer and ends on its last value.

export class RequestQueue {
  constructor() {
    this.lanes = new Map();
    this.waiters = [];
  }

  // A kind of request. send(key, value) resolves to the answer; done(key,
  // value, answer) or failed(key, value, error) hears how each one went.
  // merge(waiting, newer) makes the value sent from one waiting and a newer
  // one of the same key; by default the newer replaces it.
  lane(kind, { send, merge = (waiting, newer) => newer, done = () => {}, failed = () => {} }) {
    this.lanes.set(kind, { send, merge, done, failed, waiting: new Map(), inFlight: null });
  }

  // Asks for `value` of `key`; a key already waiting keeps its place.
  submit(kind, key, value) {
    const lane = this.laneOf(kind);
    lane.waiting.set(key, lane.waiting.has(key) ? lane.merge(lane.waiting.get(key), value) : value);
    this.pump(lane);
  }

  // The newest value of `key` not yet answered (waiting, else in flight);
  // undefined when there is none.
  latest(kind, key) {
    const lane = this.laneOf(kind);
    if (lane.waiting.has(key)) return lane.waiting.get(key);
    return lane.inFlight && lane.inFlight.key === key ? lane.inFlight.value : undefined;
  }

  // Whether a request of this kind (any kind when none is named) is in
  // flight or waiting.
  busy(kind) {
    const lanes = kind === undefined ? [...this.lanes.values()] : [this.laneOf(kind)];
    return lanes.some((lane) => lane.inFlight !== null || lane.waiting.size > 0);
  }

  // Whether values of this kind wait behind the one in flight.
  waiting(kind) { return this.laneOf(kind).waiting.size > 0; }

  // Resolves once every request of this kind (of every kind when none is
  // named) asked for so far has been answered.
  settled(kind) {
    if (!this.busy(kind)) return Promise.resolve();
    return new Promise((resolve) => this.waiters.push({ kind, resolve }));
  }

  laneOf(kind) {
    const lane = this.lanes.get(kind);
    if (!lane) throw new Error(`no request lane '${kind}'`);
    return lane;
  }

  async pump(lane) {
    if (lane.inFlight) return;
    const next = lane.waiting.entries().next();
    if (next.done) {
      this.wake();
      return;
    }
    const [key, value] = next.value;
    lane.waiting.delete(key);
    lane.inFlight = { key, value };
    let answer, error, ok = true;
    try {
      answer = await lane.send(key, value);
    } catch (e) {
      ok = false;
      error = e;
    }
    // Out of flight before its outcome is heard, so that the listener sees
    // what is still to come, and may ask for more.
    lane.inFlight = null;
    try {
      if (ok) lane.done(key, value, answer);
      else lane.failed(key, value, error);
    } finally {
      this.pump(lane);
    }
  }

  wake() {
    const still = [];
    for (const waiter of this.waiters) {
      if (this.busy(waiter.kind)) still.push(waiter);
      else waiter.resolve();
    }
    this.waiters = still;
  }
}
