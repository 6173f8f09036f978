// The player on a clock the test turns: the effect's time keeps pace with
// real time whatever the server's delay, frames that would come late are
// skipped and counted, and paused frames are exactly the ages asked for.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { Player } from '../../../tools/explode-studio/web/viewport.js';

// A clock of animation frames every `frameEveryMs`, and a server that takes
// `delayMs` for each frame it is asked for.
function rig({ delayMs, frameEveryMs = 1000 / 60 }) {
  let now = 0;
  let nextFrame = null;
  const timers = [];
  const clock = { now: () => now, frame: (f) => { nextFrame = f; } };
  const asked = [];
  const shownAges = [];
  const paces = [];
  const player = new Player({
    clock,
    fetchFrames: (age) => new Promise((resolve) => {
      asked.push(age);
      timers.push({ at: now + delayMs, fire: () => resolve([{ age, runEndMs: 1e9 }]) });
    }),
    show: (frames) => shownAges.push(frames[0].age),
    onAge: () => {},
    onPace: (pace) => paces.push(pace),
  });
  // Runs the clock for `ms`, letting answered fetches settle in between.
  const run = async (ms) => {
    const end = now + ms;
    while (now < end) {
      now = Math.min(end, now + frameEveryMs);
      for (const t of timers.splice(0)) {
        if (t.at <= now) t.fire();
        else timers.push(t);
      }
      await new Promise((r) => setImmediate(r));
      const f = nextFrame;
      nextFrame = null;
      f?.(now);
      await new Promise((r) => setImmediate(r));
    }
  };
  return { player, run, asked, shownAges, paces };
}

test('the effect keeps pace with the wall clock at any speed, however slow the frames', async () => {
  const cases = [
    { fps: 60, speed: 1, delayMs: 5 },
    { fps: 60, speed: 1, delayMs: 40 },
    { fps: 60, speed: 4, delayMs: 40 },
    { fps: 30, speed: 0.5, delayMs: 100 },
  ];
  for (const { fps, speed, delayMs } of cases) {
    const { player, run, shownAges } = rig({ delayMs });
    player.setFrameMs(Math.floor(1000 / fps));
    player.speed = speed;
    player.refresh({ restart: true });
    await run(10000);
    const age = shownAges.at(-1);
    const where = `${fps} fps × ${speed}, ${delayMs} ms a frame`;
    // Behind by at most the frame in flight and the one being timed.
    assert.ok(age <= 10000 * speed, `${where}: ${age} ms is ahead of real time`);
    assert.ok(age >= 10000 * speed - 2 * (delayMs * speed + player.frameMs) - 20, `${where}: ${age} ms lags real time`);
    for (const a of shownAges) assert.equal(a % player.frameMs, 0, `${where}: ${a} is a whole frame`);
  }
});

test('frames that would come late are counted: shown of due over each second', async () => {
  const fast = rig({ delayMs: 2 });
  fast.player.setFrameMs(16);
  fast.player.refresh({ restart: true });
  await fast.run(3000);
  const steady = fast.paces.at(-1);
  assert.ok(steady.due >= 55 && steady.shown >= steady.due - 1, JSON.stringify(steady));

  const slow = rig({ delayMs: 50 });
  slow.player.setFrameMs(16);
  slow.player.refresh({ restart: true });
  await slow.run(3000);
  const behind = slow.paces.at(-1);
  assert.ok(behind.due >= 55 && behind.shown <= behind.due / 2, JSON.stringify(behind));

  // Pausing ends the count.
  slow.player.play(false);
  await slow.run(100);
  assert.equal(slow.paces.at(-1), null);
  assert.equal(slow.player.pace(), null);
});

test('paused, a step and a seek ask for exactly their ages, whatever the clock did', async () => {
  const { player, run, asked } = rig({ delayMs: 30 });
  player.setFrameMs(33);
  player.refresh({ restart: true });
  await run(500);
  player.play(false);
  await run(200);
  asked.length = 0;
  player.seek(250);
  await run(200);
  player.step(1);
  await run(200);
  player.step(-2);
  await run(200);
  assert.deepEqual(asked, [231, 264, 198]);
});

test('a refresh asks for its frame at once, and after the one in flight when there is one', async () => {
  const { player, run, asked } = rig({ delayMs: 30 });
  player.setFrameMs(33);
  player.refresh({ restart: true });
  await run(200);
  player.play(false);
  player.seek(99);
  await run(200);
  asked.length = 0;
  player.refresh();
  assert.deepEqual(asked, [99], 'before any animation frame');
  player.refresh();
  assert.deepEqual(asked, [99], 'not twice at once');
  await run(100);
  assert.deepEqual(asked, [99, 99], 'again once the first is answered');
});
