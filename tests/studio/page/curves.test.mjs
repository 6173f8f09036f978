// The curves' plot: where the parameters put their handles, the value a
// handle dragged to a place gives its parameter, and the plot's scale.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  handleParams, handlePoints, handleValue, unitsPerSize, plotAxes, plotScale, niceCeil, ticks,
} from '../../../tools/explode-studio/web/curveplot.js';

// The State's rows of a sprite living 1000 ms, growing from 0.5 to 2 over
// 400 ms, fading in over 200 ms and out over the last 300 ms.
const ROWS = [
  { name: 'duration', type: 2, text: '1000' }, { name: 'grow', type: 2, text: '400' },
  { name: 'grow_from', type: 3, text: '0.50000' }, { name: 'grow_opacity', type: 2, text: '200' },
  { name: 'fade_time', type: 2, text: '300' }, { name: 'size', type: 3, text: '2.00000' },
  { name: 'color', type: 4, text: '255 255 255 255' },
];
// As the host draws it with a random size factor of 1.2: 60 units a unit of size.
const SAMPLES = Array.from({ length: 1000 }, (_, age) => {
  const u = Math.min(1, age / 400);
  const alpha = age < 200 ? age / 200 : age > 700 ? (1000 - age) / 300 : 1;
  return { age, size: 1.2 * 50 * (0.5 * (1 - u) + 2 * u), alpha, color: 0xffffffff };
});

test('the parameters\' points: each handle where its parameter puts it, on its curve', () => {
  const p = handleParams(ROWS);
  assert.deepEqual(Object.keys(p).sort(), ['duration', 'fade_time', 'grow', 'grow_from', 'grow_opacity', 'size']);
  assert.deepEqual([p.duration.integer, p.grow_from.integer], [true, false]);
  const k = unitsPerSize(SAMPLES, p, false);
  assert.ok(Math.abs(k - 60) < 1e-9, `60 units a unit of size, not ${k}`);
  const points = Object.fromEntries(handlePoints(SAMPLES, p).map((h) => [h.key, [h.param, h.t, +h.y.toFixed(3)]]));
  assert.deepEqual(points, {
    growStart: ['grow_from', 0, 30],
    fadeIn: ['grow_opacity', 200, 1],
    growEnd: ['grow', 400, 120],
    fadeOut: ['fade_time', 700, 1],
    end: ['duration', 1000, 0],
  });
  // A model neither fades nor starts from grow_from; without growth,
  // grow_from has nothing to set.
  const keys = (samples, params, model) => handlePoints(samples, params, { model }).map((h) => h.key);
  assert.deepEqual(keys(SAMPLES, p, true), ['growEnd', 'end']);
  assert.deepEqual(keys(SAMPLES, { ...p, grow: { value: 0, integer: true } }, false), ['fadeIn', 'growEnd', 'fadeOut', 'end']);
  assert.deepEqual(keys([], {}, false), [], 'no handles without the parameters');
});

test('a handle dragged to a place gives its parameter that value, within what the module draws', () => {
  const p = handleParams(ROWS);
  const cases = [
    ['fadeIn', { t: 349.6 }, 350],
    ['fadeIn', { t: -20 }, 0],
    ['growEnd', { t: 812.2 }, 812],
    ['fadeOut', { t: 600 }, 400],   // the fade-out starts at duration − fade_time
    ['fadeOut', { t: 1300 }, 0],
    ['end', { t: 1500.4 }, 1500],
    ['end', { t: -5 }, 1],
    ['growStart', { y: 90 }, 1.5],  // 90 units at 60 a unit of size
    ['growStart', { y: -3 }, 0],
  ];
  for (const [key, place, expected] of cases) {
    assert.equal(handleValue(key, { t: 0, y: 0, ...place }, p, 60), expected, `${key} at ${JSON.stringify(place)}`);
  }
});

test('the plot\'s axes hold the life with room for its end, and pixels map both ways', () => {
  const p = handleParams(ROWS);
  assert.deepEqual(plotAxes(SAMPLES, p, 60), { tMax: 1200, sizeMax: 150 });
  // A growth longer than the life widens the time axis, unless it is far past it.
  assert.equal(plotAxes(SAMPLES, { ...p, grow: { value: 1800, integer: true } }, 60).tMax, 2500);
  assert.equal(plotAxes(SAMPLES, { ...p, grow: { value: 9000, integer: true } }, 60).tMax, 1200);
  const scale = plotScale({ left: 30, top: 10, width: 300, height: 100 }, { tMax: 1200, sizeMax: 150 });
  assert.deepEqual([scale.x(0), scale.x(600), scale.x(1200)], [30, 180, 330]);
  assert.deepEqual([scale.y(0), scale.y(150), scale.y(0.5, 1)], [110, 10, 60]);
  for (const t of [0, 123, 1200]) assert.ok(Math.abs(scale.t(scale.x(t)) - t) < 1e-9);
  for (const v of [0, 42, 150]) assert.ok(Math.abs(scale.v(scale.y(v)) - v) < 1e-9);
  assert.deepEqual([niceCeil(1380), niceCeil(0.7), niceCeil(0)], [1500, 0.8, 1]);
  assert.deepEqual(ticks(1200, 5), [0, 250, 500, 750, 1000]);
});
