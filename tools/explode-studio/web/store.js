// The page's one copy of the session's state: the server's last State,
// which every panel draws from. Each answer that carries a State replaces
// it and every panel hears of it; nothing else keeps the session's values.

export class SessionStore {
  constructor() {
    this.state = null;
    this.generation = 0; // moved on by every State taken, so a late answer can tell it is late
    this.listeners = [];
  }

  // listener(state) is called with each State taken, in the order subscribed.
  subscribe(listener) { this.listeners.push(listener); }

  apply(state) {
    this.state = state;
    this.generation++;
    for (const listener of this.listeners) listener(state);
  }

  // A parameter of the State, its name matched without regard to case.
  param(name) {
    const wanted = String(name).toLowerCase();
    return this.state?.params?.find((p) => p.name.toLowerCase() === wanted) ?? null;
  }

  // A parameter's text as the module last took it.
  text(name) { return this.param(name)?.text; }
}

// A change of the view joined to one still waiting to be sent: the newer
// change's fields win, the events' fields are joined the same way, and the
// camera (a whole) is replaced.
export function mergeView(waiting, newer) {
  const merged = { ...waiting, ...newer };
  if (waiting.events || newer.events) merged.events = { ...waiting.events, ...newer.events };
  return merged;
}
