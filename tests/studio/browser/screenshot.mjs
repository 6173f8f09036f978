// The README's picture of explode-studio: the fireball example over the
// ground grid, paused in the middle of its life, at 1280×800.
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
  await page.select('#resolution', '384x384');
  await page.click('#grid');
  await page.waitForFunction(() => window.studio.state.view.grid === true);
  await page.click('#age', { clickCount: 3 });
  await page.keyboard.type('330');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.getElementById('stat-age').textContent === '330' &&
    document.getElementById('play').getAttribute('aria-pressed') === 'false' &&
    document.getElementById('view-b').width === 384 && window.studio.idle());
  // The designer's eye on one parameter: the filter narrowed to it would
  // hide the rest, so the size row is only scrolled to and focused.
  await page.focus('.param[data-name="size"] input.value');
  await page.screenshot({ path: out });
  console.log(out);
} finally {
  await browser.close();
  await server.stop();
  fs.rmSync(workspace, { recursive: true, force: true });
}
