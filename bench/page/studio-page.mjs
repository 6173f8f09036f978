// The studio's page timed in headless Chromium against the real server, as a
// designer meets it: how much of real time playback keeps at 60 fps, and how
// long a typed value takes to change the pixels on screen. Prints its rows
// and their targets, and adds the rows to the benchmark program's JSON.
//
//   node studio-page.mjs [--json FILE] [--quick]
//
// --json FILE: a Google Benchmark JSON file whose "benchmarks" get the rows
// (created when missing); --quick: short windows and few samples, for trying
// the bench out.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { makeWorkspace, startServer, launchBrowser, openStudio, waitForIdle } from '../../tests/studio/browser/harness.mjs';

const args = process.argv.slice(2);
const jsonFile = args.includes('--json') ? args[args.indexOf('--json') + 1] : null;
const quick = args.includes('--quick');

const PLAY_MS = quick ? 1500 : 6000;     // wall time of one playback window
const PLAY_REPEATS = quick ? 1 : 3;      // windows per row; the row is their median
const CHANGES = quick ? 8 : 40;          // edits per change row
const REAL_TIME_TARGET = 0.98;           // effect time / wall time, 1280×720, 20 events
const CHANGE_P95_TARGET_MS = 50;         // 100 events, 1280×720
// The fireball with a life long enough that a window never reaches the run's
// end, so no loop (and its pause) falls into it.
const EFFECT = 'bench-fireball.txt';
const LONG_LIFE_MS = 60000;
const CHANGE_AGE_MS = 600;               // the age shown while values are typed
const sizeField = '.param[data-name="size"] input.value';

const median = (xs) => quantile(xs, 0.5);
function quantile(xs, q) {
  const s = [...xs].sort((a, b) => a - b);
  const i = (s.length - 1) * q;
  const lo = Math.floor(i), hi = Math.ceil(i);
  return s[lo] + (s[hi] - s[lo]) * (i - lo);
}

// The view through the page's own path, as its controls send it.
// Events scattered over the preview's box, so that all of them are in view.
async function setView(page, size, events) {
  const change = { size, fps: 60, events: { count: events, layout: 'scatter' } };
  await page.evaluate((c) => window.studio.queue.submit('view', 'view', c), change);
  const [width, height] = size.split('x').map(Number);
  await page.waitForFunction((w, h, n) => {
    const v = window.studio.state?.view;
    return v && v.width === w && v.height === h && v.fps === 60 && v.events?.count === n;
  }, {}, width, height, events);
  await waitForIdle(page);
}

// Effect time over wall time while playing: from one shown frame to the one
// shown first after the window, so that both ends are a picture reaching
// the screen. Also the frames shown and due in that time.
function measurePlayback(page, windowMs) {
  return page.evaluate(async (ms) => {
    const ageNow = () => Number(document.getElementById('stat-age').textContent);
    const nextFrame = () => new Promise(requestAnimationFrame);
    const nextAge = async () => {
      const a = ageNow();
      while (ageNow() === a) await nextFrame();
      return { age: ageNow(), at: performance.now(), shown: window.studio.framesShown };
    };
    const start = await nextAge();
    while (performance.now() - start.at < ms) await nextFrame();
    const end = await nextAge();
    return { effectMs: end.age - start.age, wallMs: end.at - start.at, shown: end.shown - start.shown };
  }, windowMs);
}

// Types a value into the size field and commits it with Enter.
async function typeSize(page, text) {
  await page.click(sizeField, { clickCount: 3 });
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

// A small patch of the canvas whose pixels differ between the pictures of
// the two values typed in turn: watching it, rather than reading the whole
// canvas back every animation frame, keeps the watching from taking the
// page's thread (at 1280×720 a whole read is 3.6 MB a frame). The page puts
// each frame whole in one call, so the patch changes in the very animation
// frame the rest of the picture does.
const PATCH = 16;
async function findPatch(page, texts) {
  const pictures = [];
  for (const text of texts) {
    await typeSize(page, text);
    await page.waitForFunction((t) => Number(window.studio.state?.params?.find((p) => p.name === 'size')?.text) === t,
      {}, Number(text));
    pictures.push(await waitForIdle(page));
  }
  const [a, b] = pictures;
  const byte = a.pixels.findIndex((v, i) => v !== b.pixels[i]);
  if (byte < 0) throw new Error(`the pictures of size ${texts.join(' and ')} do not differ`);
  const at = Math.floor(byte / 4);
  const clamp = (v, size) => Math.max(0, Math.min(size - PATCH, v - PATCH / 2));
  return { x: clamp(at % a.width, a.width), y: clamp(Math.floor(at / a.width), a.height) };
}

// From the Enter that commits a typed value to the first animation frame
// whose canvas differs from the picture before: what the designer waits for.
async function measureChange(page, text, patch) {
  await waitForIdle(page);
  await page.evaluate(({ x, y, size }) => {
    performance.clearResourceTimings();
    const canvas = document.getElementById('view-b');
    const context = canvas.getContext('2d');
    const grab = () => context.getImageData(x, y, size, size).data;
    const before = grab();
    const differs = (now) => {
      const a = new Uint32Array(before.buffer), b = new Uint32Array(now.buffer);
      for (let i = 0; i < a.length; i++) if (a[i] !== b[i]) return true;
      return false;
    };
    window.benchChange = new Promise((resolve) => {
      let typedAt = null;
      const onKey = (e) => { if (e.key === 'Enter') typedAt = performance.now(); };
      document.addEventListener('keydown', onKey, true);
      const poll = () => {
        if (typedAt !== null && differs(grab())) {
          document.removeEventListener('keydown', onKey, true);
          resolve(performance.now() - typedAt);
          return;
        }
        requestAnimationFrame(poll);
      };
      requestAnimationFrame(poll);
    });
  }, { ...patch, size: PATCH });
  await typeSize(page, text);
  return page.evaluate(async () => {
    const ms = await window.benchChange;
    // Where the wait went: the write of the value, and the frame asked for after it.
    const took = (route) => performance.getEntriesByType('resource').filter((e) => e.name.includes(route))
      .reduce((sum, e) => sum + e.duration, 0);
    return { ms, paramMs: took('/param'), frameMs: took('/frame?') };
  });
}

const rows = [];
const say = (line) => process.stdout.write(line + '\n');

async function playbackRow(page, events) {
  await setView(page, '1280x720', events);
  await page.evaluate(() => {
    if (document.getElementById('play').getAttribute('aria-pressed') !== 'true') document.getElementById('play').click();
  });
  const windows = [];
  for (let i = 0; i < PLAY_REPEATS; i++) windows.push(await measurePlayback(page, PLAY_MS));
  const ratios = windows.map((w) => w.effectMs / w.wallMs);
  const ratio = median(ratios);
  const w = windows[ratios.indexOf(ratio)] ?? windows[0];
  // A frame of the host falls due every frame length of effect time.
  const frameMs = (await page.evaluate(() => window.studio.state.frameMs)) || 16;
  const row = {
    name: `Page/playback/1280x720/60fps/${events}_events`,
    ms: w.wallMs,
    counters: {
      effect_per_wall: ratio,
      shown_fps: (w.shown / w.wallMs) * 1000,
      shown_per_due: w.shown / Math.max(1, w.effectMs / frameMs),
    },
  };
  rows.push(row);
  return row;
}

async function changeRow(page, size, events) {
  await setView(page, size, events);
  const texts = ['2.2', '2.6'];
  const patch = await findPatch(page, texts);
  const samples = [];
  for (let i = 0; i < CHANGES; i++) samples.push(await measureChange(page, texts[i % 2], patch));
  const times = samples.map((s) => s.ms);
  const row = {
    name: `Page/change_to_pixels/${size}/${events}_events`,
    ms: median(times),
    counters: {
      median_ms: median(times), p95_ms: quantile(times, 0.95), slowest_ms: Math.max(...times), samples: times.length,
      param_request_ms: median(samples.map((s) => s.paramMs)), frame_request_ms: median(samples.map((s) => s.frameMs)),
    },
  };
  rows.push(row);
  return row;
}

// One frame as the player asks for it (the page's own request, and its
// decoding), fetched and read into the page again and again at successive
// ages: what the transport itself costs beside the server's drawing
// (X-Frame-Cost-Us) and the page's putImageData.
async function transportRow(page, size, events) {
  await setView(page, size, events);
  const samples = await page.evaluate(async (count, startAge) => {
    const session = window.studio.session;
    const canvas = document.createElement('canvas');
    const out = [];
    for (let i = 0; i < count; i++) {
      performance.clearResourceTimings();
      const t0 = performance.now();
      // Successive frames at 60 fps, as playback asks for them.
      const frame = await session.frame(startAge + 16 * i);
      const t1 = performance.now();
      canvas.width = frame.width;
      canvas.height = frame.height;
      canvas.getContext('2d').putImageData(new ImageData(frame.pixels, frame.width, frame.height), 0, 0);
      const sent = performance.getEntriesByType('resource').find((e) => e.name.includes('/frame?'));
      out.push({ requestMs: t1 - t0, drawMs: frame.costUs / 1000, putMs: performance.now() - t1,
        bytes: frame.pixels.length, wireBytes: sent ? sent.encodedBodySize : NaN });
    }
    return out;
  }, CHANGES, CHANGE_AGE_MS);
  const requestMs = median(samples.map((s) => s.requestMs));
  const row = {
    name: `Page/frame_request/${size}/${events}_events`,
    ms: requestMs,
    counters: {
      bytes: samples[0].bytes, wire_bytes: median(samples.map((s) => s.wireBytes)),
      server_draw_ms: median(samples.map((s) => s.drawMs)),
      put_image_ms: median(samples.map((s) => s.putMs)), mb_per_s: samples[0].bytes / 1e3 / requestMs,
    },
  };
  rows.push(row);
  return row;
}

function print(row) {
  const counters = Object.entries(row.counters).map(([k, v]) => `${k}=${Number(v.toFixed(3))}`).join(' ');
  say(`${row.name.padEnd(44)} ${row.ms.toFixed(1).padStart(9)} ms  ${counters}`);
}

const verdict = (met) => (met ? 'met' : 'MISSED');

function targets() {
  say('\nTargets for the page (headless Chromium):');
  for (const row of rows.filter((r) => r.name.startsWith('Page/playback/'))) {
    const events = row.name.split('/').pop().replace('_events', '');
    const ratio = row.counters.effect_per_wall;
    const aimed = events === '20' ? `at least ${REAL_TIME_TARGET}  ${verdict(ratio >= REAL_TIME_TARGET)}` : '(no target)';
    say(`  page playback 60 fps 1280x720 ${events.padStart(3)} events  effect / wall time = ${ratio.toFixed(3)}` +
      `  (${row.counters.shown_fps.toFixed(1)} frames shown a second)  ${aimed}`);
  }
  for (const row of rows.filter((r) => r.name.startsWith('Page/change_to_pixels/'))) {
    const [, , size, ev] = row.name.split('/');
    const events = ev.replace('_events', '');
    const p95 = row.counters.p95_ms;
    const aimed = size === '1280x720' && events === '100'
      ? `at most ${CHANGE_P95_TARGET_MS} ms  ${verdict(p95 <= CHANGE_P95_TARGET_MS)}` : '(no target)';
    say(`  page change -> pixels ${size.padEnd(8)} ${events.padStart(3)} events  median ${row.counters.median_ms.toFixed(1)} ms,` +
      ` 95th percentile ${p95.toFixed(1)} ms  ${aimed}`);
  }
}

// Google Benchmark writes a counter that is not a number bare (NaN, inf),
// which JSON does not allow; such values pass through as they were.
const BARE = /(:\s*)(-?(?:NaN|nan|inf|Infinity))(?=\s*[,}\n])/g;
const MARK = '=bare-number=';
const readJson = (text) => JSON.parse(text.replace(BARE, (_, colon, word) => `${colon}"${MARK}${word}"`));
const writeJson = (doc) => JSON.stringify(doc, null, 2).replace(new RegExp(`"${MARK}([^"]*)"`, 'g'), '$1') + '\n';

// Rows in the form Google Benchmark writes them, so one file holds the run.
function addToJson(file) {
  let doc = { context: { date: new Date().toISOString(), host_name: os.hostname() }, benchmarks: [] };
  if (fs.existsSync(file)) doc = readJson(fs.readFileSync(file, 'utf8'));
  doc.benchmarks = doc.benchmarks.filter((b) => !b.name.startsWith('Page/'));
  for (const row of rows) {
    doc.benchmarks.push({
      name: row.name, run_name: row.name, run_type: 'iteration', repetitions: 1, repetition_index: 0,
      threads: 1, iterations: 1, real_time: row.ms, cpu_time: row.ms, time_unit: 'ms', ...row.counters,
    });
  }
  fs.mkdirSync(path.dirname(path.resolve(file)), { recursive: true });
  fs.writeFileSync(file, writeJson(doc));
}

const workspace = makeWorkspace();
const fireball = fs.readFileSync(path.join(workspace, 'fireball.txt'), 'utf8');
fs.writeFileSync(path.join(workspace, EFFECT), fireball.replace(/^duration = .*$/m, `duration = ${LONG_LIFE_MS}`));
const server = await startServer(workspace, [EFFECT]);
const browser = await launchBrowser();
let failed = false;
try {
  const page = await openStudio(browser, server.url);
  // The page as wide as the view's frame plus its panels, so the canvas is shown at its size.
  await page.setViewport({ width: 1920, height: 1080 });
  say('\nThe page in headless Chromium (software drawing), the fireball, events scattered:');
  for (const events of [1, 20, 100]) print(await playbackRow(page, events));
  // Paused at an age early in the effect's life, as one tunes it, and an
  // edit keeps that age shown, so the only change on screen is the edit's.
  await page.click('#replay');
  await page.click('#age', { clickCount: 3 });
  await page.keyboard.type(String(CHANGE_AGE_MS));
  await page.keyboard.press('Enter');
  await page.waitForFunction((age) => Number(document.getElementById('stat-age').textContent) <= age &&
    document.getElementById('play').getAttribute('aria-pressed') === 'false', {}, CHANGE_AGE_MS);
  for (const size of ['512x512', '1280x720']) for (const events of [1, 100]) print(await changeRow(page, size, events));
  for (const size of ['512x512', '1280x720']) for (const events of [1, 100]) print(await transportRow(page, size, events));
  targets();
  if (page.problems.length) say(`the page reported:\n${page.problems.join('\n')}`);
} catch (e) {
  failed = true;
  process.stderr.write(`the page's benchmark failed: ${e.stack || e}\n${server.log()}\n`);
} finally {
  await browser.close();
  await server.stop();
  fs.rmSync(workspace, { recursive: true, force: true });
}
if (jsonFile && rows.length) addToJson(jsonFile);
process.exit(failed ? 1 : 0);
