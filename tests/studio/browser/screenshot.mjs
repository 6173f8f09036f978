// The README's picture of explode-studio: the fireball example over the
// ground grid at 1920×1080, the view filling the space the panels leave,
// its growth shortened by dragging the curves' handle, paused in the middle
// of its life.
// node screenshot.mjs [OUT.png]
import fs from 'node:fs';
import path from 'node:path';
import { root, makeWorkspace, startServer, launchBrowser, openStudio } from './harness.mjs';

const out = path.resolve(process.argv[2] || path.join(root, 'docs/images/studio.png'));
const workspace = makeWorkspace();
const server = await startServer(workspace, ['fireball.txt']);
const browser = await launchBrowser();
try {
  const page = await openStudio(browser, server.url);
  await page.setViewport({ width: 1920, height: 1080 });
  await page.click('#replay');
  await page.click('#grid');
  await page.waitForFunction(() => window.studio.state.view.grid === true && window.studio.idle());

  // The end of the growth dragged earlier, as a designer does on the curves.
  const handle = await page.$('.curves .handle[data-param="grow"]');
  const box = await handle.boundingBox();
  const [x, y] = [box.x + box.width / 2, box.y + box.height / 2];
  await page.mouse.move(x, y);
  await page.mouse.down();
  await page.mouse.move(x - 70, y, { steps: 8 });
  await page.mouse.up();
  await page.waitForFunction(() => window.studio.idle() && window.studio.history.canUndo);

  await page.click('#age', { clickCount: 3 });
  await page.keyboard.type('330');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('stat-age').textContent === '330' &&
    document.getElementById('play').getAttribute('aria-pressed') === 'false' && window.studio.idle());
  // The dragged handle keeps the focus, so that its ring shows which it was.
  await handle.focus();
  await page.screenshot({ path: out });
  console.log(out);
} finally {
  await browser.close();
  await server.stop();
  fs.rmSync(workspace, { recursive: true, force: true });
}
