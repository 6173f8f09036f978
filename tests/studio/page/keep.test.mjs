// Unsaved edits kept across a reload: kept while the State is dirty,
// dropped when it is clean, offered only as the values that differ, per
// server and file, and nothing breaks when the storage does.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { KeptEdits } from '../../../tools/explode-studio/web/keep.js';

class MemoryStorage {
  constructor() { this.items = new Map(); }
  getItem(k) { return this.items.has(k) ? this.items.get(k) : null; }
  setItem(k, v) { this.items.set(k, String(v)); }
  removeItem(k) { this.items.delete(k); }
}

const stateOf = (effect, dirty, values, view = { width: 512, height: 512, frameMs: 33 }) => ({
  effect, dirty, view, params: Object.entries(values).map(([name, text]) => ({ name, text })),
});

test('edits are offered again as the values that differ, with the view', () => {
  const storage = new MemoryStorage();
  const kept = new KeptEdits(storage, '127.0.0.1:8765');
  kept.follow(stateOf('smoke.txt', true, { size: '3.00000', duration: '900' }, { width: 640, height: 360, frameMs: 33 }));
  const fresh = stateOf('smoke.txt', false, { size: '2.20000', duration: '900' });
  assert.deepEqual(kept.offer(fresh), { values: { size: '3.00000' }, view: { width: 640, height: 360 } });
  // Another file, or another server, has nothing kept.
  assert.equal(kept.offer(stateOf('fireball.txt', false, { size: '2.20000' })), null);
  assert.equal(new KeptEdits(storage, '127.0.0.1:9999').offer(fresh), null);
  // The same values as now are nothing to offer.
  assert.equal(kept.offer(stateOf('smoke.txt', false, { size: '3.00000', duration: '900' })), null);
});

test('a clean State, or forget, drops what was kept', () => {
  const storage = new MemoryStorage();
  const kept = new KeptEdits(storage, 'h');
  kept.follow(stateOf('a.txt', true, { size: '3.00000' }));
  kept.follow(stateOf('a.txt', false, { size: '3.00000' }));
  assert.equal(kept.offer(stateOf('a.txt', false, { size: '1.00000' })), null);
  kept.follow(stateOf(null, true, { size: '3.00000' }));
  kept.forget(null);
  assert.equal(kept.offer(stateOf(null, false, { size: '1.00000' })), null);
});

test('broken or hostile storage is no offer and no exception', () => {
  const storage = new MemoryStorage();
  const kept = new KeptEdits(storage, 'h');
  for (const text of ['{', '"x"', '{"values": null}', '{"values": {"size": 3}}', '{"values": {"nope": "1"}}']) {
    storage.setItem('explode-studio:unsaved:h:a.txt', text);
    assert.equal(kept.offer(stateOf('a.txt', false, { size: '1.00000' })), null, text);
  }
  const failing = { getItem() { throw new Error('off'); }, setItem() { throw new Error('full'); }, removeItem() { throw new Error('off'); } };
  const off = new KeptEdits(failing, 'h');
  off.follow(stateOf('a.txt', true, { size: '3.00000' }));
  off.follow(stateOf('a.txt', false, { size: '3.00000' }));
  off.forget('a.txt');
  assert.equal(off.offer(stateOf('a.txt', false, { size: '1.00000' })), null);
});
