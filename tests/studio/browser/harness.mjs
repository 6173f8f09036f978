// What the browser tests share: a studio server on a free loopback port over
// a temporary workspace holding copies of the examples, headless Chromium
// driving its page, and readers for the pictures on both sides.
import { spawn, execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import puppeteer from 'puppeteer-core';
import { PNG } from 'pngjs';

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, '../../..');
const bin = process.env.STUDIO_BIN_DIR || path.join(root, 'build/release/bin');
// A command and its options to start the studio with, as `wine-run --live`
// for the Windows build's explode-studio.exe, which is then the program.
const launcher = (process.env.STUDIO_LAUNCHER || '').split(' ').filter(Boolean);
export const studioProgram = process.env.EXPLODE_STUDIO ||
  path.join(bin, launcher.length ? 'explode-studio.exe' : 'explode-studio');
// A Windows program run here, which names this system's files by drive Z:.
export const windowsProgram = studioProgram.endsWith('.exe');
// The pictures are compared with this system's own preview, which draws
// the same bytes as the Windows one.
export const previewProgram = process.env.EXPLODE_PREVIEW ||
  path.join(windowsProgram ? path.join(root, 'build/release/bin') : bin, 'explode-preview');
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';

// Generous: a loaded machine runs the whole suite at once; under wine each
// worker's start takes longer, and the server's first start longer still.
export const TIMEOUT_MS = windowsProgram ? 60000 : 30000;
const START_TIMEOUT_MS = windowsProgram ? 4 * TIMEOUT_MS : TIMEOUT_MS;

// How the plug-in's Save ends a line: as the system's text files do.
export const SAVED_LINE_END = windowsProgram ? '\r\n' : '\n';

// `file` as the studio names it.
export function studioPath(file) {
  return windowsProgram ? `Z:${file.replaceAll('/', '\\')}` : file;
}

export function makeWorkspace() {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'studio-browser-'));
  for (const name of fs.readdirSync(path.join(root, 'examples'))) {
    fs.copyFileSync(path.join(root, 'examples', name), path.join(dir, name));
  }
  return dir;
}

// Starts the server on port 0 and resolves once it prints its URL.
export function startServer(workspace, args = []) {
  const command = [...launcher, studioProgram, '--workspace', studioPath(workspace), '--port', '0', ...args];
  const child = spawn(command[0], command.slice(1), { stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`the server did not start:\n${log}`)), START_TIMEOUT_MS);
    const onData = (chunk) => {
      log += chunk;
      const m = log.match(/explode-studio: (http:\/\/127\.0\.0\.1:\d+\/)/);
      if (m) {
        clearTimeout(timer);
        resolve({ url: m[1], child, log: () => log, stop: () => stopServer(child) });
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.on('exit', (code) => { clearTimeout(timer); reject(new Error(`the server exited (${code}):\n${log}`)); });
  });
}

function stopServer(child) {
  if (child.exitCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    child.once('exit', resolve);
    child.kill('SIGTERM');
  });
}

export async function launchBrowser() {
  const args = ['--headless=new', '--disable-gpu', '--hide-scrollbars'];
  // Chromium's sandbox refuses to start as root.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: chromium, headless: true, args, protocolTimeout: 120000 });
}

// A page of the studio at 1280×800 whose console errors and failed
// requests end up in `problems` for a failing test to print.
export async function openStudio(browser, url, query = '') {
  const page = await browser.newPage();
  page.setDefaultTimeout(TIMEOUT_MS);
  await page.setViewport({ width: 1280, height: 800 });
  page.problems = [];
  page.on('pageerror', (e) => page.problems.push(`page error: ${e.message}`));
  page.on('console', (m) => { if (m.type() === 'error') page.problems.push(`console: ${m.text()}`); });
  page.on('dialog', (d) => (page.onDialog ? page.onDialog(d) : d.dismiss()));
  await page.goto(url + query);
  await page.waitForFunction(() => window.studio?.state?.params?.length > 0);
  return page;
}

// The RGBA bytes a canvas shows now.
export async function canvasPixels(page, selector) {
  const data = await page.$eval(selector, (c) => {
    const bytes = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    return { width: c.width, height: c.height, base64: btoa(s) };
  });
  return { width: data.width, height: data.height, pixels: Buffer.from(data.base64, 'base64') };
}

// Waits until a canvas shows something else than `before` (or than the
// plain background when `before` is a colour), and returns its pixels.
export async function waitForPicture(page, selector, differsFrom) {
  const start = Date.now();
  for (;;) {
    const now = await canvasPixels(page, selector);
    if (now.width > 0 && differs(now, differsFrom)) return now;
    if (Date.now() - start > TIMEOUT_MS) {
      throw new Error(`${selector} did not change within ${TIMEOUT_MS} ms\n${page.problems.join('\n')}`);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
}

// Against a colour: a frame is drawn (some pixels are that background) and
// shows something on it (some are not); against a picture: any change.
function differs(picture, reference) {
  if (Array.isArray(reference)) {
    const off = countOff(picture, reference);
    return off > 0 && off < picture.width * picture.height;
  }
  return !picture.pixels.equals(reference.pixels);
}

// Pixels whose colour is not `rgb`.
export function countOff(picture, [r, g, b]) {
  let n = 0;
  const p = picture.pixels;
  for (let i = 0; i < p.length; i += 4) if (p[i] !== r || p[i + 1] !== g || p[i + 2] !== b) n++;
  return n;
}

// Waits until the page has drawn more pictures than `count`.
export async function waitForFrames(page, count) {
  await page.waitForFunction((n) => window.studio.framesShown > n, {}, count);
}

// Waits until every request of the page is answered and the picture of
// its latest settings is on screen; resolves to that picture.
export async function waitForIdle(page, selector = '#view-b') {
  await page.waitForFunction(() => window.studio.idle());
  return canvasPixels(page, selector);
}

// Waits until the page's transport is paused and shows exactly `age`.
export async function waitForAge(page, age) {
  await page.waitForFunction((a) => document.getElementById('stat-age').textContent === String(a) &&
    document.getElementById('play').getAttribute('aria-pressed') === 'false', {}, age);
}

export function readPng(file) {
  const png = PNG.sync.read(fs.readFileSync(file));
  return { width: png.width, height: png.height, pixels: png.data };
}

export function writePng(file, picture) {
  const png = new PNG({ width: picture.width, height: picture.height });
  picture.pixels.copy(png.data);
  fs.writeFileSync(file, PNG.sync.write(png));
}

// How two pictures of one size differ: pixels off and the largest channel step.
export function compare(a, b) {
  if (a.width !== b.width || a.height !== b.height) {
    return { sizes: `${a.width}x${a.height} against ${b.width}x${b.height}`, off: Infinity, maxStep: Infinity };
  }
  let off = 0, maxStep = 0;
  for (let i = 0; i < a.pixels.length; i += 4) {
    let pixelOff = false;
    for (let c = 0; c < 4; c++) {
      const d = Math.abs(a.pixels[i + c] - b.pixels[i + c]);
      if (d) pixelOff = true;
      maxStep = Math.max(maxStep, d);
    }
    if (pixelOff) off++;
  }
  return { off, maxStep };
}

export function runPreview(args) {
  return execFileSync(previewProgram, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

// The server's API, as a second client beside the page.
export async function api(url, method, route, body) {
  const response = await fetch(new URL(route, url), {
    method,
    headers: method === 'GET' ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  if (!response.ok) throw new Error(`${method} ${route}: ${response.status} ${text}`);
  return text ? JSON.parse(text) : {};
}

// The pids of a process's children (the server's workers).
export function childPids(pid) {
  const out = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) out.push(Number(entry));
    } catch { /* gone meanwhile */ }
  }
  return out;
}
