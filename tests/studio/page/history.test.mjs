// The page's undo history: a gesture is one step, steps come back in
// order, a new step drops what could be redone, refused steps go, and the
// history is bounded.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { UndoHistory } from '../../../tools/explode-studio/web/history.js';

// A drag of `name` from `from` through `values`; its step or null.
function drag(history, name, from, values) {
  for (const v of values) {
    history.begin(name, from);
    from = v; // what the page shows (and asks for) next
  }
  return history.end(name, values.at(-1));
}

test('a drag is one step from where it began to where it ended', () => {
  const history = new UndoHistory();
  assert.equal(history.inGesture('size'), false);
  history.begin('size', '2.20000');
  assert.equal(history.inGesture('size'), true);
  const step = drag(history, 'size', '2.20000', ['2.5', '3', '3.5']);
  assert.deepEqual(step, { name: 'size', before: '2.20000', after: '3.5' });
  assert.equal(history.inGesture('size'), false);
  assert.deepEqual(history.undo(), step);
  assert.equal(history.undo(), null);
  assert.equal(history.canUndo, false);
});

test('a gesture that comes back to its start, or a one-shot edit of the same value, is no step', () => {
  const history = new UndoHistory();
  assert.equal(drag(history, 'size', '1', ['2', '1']), null);
  assert.equal(history.end('duration', '900'), null, 'no gesture began: no change to record');
  assert.equal(history.canUndo, false);
});

test('undo and redo walk the steps in order; a new step drops the redo', () => {
  const history = new UndoHistory();
  const a = drag(history, 'size', '1', ['2']);
  const b = drag(history, 'color', '255 0 0 0', ['255 1 1 1']);
  assert.deepEqual([history.undo(), history.undo(), history.undo()], [b, a, null]);
  assert.deepEqual(history.redo(), a);
  assert.equal(history.canRedo, true);
  const c = drag(history, 'grow', '100', ['200']);
  assert.equal(history.canRedo, false);
  assert.deepEqual([history.undo(), history.undo()], [c, a]);
});

test('a step the module refused is dropped from either side', () => {
  const history = new UndoHistory();
  const good = drag(history, 'size', '1', ['2']);
  const refused = drag(history, 'size', '2', ['big']);
  history.drop(refused);
  assert.deepEqual(history.undo(), good);
  history.drop(good);
  assert.equal(history.canRedo, false);
});

test('the history keeps its newest steps up to its limit, and clears', () => {
  const history = new UndoHistory(3);
  for (let i = 1; i <= 5; i++) drag(history, 'size', String(i - 1), [String(i)]);
  const undone = [];
  for (let step; (step = history.undo());) undone.push(step.after);
  assert.deepEqual(undone, ['5', '4', '3']);
  history.begin('size', '0');
  history.clear();
  assert.equal(history.canRedo, false);
  assert.equal(history.inGesture('size'), false);
});
