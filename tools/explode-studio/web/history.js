// The studio's one history of edits, kept by the page: one step per
// finished gesture (a whole drag, a typed value, a click), each a
// parameter's text before and after it. Bounded: past `limit` steps the
// oldest go. The view (camera, size, background, events) is not in it.

export const HISTORY_LIMIT = 200;

export class UndoHistory {
  constructor(limit = HISTORY_LIMIT) {
    this.limit = limit;
    this.undoSteps = [];
    this.redoSteps = [];
    this.open = new Map(); // parameter -> its text when its gesture began
  }

  // A gesture on `name` begins from `before`; calls until it ends keep the
  // first value.
  begin(name, before) {
    if (!this.open.has(name)) this.open.set(name, before);
  }

  inGesture(name) { return this.open.has(name); }

  // The gesture ends on `after`: the step it makes (what can be redone is
  // dropped), or null when it came back to where it began.
  end(name, after) {
    const before = this.open.has(name) ? this.open.get(name) : after;
    this.open.delete(name);
    if (before === after) return null;
    const step = { name, before, after };
    this.undoSteps.push(step);
    if (this.undoSteps.length > this.limit) this.undoSteps.splice(0, this.undoSteps.length - this.limit);
    this.redoSteps.length = 0;
    return step;
  }

  // Takes out a step whose value the module refused.
  drop(step) {
    for (const list of [this.undoSteps, this.redoSteps]) {
      const at = list.indexOf(step);
      if (at >= 0) list.splice(at, 1);
    }
  }

  // The step to take back (write its `before`), or null.
  undo() { return move(this.undoSteps, this.redoSteps); }

  // The step to take again (write its `after`), or null.
  redo() { return move(this.redoSteps, this.undoSteps); }

  get canUndo() { return this.undoSteps.length > 0; }
  get canRedo() { return this.redoSteps.length > 0; }

  // For values that are no longer the ones the steps describe: a file
  // opened or read again, A and B swapped.
  clear() {
    this.undoSteps.length = 0;
    this.redoSteps.length = 0;
    this.open.clear();
  }
}

function move(from, to) {
  const step = from.pop();
  if (!step) return null;
  to.push(step);
  return step;
}
