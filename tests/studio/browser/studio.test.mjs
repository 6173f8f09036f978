// explode-studio's page in headless Chromium against the real server and
// plug-in: driven as a person drives it (clicks, keys, typed values) and
// checked by what it shows, against the pictures and files the command-line
// preview and the plug-in's own Save make.
import { describe, test, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { PNG } from 'pngjs';
import {
  TIMEOUT_MS, makeWorkspace, startServer, launchBrowser, openStudio, canvasPixels, waitForPicture,
  waitForAge, waitForFrames, waitForIdle, countOff, readPng, compare, runPreview, api, childPids,
  studioPath, windowsProgram, SAVED_LINE_END,
} from './harness.mjs';

const BACKGROUND = [0x14, 0x14, 0x18];
const sizeRow = '.param[data-name="size"]';

// Types a value into a field as a person does: select it all, type, Enter.
async function typeInto(page, selector, text) {
  await page.click(selector, { clickCount: 3 });
  await page.keyboard.type(text);
  await page.keyboard.press('Enter');
}

// Types an age into the transport and waits for the frame it shows, the
// one that age falls in; resolves to that frame's age.
async function pauseAt(page, age) {
  const { frameMs } = await state(page);
  const shown = Math.floor(age / frameMs) * frameMs;
  await typeInto(page, '#age', String(age));
  await waitForAge(page, shown);
  return shown;
}

// A page whose edits keep the age shown rather than replaying from 0.
async function openPaused(open, age, query) {
  const page = await open(query);
  await page.click('#replay');
  await pauseAt(page, age);
  return page;
}

const state = (page) => page.evaluate(() => window.studio.state);
const paramText = async (page, name) => (await state(page)).params.find((p) => p.name === name).text;

describe('explode-studio in Chromium', { timeout: 10 * TIMEOUT_MS }, () => {
  let workspace, server, browser;
  // Each test's pages are closed after it, so that none plays on behind
  // the next test and their sessions go.
  let pages = [];
  const open = async (query) => {
    const page = await openStudio(browser, server.url, query);
    pages.push(page);
    return page;
  };
  afterEach(async () => {
    await Promise.all(pages.map((p) => p.close()));
    pages = [];
  });

  before(async () => {
    workspace = makeWorkspace();
    server = await startServer(workspace, ['fireball.txt']);
    browser = await launchBrowser();
  });

  after(async () => {
    await browser?.close();
    await server?.stop();
    if (workspace) fs.rmSync(workspace, { recursive: true, force: true });
  });

  test('the page loads, shows the effect and fits 1280×800 with every control named', async () => {
    const page = await open();
    const picture = await waitForPicture(page, '#view-b', BACKGROUND);
    assert.ok(countOff(picture, BACKGROUND) > 50, 'the explosion covers more than a few pixels');

    const layout = await page.evaluate(() => ({
      scroll: document.documentElement.scrollWidth - document.documentElement.clientWidth,
      rows: document.querySelectorAll('.param').length,
      // Every control a person can reach has a name a screen reader reads.
      unnamed: [...document.querySelectorAll('input, select, button')]
        .filter((e) => e.type !== 'hidden' && !e.closest('[hidden]'))
        .filter((e) => !(e.labels?.length || e.getAttribute('aria-label') || e.textContent.trim() || e.title))
        .map((e) => e.id || e.outerHTML.slice(0, 60)),
    }));
    assert.equal(layout.scroll, 0, 'no horizontal scrolling');
    assert.equal(layout.rows, (await state(page)).params.length, 'one row per parameter');
    assert.deepEqual(layout.unnamed, []);

    // The exports are downloads of the files explode-preview writes.
    const exports = await page.$$eval('[data-export]', (links) => Promise.all(
      links.filter((a) => ['sheet', 'gif', 'trace'].includes(a.dataset.export)).map(async (a) => {
        const r = await fetch(a.href);
        const head = new Uint8Array(await r.arrayBuffer()).slice(0, 4);
        return [a.dataset.export, r.status, String.fromCharCode(...head)];
      })));
    assert.deepEqual(exports.map(([kind, status, head]) => [kind, status, kind === 'trace' ? head.length : head]),
      [['sheet', 200, '\x89PNG'], ['gif', 200, 'GIF8'], ['trace', 200, 4]]);

    // The filter finds a parameter by name and hides the others.
    await page.type('#filter', 'fade');
    const shown = await page.$$eval('.param:not([hidden])', (rows) => rows.map((r) => r.dataset.name));
    assert.deepEqual(shown.sort(), ['fade_alpha', 'fade_time']);
  });

  test('moving the size control changes the picture, and undo brings it back', async () => {
    const page = await openPaused(open, 300);
    // Pictures once settled: every request answered, the latest on screen.
    const before = await waitForIdle(page);
    assert.ok(countOff(before, BACKGROUND) > 0);

    // The slider moved with the keyboard to its far end, as a person can.
    await page.focus(`${sizeRow} input[type="range"]`);
    await page.keyboard.press('End');
    const bigger = await waitForPicture(page, '#view-b', before).then(() => waitForIdle(page));
    assert.ok(countOff(bigger, BACKGROUND) > countOff(before, BACKGROUND), 'a larger size covers more pixels');
    const max = await page.$eval(`${sizeRow} input[type="range"]`, (s) => Number(s.max));
    assert.equal(Number(await paramText(page, 'size')), max, 'the module holds the slider\'s value');
    assert.equal(await page.$eval('#unsaved', (e) => e.hidden), false, 'the unsaved mark is on');

    // Ctrl+Z in a field right after its value was taken undoes the value, not the field's text.
    await typeInto(page, `${sizeRow} input.value`, '3');
    await page.waitForFunction(() => window.studio.state.params.find((p) => p.name === 'size').text === '3.00000');
    await page.keyboard.down('Control');
    await page.keyboard.press('z');
    await page.keyboard.up('Control');
    await page.waitForFunction((m) => window.studio.state.params.find((p) => p.name === 'size').text === m, {}, String(max.toFixed(5)));
    assert.equal(await page.$eval(`${sizeRow} input.value`, (i) => i.value), max.toFixed(5), 'the field shows the module\'s value');

    // Ctrl+Z outside a text field undoes the whole gesture, Ctrl+Shift+Z redoes it.
    await page.focus('#play');
    await page.keyboard.down('Control');
    await page.keyboard.press('z');
    await page.keyboard.up('Control');
    await page.waitForFunction(() => window.studio.state.params.find((p) => p.name === 'size').text === '2.20000');
    assert.ok((await waitForPicture(page, '#view-b', bigger)).pixels.equals(before.pixels), 'undo shows the old picture');
    await page.keyboard.down('Control');
    await page.keyboard.down('Shift');
    await page.keyboard.press('z');
    await page.keyboard.up('Shift');
    await page.keyboard.up('Control');
    assert.ok((await waitForPicture(page, '#view-b', before)).pixels.equals(bigger.pixels), 'redo shows the new one');
  });

  test('each kind of control writes the parameter\'s text form', async () => {
    const page = await open();
    const row = (name) => `.param[data-name="${name}"]`;
    const cases = [
      { name: 'duration', act: () => typeInto(page, `${row('duration')} input.value`, '900'), text: '900' },
      { name: 'grow_from', act: () => typeInto(page, `${row('grow_from')} input.value`, '.5'), text: '0.50000' },
      { name: 'color', act: () => typeInto(page, `${row('color')} input.value`, '128 255 0 0'), text: '128 255 0 0' },
      {
        name: 'color',
        act: async () => { await page.focus(`${row('color')} input[type="range"]`); await page.keyboard.press('End'); },
        text: '255 255 0 0',
      },
      { name: 'sprite', act: () => page.click(`${row('sprite')} input[role="switch"]`), text: '0' },
      { name: 'shader', act: () => typeInto(page, `${row('shader')} input.text`, 'smoke'), text: 'smoke' },
    ];
    for (const { name, act, text } of cases) {
      await act();
      await page.waitForFunction((n, t) => window.studio.state.params.find((p) => p.name === n).text === t, {}, name, text);
    }
    // The colour's picker and alpha show the text's bytes.
    assert.deepEqual(await page.$$eval(`${row('color')} input`, (inputs) => inputs.map((i) => i.value)),
      ['#ff0000', '255', '255 255 0 0']);
    // The text field offers the renderer's names.
    const offered = await page.$eval(`${row('shader')} input.text`, (i) => [...i.list.options].map((o) => o.value));
    assert.ok(offered.includes('fireball') && offered.includes('smoke'), offered.join());
  });

  test('every number control, by every gesture, writes a value the module takes', async () => {
    const page = await open();
    const row = (name) => `.param[data-name="${name}"]`;
    const slider = (name) => `${row(name)} input[type="range"]`;
    const key = (name, k) => async () => { await page.focus(slider(name)); await page.keyboard.press(k); };
    const gestures = {
      'a click on the track': (name) => page.click(slider(name)),
      '→': (name) => key(name, 'ArrowRight')(),
      '←': (name) => key(name, 'ArrowLeft')(),
      'Page Up': (name) => key(name, 'PageUp')(),
      End: (name) => key(name, 'End')(),
      'Page Down': (name) => key(name, 'PageDown')(),
      typing: (name, integer) => typeInto(page, `${row(name)} input.value`, integer ? '37' : '1.25'),
      pasting: async (name, integer) => {
        await page.click(`${row(name)} input.value`, { clickCount: 3 });
        await page.evaluate((t) => document.execCommand('insertText', false, t), integer ? '41' : '0.75');
        await page.keyboard.press('Enter');
      },
    };
    const params = [['duration', true], ['fade_time', true], ['rotate', true], ['size', false], ['grow_from', false]];
    for (const [name, integer] of params) {
      for (const [gesture, act] of Object.entries(gestures)) {
        await act(name, integer);
        await page.waitForFunction(() => window.studio.idle());
        const held = await page.evaluate(async (n) => {
          const answer = await fetch(`/api/sessions/${window.studio.state.id}`);
          return (await answer.json()).params.find((p) => p.name === n).text;
        }, name);
        const shown = await page.$eval(`${row(name)} input.value`, (i) => i.value);
        const where = `${name}, ${gesture}`;
        assert.equal(shown, held, `${where}: the field shows what the module holds`);
        assert.equal(integer, /^-?\d+$/.test(held), `${where}: '${held}' is of the parameter's type`);
        assert.equal(await page.$eval(`${row(name)} .problem`, (e) => e.textContent), '', where);
        assert.equal(await page.$eval('#error', (e) => e.hidden), true, `${where}: no error`);
      }
    }
    // A model's size has a model's range: a nudge moves it by its own step.
    await typeInto(page, `${row('model')} input.text`, 'shockwave');
    await page.waitForFunction(() => window.studio.state.params.find((p) => p.name === 'model').text === 'shockwave');
    await typeInto(page, `${row('size')} input.value`, '120');
    await page.waitForFunction(() => window.studio.idle());
    assert.ok(await page.$eval(slider('size'), (s) => Number(s.max) >= 140), 'the slider holds the example models');
    await key('size', 'ArrowRight')();
    await page.waitForFunction(() => window.studio.idle());
    assert.equal(Number(await paramText(page, 'size')), 120.1);
    await page.click(`${row('model')} input.text`, { clickCount: 3 });
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.studio.state.params.find((p) => p.name === 'model').text === '');
    // rotate's slider steps by its own whole steps, not a thousandth of its range.
    assert.equal(await page.$eval(slider('rotate'), (s) => s.step), '1');
    // A value beyond the track's end widens it rather than pinning the slider there.
    await typeInto(page, `${row('size')} input.value`, '120');
    await page.waitForFunction(() => window.studio.idle());
    const [value, max] = await page.$eval(slider('size'), (s) => [s.valueAsNumber, Number(s.max)]);
    assert.ok(value === 120 && max >= 120, `${value} on a track to ${max}`);
    assert.equal(await page.$eval(`${row('sprite')} .type`, (e) => e.textContent), 'flag');
    // A field selected whole to be typed over stays selected when an answer
    // rewrites it meanwhile (here a curve's handle writing the same value).
    const field = `${row('grow_from')} input.value`;
    await page.click(field, { clickCount: 3 });
    await page.evaluate(() => window.studio.curvesPanel.edit('grow_from', '0.4', true));
    await page.waitForFunction(() => window.studio.idle());
    await page.keyboard.type('0.55');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => window.studio.idle());
    assert.equal(Number(await paramText(page, 'grow_from')), 0.55, 'the typed value, not one appended to the answer');
  });

  test('the export menu takes the flipbook\'s cell and frames, and closes once used', async () => {
    const page = await open();
    await page.click('details.exports summary');
    await page.select('#flipbook-cell', '32');
    await typeInto(page, '#flipbook-frames', '4');
    const json = await page.$eval('[data-export="flipbook.json"]', async (a) => (await fetch(a.href)).json());
    assert.deepEqual([json.frames, json.cell], [4, 32]);
    // A click elsewhere closes it, and so does a download chosen.
    await page.click('#filter');
    assert.equal(await page.$eval('details.exports', (d) => d.open), false);
    await page.click('details.exports summary');
    await page.$eval('[data-export="trace"]', (a) => a.addEventListener('click', (e) => e.preventDefault()));
    await page.click('[data-export="trace"]');
    assert.equal(await page.$eval('details.exports', (d) => d.open), false);
  });

  test('the preview\'s warnings beside the view follow the values', async () => {
    const page = await open();
    const warnings = () => page.$$eval('#warnings li', (items) => items.map((li) => li.textContent));
    assert.deepEqual(await warnings(), []);
    await typeInto(page, '.param[data-name="size_var"] input.value', '150');
    await page.waitForSelector('#warnings li');
    assert.match((await warnings()).join('\n'), /size_var/);
    await typeInto(page, '.param[data-name="size_var"] input.value', '10');
    await page.waitForFunction(() => document.querySelectorAll('#warnings li').length === 0);
  });

  // A page paused at 200 ms with no replay (the age's line on the curves
  // stays put) and its curves drawn; null, the test skipped, where the
  // server sends none.
  const openWithCurves = async (t) => {
    const page = await openPaused(open, 200);
    if ((await state(page)).curvesVersion === undefined) {
      t.skip('this server sends no curves');
      return null;
    }
    await page.waitForFunction(() => window.studio.idle());
    return page;
  };

  test('the curves beside the view follow the values', async (t) => {
    const page = await openWithCurves(t);
    if (!page) return;
    const before = await canvasPixels(page, '#curves');
    await typeInto(page, '.param[data-name="grow"] input.value', '200');
    await page.waitForFunction(() => window.studio.state.params.find((p) => p.name === 'grow').text === '200');
    await waitForPicture(page, '#curves', before);
  });

  test('a slider dragged by the mouse keeps one write in flight and ends on its last value', async () => {
    const page = await openPaused(open, 300);
    // Counted in the page, from each write's fetch to its answer.
    await page.evaluate(() => {
      const counts = (window.writeCounts = { inFlight: 0, most: 0, writes: 0 });
      const fetch0 = window.fetch;
      window.fetch = (url, init) => {
        if (!String(url).endsWith('/param')) return fetch0(url, init);
        counts.writes++;
        counts.most = Math.max(counts.most, ++counts.inFlight);
        return fetch0(url, init).finally(() => counts.inFlight--);
      };
    });

    const slider = await page.$(`${sizeRow} input[type="range"]`);
    await slider.scrollIntoView();
    const box = await slider.boundingBox();
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + 4, y);
    await page.mouse.down();
    for (let i = 1; i <= 40; i++) await page.mouse.move(box.x + 4 + (i * (box.width - 8)) / 40 * 0.6, y);
    await page.mouse.up();
    const last = await page.$eval(`${sizeRow} input.value`, (e) => e.value);
    assert.notEqual(last, '2.20000', 'the drag moved the slider');
    await page.waitForFunction((v) => window.studio.state.params.find((p) => p.name === 'size').text === v, {}, last);
    const { most, writes } = await page.evaluate(() => window.writeCounts);
    assert.equal(most, 1, 'never two writes at once');
    assert.ok(writes >= 1 && writes <= 41, `${writes} writes for 41 positions`);
    // The whole drag is one step of the history: one undo takes it all
    // back and leaves nothing to undo, one redo brings its last value.
    await page.click('#undo');
    await page.waitForFunction(() => window.studio.state.params.find((p) => p.name === 'size').text === '2.20000');
    assert.equal(await page.$eval('#undo', (b) => b.disabled), true, 'the drag was one step');
    await page.click('#redo');
    await page.waitForFunction((v) => window.studio.state.params.find((p) => p.name === 'size').text === v, {}, last);
    assert.equal(await page.$eval(`${sizeRow} input.value`, (e) => e.value), last);
  });

  test('playback loops the effect, and with loop off holds its last frame', async () => {
    const page = await open();
    const { runEndMs, frameMs } = await state(page);
    const shownAge = () => Number(document.getElementById('stat-age').textContent);
    // Past the last frame, then back near the start: a loop.
    await page.waitForFunction(`(${shownAge})() + ${frameMs} > ${runEndMs}`);
    await page.waitForFunction(`(${shownAge})() < ${runEndMs / 2}`);
    assert.equal(await page.$eval('#play', (b) => b.getAttribute('aria-pressed')), 'true', 'still playing');

    await page.click('#loop');
    await page.waitForSelector('#play[aria-pressed="false"]');
    const held = await page.evaluate(shownAge);
    assert.ok(held + frameMs > runEndMs, `held at ${held} ms, the run ends at ${runEndMs} ms`);
  });

  test('the keyboard drives the transport, and never takes a key from a field or slider', async () => {
    const page = await open();
    const { runEndMs, frameMs } = await state(page);
    const lastFrame = Math.floor(runEndMs / frameMs) * frameMs;
    const press = async (key) => {
      await page.evaluate(() => document.activeElement?.blur());
      await page.keyboard.press(key);
    };
    await press('Space');
    await page.waitForSelector('#play[aria-pressed="false"]');
    await page.click('#replay');  // an edit keeps the age shown
    for (const [key, age] of [['End', lastFrame], ['Home', 0], ['ArrowRight', frameMs], ['ArrowRight', 2 * frameMs],
      ['ArrowLeft', frameMs]]) {
      await press(key);
      await waitForAge(page, age);
    }
    // A focused text field keeps its arrows, and a slider its own.
    await page.click('#age');
    await page.keyboard.press('ArrowLeft');
    await page.focus(`${sizeRow} input[type="range"]`);
    await page.keyboard.press('Home');
    await page.waitForFunction(() => window.studio.idle());
    assert.equal(Number(await paramText(page, 'size')), 0, 'Home moved the slider');
    assert.equal(await page.$eval('#stat-age', (e) => e.textContent), String(frameMs), 'the transport stayed');
    // Ctrl+Z undoes the slider's step, Ctrl+Y redoes it.
    await page.evaluate(() => document.activeElement?.blur());
    await page.keyboard.down('Control');
    await page.keyboard.press('z');
    await page.waitForFunction(() => window.studio.state.params.find((p) => p.name === 'size').text !== '0.00000');
    await page.keyboard.press('y');
    await page.keyboard.up('Control');
    await page.waitForFunction(() => window.studio.state.params.find((p) => p.name === 'size').text === '0.00000');
    await press('Space');
    await page.waitForSelector('#play[aria-pressed="true"]');
  });

  test('a drag orbits the camera, the wheel zooms, and reset brings the first view back', async () => {
    const page = await openPaused(open, 200);
    const first = await waitForIdle(page);
    const box = await (await page.$('#view-b')).boundingBox();
    const [cx, cy] = [box.x + box.width / 2, box.y + box.height / 2];

    await page.mouse.move(cx, cy);
    await page.mouse.down();
    await page.mouse.move(cx + 60, cy + 40, { steps: 6 });
    await page.mouse.up();
    const orbited = await waitForIdle(page);
    assert.ok(!orbited.pixels.equals(first.pixels), 'the picture turned');
    const camera = (await state(page)).view.camera;
    assert.notDeepEqual(camera.position, [0, 30, 140], 'the camera moved');
    assert.deepEqual(camera.target, [0, 5, 0], 'around its target');

    await page.mouse.wheel({ deltaY: -400 });
    const zoomed = await waitForPicture(page, '#view-b', orbited).then(() => waitForIdle(page));
    assert.ok(countOff(zoomed, BACKGROUND) > countOff(orbited, BACKGROUND), 'closer, the explosion covers more');

    await page.click('#camera-reset');
    await waitForPicture(page, '#view-b', zoomed);
    assert.ok((await waitForIdle(page)).pixels.equals(first.pixels), 'the first picture again');
    // How the effect is looked at is not an edit of it: nothing to undo.
    assert.equal(await page.$eval('#undo', (b) => b.disabled), true);
  });

  test('the view\'s settings reach the picture: size, background, grid, events, schedule', async () => {
    const page = await openPaused(open, 200);
    await page.select('#resolution', '256x256');
    await page.waitForFunction(() => document.getElementById('view-b').width === 256 && window.studio.idle());

    // The picker set as the browser's colour dialog sets it.
    await page.$eval('#background', (i) => { i.value = '#2050a0'; i.dispatchEvent(new Event('input', { bubbles: true })); });
    await page.waitForFunction(() => window.studio.state.view.background.toUpperCase().endsWith('2050A0') && window.studio.idle());
    const blue = await canvasPixels(page, '#view-b');
    assert.deepEqual([...blue.pixels.subarray(0, 3)], [0x20, 0x50, 0xa0], 'a corner shows the new background');

    await page.click('#grid');
    await page.waitForFunction(() => window.studio.state.view.grid === true);
    const grid = await waitForIdle(page);
    assert.ok(!grid.pixels.equals(blue.pixels), 'the grid is drawn');

    await typeInto(page, '#events', '3');
    await page.waitForFunction(() => window.studio.state.view.events.count === 3 && window.studio.idle());
    assert.equal(await page.$eval('#stat-entities', (e) => e.textContent), '3');

    // Typed as explode-preview --schedule takes it; the caps are the server's.
    await typeInto(page, '#schedule', '0, 100,200');
    await page.waitForFunction(() => window.studio.state.view.events.schedule.join() === '0,100,200' && window.studio.idle());
    const limits = await page.evaluate(async () => (await (await fetch('/api/info')).json()).limits);
    assert.equal(await page.$eval('#events', (i) => Number(i.max)), limits.maxEvents);
    assert.equal(await page.$eval('#fps', (i) => Number(i.max)), limits.maxFps);

    // The count follows a schedule typed alone, and cuts it when changed alone.
    await typeInto(page, '#schedule', '0,50,100,150');
    await page.waitForFunction(() => window.studio.state.view.events.count === 4 && window.studio.idle());
    assert.equal(await page.$eval('#events', (i) => i.value), '4');
    await typeInto(page, '#events', '2');
    await page.waitForFunction(() => window.studio.state.view.events.schedule.join() === '0,50' && window.studio.idle());
    assert.equal(await page.$eval('#schedule', (i) => i.value), '0,50');
    assert.equal(await page.$eval('#error', (e) => e.hidden), true);

    // Spacing and the scatter box, the box typed as explode-preview --box takes it.
    const spaced = await waitForIdle(page);
    await typeInto(page, '#spacing', '30');
    await page.waitForFunction(() => window.studio.state.view.events.spacing === 30 && window.studio.idle());
    assert.ok(!(await canvasPixels(page, '#view-b')).pixels.equals(spaced.pixels), 'closer events');
    await page.select('#layout', 'scatter');
    await typeInto(page, '#box', '10,20,30');
    await page.waitForFunction(() => window.studio.state.view.events.box.join() === '10,20,30' && window.studio.idle());
    assert.equal(await page.$eval('#error', (e) => e.hidden), true);
  });

  test('the view fills the space the panels leave, at any aspect, and the frame follows it', async () => {
    const page = await open();
    await page.waitForFunction(() => window.studio.idle());
    const { minSide, maxSide } = await page.evaluate(async () => (await (await fetch('/api/info')).json()).limits);
    // The frame's size as the server holds it, the canvas's, the size it is
    // shown at, and the space the view has (less the canvas's border).
    const shown = () => page.evaluate(() => {
      const c = document.getElementById('view-b');
      const { width, height } = window.studio.state.view;
      return {
        frame: [width, height], canvas: [c.width, c.height],
        css: [parseFloat(c.style.width), parseFloat(c.style.height)],
        box: [c.parentElement.clientWidth - 2, c.parentElement.clientHeight - 2],
      };
    });
    const first = await shown();
    assert.deepEqual(first.frame, first.box, 'the frame is the view\'s whole space');
    assert.deepEqual(first.canvas, first.frame);
    assert.deepEqual(first.css, first.frame, 'a frame pixel a CSS pixel');
    assert.ok(first.frame[0] > 480 && first.frame[1] > 480, `larger than before: ${first.frame}`);

    // A window dragged wider asks for few frames of the sizes it passes.
    await page.evaluate(() => {
      const counts = (window.viewWrites = { writes: 0 });
      const fetch0 = window.fetch;
      window.fetch = (url, init) => {
        if (String(url).endsWith('/view')) counts.writes++;
        return fetch0(url, init);
      };
    });
    for (let i = 1; i <= 12; i++) await page.setViewport({ width: 1280 + i * 30, height: 800 + i * 10 });
    await page.waitForFunction((w) => window.studio.state.view.width > w && window.studio.idle(), {}, first.frame[0]);
    const wider = await shown();
    assert.deepEqual(wider.frame, wider.box);
    assert.ok(wider.frame[0] >= first.frame[0] + 200 && wider.frame[1] > first.frame[1], `${wider.frame} after ${first.frame}`);
    const { writes } = await page.evaluate(() => window.viewWrites);
    assert.ok(writes >= 1 && writes <= 3, `${writes} view changes for 12 window sizes`);

    // The presets keep their aspect in that space; a size of its own is kept.
    const frameOf = async (mode) => {
      await page.select('#resolution', mode);
      await page.waitForFunction(() => window.studio.idle());
      return (await shown()).frame;
    };
    const [w, h] = await frameOf('16:9');
    assert.ok(Math.abs(w / h - 16 / 9) < 0.01 && (w === wider.box[0] || h === wider.box[1]), `16:9 gives ${w}x${h}`);
    const [sw, sh] = await frameOf('1:1');
    assert.ok(sw === sh && sw === Math.min(...wider.box), `square gives ${sw}x${sh}`);
    await page.select('#resolution', 'custom');
    await typeInto(page, '#frame-custom', `${maxSide + 1}x300`);
    assert.equal(await page.$eval('#frame-custom', (i) => i.classList.contains('bad')), true, 'past the limit');
    await typeInto(page, '#frame-custom', '300x200');
    await page.waitForFunction(() => window.studio.state.view.width === 300 && window.studio.idle());
    assert.deepEqual((await shown()).canvas, [300, 200]);
    assert.equal(await page.$eval('#resolution', (s) => s.value), '300x200');

    // Back to following the window, in a window larger than the largest
    // frame: the frame stays within it, its aspect that of the space.
    await page.click('#play');
    await page.waitForSelector('#play[aria-pressed="false"]');
    await page.select('#resolution', 'fit');
    await page.setViewport({ width: Math.ceil(maxSide * 1.6), height: Math.ceil(maxSide * 0.8) });
    await page.waitForFunction((m) => window.studio.state.view.width === m && window.studio.idle(), { timeout: 4 * TIMEOUT_MS }, maxSide);
    const huge = await shown();
    assert.ok(huge.box[0] > maxSide, 'the space is wider than the largest side');
    assert.ok(Math.abs(huge.frame[1] - (huge.box[1] * maxSide) / huge.box[0]) <= 1, `${huge.frame} in ${huge.box}`);
    assert.ok(huge.frame[1] >= minSide);
    assert.deepEqual(huge.css, [huge.box[0], Math.floor(huge.frame[1] * (huge.box[0] / maxSide))], 'shown across the space');
  });

  test('full screen gives the view the whole screen and gives it back', async () => {
    const page = await open();
    await page.waitForFunction(() => window.studio.idle());
    const before = (await state(page)).view;
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement?.classList.contains('viewer'));
    assert.equal(await page.$eval('#fullscreen', (b) => b.getAttribute('aria-pressed')), 'true');
    await page.waitForFunction((w, h) => window.studio.state.view.width > w && window.studio.state.view.height > h &&
      window.studio.idle(), {}, before.width, before.height);
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement === null);
    assert.equal(await page.$eval('#fullscreen', (b) => b.getAttribute('aria-pressed')), 'false');
    await page.waitForFunction((w, h) => window.studio.state.view.width === w && window.studio.state.view.height === h &&
      window.studio.idle(), {}, before.width, before.height);
  });

  test('the curves\' handles, dragged or moved by key, write their parameters with one undo step each', async (t) => {
    const page = await openWithCurves(t);
    if (!page) return;
    const original = Object.fromEntries((await state(page)).params.map((p) => [p.name, p.text]));
    const handle = (param) => `.curves .handle[data-param="${param}"]`;
    // The value the page's own plot gives a handle's parameter at a point of the screen.
    const valueAt = (param, key, x, y) => page.evaluate(async (param, key, x, y) => {
      const { handleParams, handleValue } = await import('/web/curveplot.js');
      const { numberText } = await import('/web/formats.js');
      const c = document.getElementById('curves');
      const r = c.getBoundingClientRect();
      const { scale, k } = window.studio.curvesPanel.layout;
      const p = handleParams(window.studio.state.params);
      const value = handleValue(key, { t: scale.t(x - r.left - c.clientLeft), y: scale.v(y - r.top - c.clientTop) }, p, k);
      return numberText(value, p[param].integer);
    }, param, key, x, y);

    // At 200 ms the growth shows in the picture; the fades and the end lie later.
    const cases = [['grow', 60, 0, true], ['fade_time', -40, 0], ['duration', 50, 0], ['grow_from', 0, -30, true],
      ['grow_opacity', 45, 0]];
    for (const [param, dx, dy, shows] of cases) {
      const view = await canvasPixels(page, '#view-b');
      const curves = await canvasPixels(page, '#curves');
      const node = await page.$(handle(param));
      await node.scrollIntoView();
      const box = await node.boundingBox();
      const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
      const key = await page.$eval(handle(param), (h) => h.dataset.key);
      const expected = await valueAt(param, key, x + dx, y + dy);
      assert.notEqual(expected, original[param], `${param}: the drag moves it`);
      await page.mouse.move(x, y);
      await page.mouse.down();
      for (let i = 1; i <= 10; i++) await page.mouse.move(x + (dx * i) / 10, y + (dy * i) / 10);
      // The handle follows the pointer while it is down.
      assert.equal(await page.$eval(handle(param), (h) => h.getAttribute('aria-valuenow')), expected);
      await page.mouse.up();
      await page.waitForFunction((n, v) => window.studio.state.params.find((p) => p.name === n).text === v && window.studio.idle(),
        {}, param, expected);
      assert.equal(await page.$eval(`.param[data-name="${param}"] input.value`, (i) => i.value), expected, `${param}'s row shows it`);
      await waitForPicture(page, '#curves', curves);
      if (shows) {
        assert.ok(!(await canvasPixels(page, '#view-b')).pixels.equals(view.pixels), `${param}: the view follows`);
      }
    }

    // A focused handle moves by 10 ms a key; the transport keeps its arrows to itself.
    const age = await page.$eval('#stat-age', (e) => e.textContent);
    const fade = Number(await paramText(page, 'fade_time'));
    await page.focus(handle('fade_time'));
    await page.keyboard.press('ArrowLeft');
    await page.waitForFunction((v) => window.studio.state.params.find((p) => p.name === 'fade_time').text === v && window.studio.idle(),
      {}, String(fade + 10));
    assert.equal(await page.$eval('#stat-age', (e) => e.textContent), age, 'the transport stayed');

    // One undo a gesture: six undos bring every value back, and nothing is left to undo.
    for (let i = 0; i < cases.length + 1; i++) await page.click('#undo');
    await page.waitForFunction(() => window.studio.idle());
    for (const [param] of cases) assert.equal(await paramText(page, param), original[param], `${param} undone`);
    assert.equal(await page.$eval('#undo', (b) => b.disabled), true);
  });

  test('a background image of the workspace is chosen, shown behind the effect and cleared', async () => {
    const sky = new PNG({ width: 8, height: 6 });
    for (let i = 0; i < sky.data.length; i += 4) sky.data.set([200, 40, 90, 255], i);
    fs.writeFileSync(path.join(workspace, 'sky.png'), PNG.sync.write(sky));
    const page = await openPaused(open, 200);
    const before = await waitForIdle(page);
    assert.ok(await page.$eval('#background-image-clear', (b) => b.disabled), 'nothing to clear yet');

    await page.select('#background-image', 'sky.png');
    await page.waitForFunction(() => window.studio.state.view.backgroundImage === 'sky.png' && window.studio.idle());
    const shown = await canvasPixels(page, '#view-b');
    assert.ok(!shown.pixels.equals(before.pixels), 'the picture changed');
    assert.deepEqual([...shown.pixels.subarray(0, 3)], [200, 40, 90], 'a corner shows the image');
    assert.ok(countOff(shown, [200, 40, 90]) > 0, 'the effect is drawn over it');

    // Changed on disk while paused, the image is drawn again; one that no
    // longer decodes keeps the picture and is reported beside the view.
    for (let i = 0; i < sky.data.length; i += 4) sky.data.set([30, 160, 60, 255], i);
    fs.writeFileSync(path.join(workspace, 'sky.png'), PNG.sync.write(sky));
    assert.deepEqual([...(await waitForPicture(page, '#view-b', shown)).pixels.subarray(0, 3)], [30, 160, 60]);
    fs.writeFileSync(path.join(workspace, 'sky.png'), 'not a picture');
    await page.waitForFunction(() => [...document.querySelectorAll('#warnings li')].some((li) => li.textContent.startsWith('sky.png: ')));
    assert.deepEqual([...(await canvasPixels(page, '#view-b')).pixels.subarray(0, 3)], [30, 160, 60]);

    await page.click('#background-image-clear');
    await page.waitForFunction(() => document.querySelectorAll('#warnings li').length === 0);
    await page.waitForFunction(() => window.studio.state.view.backgroundImage === null && window.studio.idle());
    assert.deepEqual([...(await canvasPixels(page, '#view-b')).pixels.subarray(0, 3)], BACKGROUND, 'the colour again');
    assert.equal(await page.$eval('#background-image', (s) => s.value), '');
  });

  test('any age scrubbed to shows the pixels explode-preview draws for it', async () => {
    const page = await open();
    // The view's size as the window gives it, once asked for.
    await page.waitForFunction(() => window.studio.idle());
    const { frameMs, view } = await state(page);
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'studio-frames-'));
    const args = [path.join(workspace, 'fireball.txt'), '-r', `${view.width}x${view.height}`, '--fps', String(view.fps),
      '--background', view.background, '--camera', view.camera.position.join(','),
      '--target', view.camera.target.join(','), '--fov', String(view.camera.fov)];
    // One frame of an age with --at where the preview has it (it picks the
    // frame itself); else the run's frame of that age among all of them.
    const withAt = runPreview(['--help']).includes('--at ');
    try {
      runPreview([...args, '--frames', dir, '--no-sheet', '--no-gif']);
      const frames = fs.readdirSync(dir).filter((f) => /^frame-\d+\.png$/.test(f)).sort();
      assert.ok(frames.length > 10);
      const expectedAt = (age, index) => {
        if (!withAt) return readPng(path.join(dir, frames[index]));
        const file = path.join(dir, `at-${age}.png`);
        runPreview([...args, '--at', String(age), '--no-gif', '-o', file]);
        return readPng(file);
      };
      // Ages at the start, in the middle, off a frame's start and at the last frame.
      const last = (frames.length - 1) * frameMs;
      for (const age of [0, 5 * frameMs, 10 * frameMs + frameMs - 1, last]) {
        const index = Math.floor(age / frameMs);
        assert.equal(await pauseAt(page, age), index * frameMs);
        const diff = compare(await canvasPixels(page, '#view-b'), expectedAt(age, index));
        assert.equal(diff.off, 0, `age ${age} ms (frame ${index}): ${diff.off} pixels differ, by up to ${diff.maxStep}`);
      }
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  test('save and save-as write the bytes the plug-in\'s Save writes', async () => {
    const page = await open();
    await typeInto(page, `${sizeRow} input.value`, '3.25');
    await page.waitForFunction(() => window.studio.state.params.find((p) => p.name === 'size').text === '3.25000');

    page.onDialog = (d) => d.accept('saved-by-page.txt');
    await page.click('#save-as');
    await page.waitForFunction(() => document.getElementById('unsaved').hidden);
    assert.equal(await page.$eval('#file-name', (e) => e.textContent), 'saved-by-page.txt');
    const saved = fs.readFileSync(path.join(workspace, 'saved-by-page.txt'), 'utf8');

    // The same settings saved by a session of the server's own, not the page.
    const { id } = await api(server.url, 'POST', '/api/sessions', { effect: 'fireball.txt' });
    await api(server.url, 'POST', `/api/sessions/${id}/param`, { name: 'size', value: '3.25' });
    await api(server.url, 'POST', `/api/sessions/${id}/save`, { path: 'saved-by-api.txt' });
    await api(server.url, 'DELETE', `/api/sessions/${id}`);
    assert.equal(saved, fs.readFileSync(path.join(workspace, 'saved-by-api.txt'), 'utf8'));

    // And what an autosave is: the example's records in their order, the
    // free comment gone, the one changed value, no line break at the end.
    const expected = fs.readFileSync(path.join(workspace, 'fireball.txt'), 'utf8').split('\n')
      .filter((line, i) => line !== '' && !(i > 0 && line.startsWith('//') && !/^\/\/\w+ = $/.test(line)))
      .map((line) => (line.startsWith('size = ') ? 'size = 3.25000' : line))
      .join(SAVED_LINE_END);
    assert.equal(saved, expected);

    // The Open list has the new name; saving as a file that exists asks first.
    assert.ok(await page.$$eval('#workspace-files option', (o) => o.some((x) => x.value === 'saved-by-page.txt')));
    const smoke = fs.readFileSync(path.join(workspace, 'smoke.txt'), 'utf8');
    const asked = [];
    page.onDialog = (d) => {
      asked.push(d.type());
      if (d.type() === 'prompt') d.accept('smoke.txt'); else d.dismiss();
    };
    await page.click('#save-as');
    await page.waitForFunction(() => window.studio.idle());
    await new Promise((r) => setTimeout(r, 300));
    assert.deepEqual(asked, ['prompt', 'confirm']);
    assert.equal(fs.readFileSync(path.join(workspace, 'smoke.txt'), 'utf8'), smoke, 'declined, the file stays');
    assert.equal(await page.$eval('#error', (e) => e.hidden), true, 'a declined replace is no error');
    assert.equal(await page.$eval('#file-name', (e) => e.textContent), 'saved-by-page.txt');
    page.onDialog = (d) => (d.type() === 'prompt' ? d.accept('smoke.txt') : d.accept());
    await page.click('#save-as');
    await page.waitForFunction(() => document.getElementById('file-name').textContent === 'smoke.txt');
    assert.equal(fs.readFileSync(path.join(workspace, 'smoke.txt'), 'utf8'), saved, 'accepted, it is replaced');
    fs.writeFileSync(path.join(workspace, 'smoke.txt'), smoke);
    page.onDialog = (d) => d.accept('saved-by-page.txt');
    await page.click('#save-as');
    await page.waitForFunction(() => document.getElementById('file-name').textContent === 'saved-by-page.txt');

    // Saving over a file with comments of its own says they go, first.
    fs.writeFileSync(path.join(workspace, 'noted.txt'), '// my notes\n\nsize = 2\n');
    await typeInto(page, '#open-path', 'noted.txt');
    await page.waitForFunction(() => document.getElementById('file-name').textContent === 'noted.txt');
    const messages = [];
    page.onDialog = (d) => { messages.push(d.message()); d.dismiss(); };
    await page.click('#save');
    await new Promise((r) => setTimeout(r, 300));
    assert.match(messages.join(), /noted\.txt has 2 comment or blank lines that saving does not keep/);
    assert.equal(fs.readFileSync(path.join(workspace, 'noted.txt'), 'utf8'), '// my notes\n\nsize = 2\n');
    page.onDialog = (d) => d.accept('saved-by-page.txt');
    await page.click('#save-as');
    await page.waitForFunction(() => document.getElementById('file-name').textContent === 'saved-by-page.txt');
    await typeInto(page, `${sizeRow} input.value`, '3.25');
    // Taken before the next is typed: its answer shows the module's text in
    // the field, which would land in the middle of the typing on a slow machine.
    await page.waitForFunction(() => window.studio.state.params.find((p) => p.name === 'size').text === '3.25000' &&
      window.studio.idle());

    // Save writes the open file again, now the saved-as one.
    await typeInto(page, `${sizeRow} input.value`, '1.5');
    await page.waitForFunction(() => !document.getElementById('unsaved').hidden);
    await page.click('#save');
    await page.waitForFunction(() => document.getElementById('unsaved').hidden);
    assert.match(fs.readFileSync(path.join(workspace, 'saved-by-page.txt'), 'utf8'), /^size = 1\.50000$/m);
  });

  test('a missing effect, asked for in the address or by the server, opens the defaults and every control works', async (t) => {
    const checkDefaults = async (page, name) => {
      await page.waitForSelector('#error:not([hidden])');
      const banner = await page.$eval('#error-text', (e) => e.textContent);
      assert.match(banner, new RegExp(`opening ${name}.*defaults`), banner);
      assert.equal(await page.$eval('#file-name', (e) => e.textContent), 'no file: the class\'s defaults');
      await typeInto(page, `${sizeRow} input.value`, '3');
      await page.waitForFunction(() => window.studio.state.params.find((p) => p.name === 'size').text === '3.00000');
      await page.click('#pin');
      await page.waitForSelector('.view[data-side="A"]:not([hidden])');
      assert.deepEqual(page.problems.filter((p) => p.startsWith('page error')), []);
    };
    await checkDefaults(await open('?effect=missing.txt'), 'missing.txt');

    const other = await startServer(workspace, ['gone.txt']);
    t.after(() => other.stop());
    const page = await openStudio(browser, other.url);
    pages.push(page);
    await checkDefaults(page, 'gone.txt');
  });

  test('unsaved edits ask before the page goes, and a reopened page offers them with the view', async () => {
    const page = await open('?effect=flash.txt');
    const dialogs = [];
    page.onDialog = (d) => { dialogs.push(d.type()); d.accept(); };
    const flashRow = '.param[data-name="size"]';
    await typeInto(page, `${flashRow} input.value`, '3');
    await page.waitForFunction(() => window.studio.state.dirty === true);
    await page.select('#resolution', '256x256');
    await page.waitForFunction(() => window.studio.state.view.width === 256);

    await page.reload();
    await page.waitForFunction(() => window.studio?.state?.params?.length > 0);
    assert.deepEqual(dialogs, ['beforeunload'], 'leaving with unsaved edits asked first');
    await page.waitForSelector('#restore:not([hidden])');
    assert.match(await page.$eval('#restore-text', (e) => e.textContent), /1 unsaved value of flash\.txt .*\(size\)/);
    assert.equal(await paramText(page, 'size') === '3.00000', false, 'nothing is restored unasked');
    await page.click('#restore-yes');
    await page.waitForFunction(() => window.studio.state.params.find((p) => p.name === 'size').text === '3.00000');
    await page.waitForFunction(() => window.studio.state.view.width === 256);
    assert.equal(await page.$eval('#undo', (b) => b.disabled), false, 'the restored value can be undone');

    // Discarded, they are offered no more.
    await page.reload();
    await page.waitForSelector('#restore:not([hidden])');
    await page.click('#restore-no');
    dialogs.length = 0;
    await page.reload();
    await page.waitForFunction(() => window.studio?.state?.params?.length > 0);
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await page.$eval('#restore', (e) => e.hidden), true);
    assert.deepEqual(dialogs, [], 'nothing unsaved, nothing asked');
  });

  test('A and B play side by side in step, what differs marked; swap and drop', async () => {
    const page = await openPaused(open, 400);
    const age = await pauseAt(page, 400);
    await page.click('#pin');
    await page.waitForSelector('.view[data-side="A"]:not([hidden])');
    await waitForPicture(page, '#view-a', BACKGROUND);
    // Each side's frame of the half it has now.
    const pinned = await waitForIdle(page, '#view-a');
    assert.ok(pinned.pixels.equals((await canvasPixels(page, '#view-b')).pixels), 'just pinned, A and B are one picture');

    await typeInto(page, `${sizeRow} input.value`, '1');
    await page.waitForSelector(`${sizeRow}.differs`);
    assert.match(await page.$eval(`${sizeRow} .was`, (e) => e.textContent), /^A: \d+\.\d{5}$/, 'A\'s value beside B\'s');
    const b = await waitForPicture(page, '#view-b', pinned);
    assert.ok((await canvasPixels(page, '#view-a')).pixels.equals(pinned.pixels), 'A keeps its picture');
    assert.equal(await page.$$eval('.param.differs', (rows) => rows.length), 1);

    // The two views share the view's space side by side, each frame its
    // half, and everything stays in the window.
    await page.waitForFunction(() => window.studio.idle());
    const places = await page.evaluate(() => ['view-a', 'view-b', 'play']
      .map((id) => document.getElementById(id).getBoundingClientRect().toJSON()));
    const [placeA, placeB] = places;
    assert.ok(placeA.right <= placeB.left, `A at ${placeA.left}..${placeA.right}, B at ${placeB.left}..${placeB.right}`);
    assert.equal(placeA.width, placeB.width);
    for (const r of places) assert.ok(r.top >= 0 && r.bottom <= 800, `${r.top}..${r.bottom} in the window`);
    const sides = await page.$$eval('#view-a, #view-b', (cs) => cs.map((c) => [c.width, c.height]));
    assert.deepEqual(sides[0], sides[1]);
    const { view } = await state(page);
    assert.deepEqual(sides[1], [view.width, view.height]);

    // Both sides step together.
    await page.click('#step');
    await waitForAge(page, age + (await state(page)).frameMs);
    const [a2, b2] = [await canvasPixels(page, '#view-a'), await canvasPixels(page, '#view-b')];
    assert.ok(!a2.pixels.equals(pinned.pixels) && !b2.pixels.equals(b.pixels), 'both sides moved on a frame');

    await page.click('#swap');
    await page.waitForFunction(() => window.studio.state.params.find((p) => p.name === 'size').text === '2.20000');
    assert.equal(await page.$eval(`${sizeRow} input.value`, (e) => e.value), '2.20000', 'B now holds A\'s values');

    await page.click('#drop');
    await page.waitForSelector('.view[data-side="A"][hidden]');
    assert.equal(await page.$$eval('.param.differs', (rows) => rows.length), 0);
  });

  test('an edit of the open file on disk reaches the page: take the file\'s values, or keep mine', async () => {
    const file = path.join(workspace, 'edited.txt');
    const original = fs.readFileSync(path.join(workspace, 'fireball.txt'), 'utf8');
    fs.writeFileSync(file, original);
    const page = await open();
    // Opened from the workspace by name, as a person types it.
    await typeInto(page, '#open-path', 'edited.txt');
    await page.waitForFunction(() => document.getElementById('file-name').textContent === 'edited.txt');

    fs.writeFileSync(file, original.replace(/^size = .*$/m, 'size = 4.5'));
    await page.waitForSelector('#disk-changed:not([hidden])');
    await page.click('#take-file');
    await page.waitForSelector('#disk-changed[hidden]');
    await page.waitForFunction((row) => document.querySelector(`${row} input.value`).value === '4.50000', {}, sizeRow);
    assert.equal(await page.$eval('#unsaved', (e) => e.hidden), true, 'the page holds the file as it is');

    fs.writeFileSync(file, original.replace(/^duration = .*$/m, 'duration = 600'));
    await page.waitForSelector('#disk-changed:not([hidden])');
    // Keeping mine would write over these: the banner names them.
    assert.match(await page.$eval('#disk-changed-text', (e) => e.textContent), /duration, size differ from the page's/);
    await page.click('#keep-mine');
    await page.waitForSelector('#disk-changed[hidden]');
    assert.equal(await paramText(page, 'size'), '4.50000', 'my values stay');
    assert.equal(await paramText(page, 'duration'), '1200');
    assert.equal(await page.$eval('#unsaved', (e) => e.hidden), false, 'and are unsaved changes over the file');

    // Moved away, the file offers to be saved where it was, or elsewhere.
    fs.renameSync(file, path.join(workspace, 'edited-moved.txt'));
    await page.waitForSelector('#disk-changed:not([hidden])');
    assert.match(await page.$eval('#disk-changed-text', (e) => e.textContent), /edited\.txt is no longer on disk/);
    const shown = await page.$$eval('#disk-changed button', (b) => b.filter((x) => !x.hidden).map((x) => x.id));
    assert.deepEqual(shown, ['save-here', 'save-elsewhere']);
    // The example's free comment goes with the save: the page asks first.
    const asked = [];
    page.onDialog = (d) => { asked.push(d.message()); d.accept(); };
    await page.click('#save-here');
    await page.waitForSelector('#disk-changed[hidden]');
    await page.waitForFunction(() => document.getElementById('unsaved').hidden);
    assert.match(fs.readFileSync(file, 'utf8'), /^size = 4\.50000$/m);
    assert.equal(await page.$eval('#error', (e) => e.hidden), true);
    assert.match(asked.join(), /edited\.txt has 1 comment or blank line that saving does not keep/);
  });

  test('errors show what was being done: a refused value, and a worker killed with a restart', async (t) => {
    const page = await open();
    await typeInto(page, `${sizeRow} input.value`, 'big');
    await page.waitForSelector('#error:not([hidden])');
    const refused = await page.$eval('#error-text', (e) => e.textContent);
    assert.match(refused, /setting size to 'big'/);
    assert.match(refused, /not a float/);
    assert.match(await page.$eval(`${sizeRow} .problem`, (e) => e.textContent), /not a float/);
    assert.equal(await page.$eval('#restart', (b) => b.hidden), true, 'the worker is fine: no restart offered');
    assert.equal(await page.$eval('#undo', (b) => b.disabled), true, 'a refused value is no step to undo');
    const held = await paramText(page, 'size');
    await page.waitForFunction((t) => document.querySelector('.param[data-name="size"] input.value').value === t, {}, held);
    // The next good write clears the banner and the row's reason.
    await typeInto(page, `${sizeRow} input.value`, '2');
    await page.waitForSelector('#error[hidden]');
    assert.equal(await page.$eval(`${sizeRow} .problem`, (e) => e.textContent), '');

    if (windowsProgram) {
      // wine starts a Windows program's processes apart from it on this
      // system's side, so its workers are not its children here to kill.
      t.skip('a worker killed: its process cannot be told from the others\' under wine');
      return;
    }
    // A server of its own, so that its only workers are this page's.
    const own = await startServer(workspace, ['fireball.txt']);
    try {
      const crashed = await openStudio(browser, own.url);
      pages.push(crashed);
      await pauseAt(crashed, 200);
      const workers = childPids(own.child.pid);
      assert.ok(workers.length > 0, 'the session has a worker process');
      for (const pid of workers) process.kill(pid, 'SIGKILL');
      await crashed.click('#step');
      await crashed.waitForSelector('#error:not([hidden])');
      assert.match(await crashed.$eval('#error-text', (e) => e.textContent), /^Error [a-z]/, 'says what it was doing');

      const shown = await crashed.evaluate(() => window.studio.framesShown);
      await crashed.waitForSelector('#restart:not([hidden])');
      await crashed.click('#restart');
      await crashed.waitForSelector('#error[hidden]');
      await waitForFrames(crashed, shown);
      assert.equal((await state(crashed)).state, 'ready');
    } finally {
      await own.stop();
    }
  });

  test('presets: an example opens as a copy in the workspace, new from defaults, duplicate', async (t) => {
    // A server whose examples are a folder of the test's own, to see that
    // nothing is written there.
    const examples = makeWorkspace();
    const own = await startServer(workspace, ['fireball.txt', '--examples', studioPath(examples)]);
    t.after(async () => {
      await own.stop();
      fs.rmSync(examples, { recursive: true, force: true });
    });
    const page = await openStudio(browser, own.url);
    pages.push(page);
    const example = fs.readFileSync(path.join(examples, 'smoke.txt'), 'utf8');
    fs.rmSync(path.join(workspace, 'smoke-2.txt'), { force: true });

    // Each entry plays its thumbnail.
    await page.click('#presets summary');
    const entry = '#presets-examples button[data-name="smoke.txt"]';
    await page.waitForSelector(`#presets-examples .preset:not(.pending) ${entry.split(' ')[1]}`);
    // Its first cell, at age 0, is empty: the effect shows in the next ones.
    const shows = (picture) => picture.pixels.some((v, i) => i % 4 === 3 && v > 0);
    let first = await canvasPixels(page, `${entry} canvas`);
    for (let tries = 0; tries < 40 && !shows(first); ++tries) {
      await new Promise((r) => setTimeout(r, 50));
      first = await canvasPixels(page, `${entry} canvas`);
    }
    assert.ok(shows(first), 'the thumbnail shows the effect');
    await waitForPicture(page, `${entry} canvas`, first);

    // The example picked is copied (smoke.txt is in the workspace already) and the copy opens.
    await page.click(entry);
    await page.waitForFunction(() => window.studio.state.effect === 'smoke-2.txt' && window.studio.idle());
    assert.equal(fs.readFileSync(path.join(workspace, 'smoke-2.txt'), 'utf8'), example);
    await typeInto(page, `${sizeRow} input.value`, '2.5');
    await page.waitForFunction(() => !document.getElementById('unsaved').hidden);
    page.onDialog = (d) => d.accept();  // the example's comments go with the first save
    await page.click('#save');
    await page.waitForFunction(() => document.getElementById('unsaved').hidden);
    assert.match(fs.readFileSync(path.join(workspace, 'smoke-2.txt'), 'utf8'), /^size = 2\.50000$/m);
    assert.equal(fs.readFileSync(path.join(examples, 'smoke.txt'), 'utf8'), example, 'the example is untouched');

    // Duplicate: the values as they are under a free name, which is then the open file.
    await typeInto(page, `${sizeRow} input.value`, '1.75');
    await page.waitForFunction(() => window.studio.state.params.find((p) => p.name === 'size').text === '1.75000');
    const asked = [];
    page.onDialog = (d) => {
      asked.push(d.defaultValue());
      d.accept(d.defaultValue());
    };
    // The panel closed as the page was clicked elsewhere.
    assert.equal(await page.$eval('#presets', (e) => e.open), false);
    await page.click('#presets summary');
    await page.click('#duplicate');
    await page.waitForFunction(() => window.studio.state.effect === 'smoke-3.txt' && !window.studio.state.dirty);
    assert.deepEqual(asked, ['smoke-3.txt']);
    assert.match(fs.readFileSync(path.join(workspace, 'smoke-3.txt'), 'utf8'), /^size = 1\.75000$/m);
    assert.match(fs.readFileSync(path.join(workspace, 'smoke-2.txt'), 'utf8'), /^size = 2\.50000$/m);

    // New from defaults: a session on the class's defaults, the old one gone, every control working.
    const oldId = await page.evaluate(() => window.studio.session.id);
    if (!(await page.$eval('#presets', (e) => e.open))) await page.click('#presets summary');
    await page.click('#new-defaults');
    await page.waitForFunction(() => window.studio.state.effect === null && window.studio.idle());
    assert.equal(await page.$eval('#file-name', (e) => e.textContent), 'no file: the class\'s defaults');
    const fresh = await state(page);
    assert.notEqual(fresh.id, oldId);
    const defaults = await api(own.url, 'POST', '/api/sessions', { effect: null });
    await api(own.url, 'DELETE', `/api/sessions/${defaults.id}`);
    assert.deepEqual(fresh.params.map((p) => [p.name, p.text]), defaults.params.map((p) => [p.name, p.text]));
    // Closed once its last answers are in.
    let oldStatus = 0;
    for (let tries = 0; tries < 100 && oldStatus !== 404; ++tries) {
      if (tries) await new Promise((r) => setTimeout(r, 50));
      oldStatus = (await fetch(`${own.url}api/sessions/${oldId}`)).status;
    }
    assert.equal(oldStatus, 404, 'the old session is closed');
    await typeInto(page, `${sizeRow} input.value`, '3');
    await page.waitForFunction(() => window.studio.state.params.find((p) => p.name === 'size').text === '3.00000');
    assert.deepEqual(page.problems, []);
    fs.rmSync(path.join(workspace, 'smoke-2.txt'));
    fs.rmSync(path.join(workspace, 'smoke-3.txt'));
  });
});
