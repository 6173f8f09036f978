// The frame's size from the space the view has: following modes keep their
// aspect and stay within the server's sides, a size of its own is kept.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { frameSize, fitInBox, parseFrameSize } from '../../../tools/explode-studio/web/framing.js';

const limits = { minSide: 16, maxSide: 2048 };

test('the frame follows the view\'s box in each mode, within the server\'s sides', () => {
  const cases = [
    ['fit', { width: 913.6, height: 640.2 }, limits, { width: 913, height: 640 }],
    ['16:9', { width: 913, height: 640 }, limits, { width: 913, height: 513 }],
    ['16:9', { width: 900, height: 300 }, limits, { width: 533, height: 300 }],
    ['1:1', { width: 913, height: 640 }, limits, { width: 640, height: 640 }],
    // Larger than the largest side: scaled down whole, the aspect kept.
    ['fit', { width: 4096, height: 1024 }, limits, { width: 2048, height: 512 }],
    ['fit', { width: 1500, height: 900 }, { minSide: 16, maxSide: 512 }, { width: 512, height: 307 }],
    // A box of nothing (hidden, or not laid out yet) still asks for a frame the server draws.
    ['fit', { width: 0, height: 0 }, limits, { width: 16, height: 16 }],
    ['1:1', { width: 10, height: 400 }, limits, { width: 16, height: 16 }],
    // A size of its own ignores the box; its sides are held within the bounds.
    ['256x256', { width: 900, height: 600 }, limits, { width: 256, height: 256 }],
    ['1920X1080', { width: 900, height: 600 }, limits, { width: 1920, height: 1080 }],
    ['4000x8', { width: 900, height: 600 }, limits, { width: 2048, height: 16 }],
  ];
  for (const [mode, box, bounds, expected] of cases) {
    assert.deepEqual(frameSize(mode, box, bounds), expected, `${mode} in ${box.width}x${box.height}`);
  }
  assert.equal(frameSize('custom', { width: 100, height: 100 }, limits), null);
});

test('sizes typed as width×height', () => {
  const cases = [['800x600', { width: 800, height: 600 }], [' 64 × 48 ', { width: 64, height: 48 }],
    ['800', null], ['x600', null], ['-1x5', null], ['8.5x9', null]];
  for (const [text, expected] of cases) assert.deepEqual(parseFrameSize(text), expected, text);
});

test('a frame is shown whole in its box, its aspect kept', () => {
  const cases = [
    [[546, 626], { width: 546, height: 626 }, { width: 546, height: 626 }],
    [[256, 256], { width: 546, height: 626 }, { width: 546, height: 546 }],
    [[1920, 1080], { width: 960, height: 800 }, { width: 960, height: 540 }],
    [[0, 0], { width: 10, height: 10 }, { width: 0, height: 0 }],
    [[256, 256], { width: 100, height: -2 }, { width: 0, height: 0 }],
  ];
  for (const [[w, h], box, expected] of cases) assert.deepEqual(fitInBox(w, h, box), expected, `${w}x${h}`);
});
