// Unsaved edits kept in the browser's storage, so that a page closed or
// reloaded with edits can offer them again: per server (host and port) and
// effect file, the module's values and the view while the State is dirty;
// forgotten once it is clean (saved, or taken from the file).


export function keptKey(host, effect) { return `explode-studio:unsaved:${host}:${effect || ''}`; }

export class KeptEdits {
  constructor(storage, host) {
    this.storage = storage;
    this.host = host;
  }

  // Follows a State: kept while dirty, dropped when clean.
  follow(state) {
    const key = keptKey(this.host, state.effect);
    try {
      if (!state.dirty) {
        this.storage.removeItem(key);
        return;
      }
      const values = Object.fromEntries((state.params || []).map((p) => [p.name, p.text]));
      // The State's view as the server gives it, less what it derives from the rest.
      const view = { ...state.view };
      delete view.frameMs;
      this.storage.setItem(key, JSON.stringify({ values, view }));
    } catch {
      // Storage full or switched off: nothing is kept, nothing else changes.
    }
  }

  // What was kept for the effect, as the changes it would make to `state`:
  // { values: {name: text} that differ, view } or null.
  offer(state) {
    let kept = null;
    try {
      kept = JSON.parse(this.storage.getItem(keptKey(this.host, state.effect)) || 'null');
    } catch {
      return null;
    }
    if (!kept || typeof kept.values !== 'object' || kept.values === null) return null;
    const now = Object.fromEntries((state.params || []).map((p) => [p.name, p.text]));
    const values = Object.fromEntries(Object.entries(kept.values)
      .filter(([name, text]) => name in now && typeof text === 'string' && text !== now[name]));
    if (Object.keys(values).length === 0) return null;
    return { values, view: kept.view && typeof kept.view === 'object' ? kept.view : {} };
  }

  forget(effect) {
    try {
      this.storage.removeItem(keptKey(this.host, effect));
    } catch {
      // As above.
    }
  }
}
