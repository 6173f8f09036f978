// The page's store of the session's State, the view changes it joins, and
// the text forms it reads: colours, numbers and the view's background.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { SessionStore, mergeView } from '../../../tools/explode-studio/web/store.js';
import {
  parseColor, colorHex, colorText, numberText, backgroundHex, backgroundText,
} from '../../../tools/explode-studio/web/formats.js';

test('view changes waiting together: the newer field wins, events join, the camera is whole', () => {
  const camera = (z) => ({ position: [0, 30, z], target: [0, 5, 0], fov: 60 });
  const cases = [
    [{ fps: 30 }, { fps: 60 }, { fps: 60 }],
    [{ fps: 30 }, { grid: true }, { fps: 30, grid: true }],
    [{ events: { count: 3 } }, { events: { seed: 2 } }, { events: { count: 3, seed: 2 } }],
    [{ events: { count: 3, seed: 1 } }, { events: { count: 5 } }, { events: { count: 5, seed: 1 } }],
    [{ events: { count: 3 } }, { fps: 10 }, { events: { count: 3 }, fps: 10 }],
    [{ camera: camera(100) }, { camera: { position: [1, 2, 3] } }, { camera: { position: [1, 2, 3] } }],
    [{ backgroundImage: 'sky.png' }, { backgroundImage: null }, { backgroundImage: null }],
    [{}, { width: 256, height: 256 }, { width: 256, height: 256 }],
  ];
  for (const [waiting, newer, merged] of cases) {
    const before = structuredClone(waiting);
    assert.deepEqual(mergeView(waiting, newer), merged, JSON.stringify([waiting, newer]));
    assert.deepEqual(waiting, before, 'the waiting change is left as it was');
  }
});

test('the store hands each State to its panels in order and finds parameters by name', () => {
  const store = new SessionStore();
  const heard = [];
  store.subscribe((s) => heard.push(['params', s.id]));
  store.subscribe((s) => heard.push(['view', s.id]));
  assert.equal(store.text('size'), undefined);
  store.apply({ id: 1, params: [{ name: 'size', text: '2.20000' }, { name: 'Fade_Time', text: '300' }] });
  store.apply({ id: 2, params: [{ name: 'size', text: '3.00000' }] });
  assert.deepEqual(heard, [['params', 1], ['view', 1], ['params', 2], ['view', 2]]);
  assert.equal(store.generation, 2);
  assert.equal(store.text('SIZE'), '3.00000');
  assert.equal(store.param('fade_time'), null);
});

test('a colour\'s text is four decimal bytes, as the module prints it', () => {
  const cases = [
    ['255 230 225 220', { a: 255, r: 230, g: 225, b: 220 }],
    ['  0 0 0 0 ', { a: 0, r: 0, g: 0, b: 0 }],
    ['128\t255 0  7', { a: 128, r: 255, g: 0, b: 7 }],
    ['255 256 0 0', null],
    ['255 0 0', null],
    ['255 0 0 0 0', null],
    ['255 -1 0 0', null],
    ['255 1.5 0 0', null],
    ['255 0x10 0 0', null],
    ['255 1e2 0 0', null],
    ['', null],
    ['red', null],
  ];
  for (const [text, color] of cases) assert.deepEqual(parseColor(text), color, JSON.stringify(text));
});

test('a picker\'s colour and alpha make the text the module reads, and back', () => {
  assert.equal(colorText('#ff8000', 128), '128 255 128 0');
  assert.equal(colorHex(parseColor('128 255 128 0')), '#ff8000');
  assert.equal(colorHex(parseColor('255 1 2 3')), '#010203');
  assert.equal(parseColor(colorText('#0a0b0c', 7)).a, 7);
});

test('numbers are written as the module prints them; the background as the view holds it', () => {
  const cases = [[2.2, false, '2.20000'], [3, false, '3.00000'], [-0.000004, false, '-0.00000'],
    [2499.6, true, '2500'], [7, true, '7']];
  for (const [v, integer, text] of cases) assert.equal(numberText(v, integer), text, `${v}`);
  assert.equal(backgroundHex('141418'), '#141418');
  assert.equal(backgroundHex('FF2050A0'), '#2050a0');
  assert.equal(backgroundText('#2050a0'), '2050A0');
});
