// A frame's bytes as the page reads them: a compressed body inflates to
// exactly the frame's RGBA bytes, and one that does not is an error that
// says what the page was doing, not a picture of the wrong size.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import zlib from 'node:zlib';
import { framePixels, StudioError } from '../../../tools/explode-studio/web/api.js';

const frame = new Uint8Array(64 * 48 * 4).map((_, i) => (i % 4 === 3 ? 255 : (i * 7) % 256));
const packed = zlib.deflateSync(frame, { level: 1 });
const answer = (bytes, type) => new Response(bytes, { headers: { 'Content-Type': type } });

test('a compressed frame inflates to its exact bytes, a plain one is taken as it is', async () => {
  for (const type of ['application/zlib', 'application/octet-stream']) {
    const pixels = await framePixels('drawing', answer(type === 'application/zlib' ? packed : frame, type), frame.length);
    assert.ok(pixels instanceof Uint8ClampedArray, type);
    assert.deepEqual(new Uint8Array(pixels.buffer), frame, type);
  }
});

test('a compressed frame that does not inflate to the frame\'s size is refused', async () => {
  const cases = [
    { why: 'corrupt', bytes: packed.map((b, i) => (i > 8 && i < 40 ? b ^ 0x5a : b)) },
    { why: 'cut short', bytes: packed.subarray(0, packed.length >> 1) },
    { why: 'another frame\'s, smaller', bytes: zlib.deflateSync(frame.subarray(0, 1000)) },
    { why: 'another frame\'s, larger', bytes: zlib.deflateSync(new Uint8Array(frame.length + 4)) },
    { why: 'not zlib at all', bytes: frame },
  ];
  for (const { why, bytes } of cases) {
    await assert.rejects(framePixels('drawing the frame at 0 ms', answer(bytes, 'application/zlib'), frame.length),
      (e) => e instanceof StudioError && e.doing === 'drawing the frame at 0 ms' && /did not decompress/.test(e.reason),
      why);
  }
});
