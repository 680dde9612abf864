// The selection's highlight while output scrolls the screen, against the reference host: it
// follows the selected text up, it goes when the selection is cleared, and no highlight is drawn
// while nothing is selected, however much output goes by.
import { expect, test, type Page } from '@playwright/test';
import { pairAndWaitForPrompt, startReferenceHost, terminalText, type ReferenceHost } from './support/reference-host';

let host: ReferenceHost;

test.afterEach(async () => {
  await host?.stop();
});

/** The highlight boxes drawn over the screen: [top, height] of each, in pixels. */
const highlight = (page: Page) =>
  page.evaluate(() => [...document.querySelectorAll<HTMLElement>('.xterm-selection div')].map((box) => [box.offsetTop, box.offsetHeight]));

async function run(page: Page, command: string, marker: string): Promise<void> {
  await page.keyboard.type(`${command}; echo ${marker}-done`);
  await page.keyboard.press('Enter');
  await expect.poll(async () => (await terminalText(page)).some((row) => row.startsWith(`${marker}-done`)), { timeout: 20_000 }).toBe(true);
}

test('the highlight follows the selection as output scrolls, and goes with it', async ({ page }) => {
  host = await startReferenceHost();
  await page.setViewportSize({ width: 1024, height: 700 });
  await pairAndWaitForPrompt(page, host);
  const screen = page.locator('.xterm-screen');
  await screen.click();
  await run(page, 'seq 1 200', 'first');
  expect(await highlight(page)).toEqual([]);

  // Output that comes while the selection shows (typing would clear it).
  await page.keyboard.type('sleep 2; seq 1 5; echo second-done');
  await page.keyboard.press('Enter');
  const box = (await screen.boundingBox())!;
  const y = box.y + box.height / 2;
  await page.mouse.move(box.x + 5, y);
  await page.mouse.down();
  await page.mouse.move(box.x + 200, y + 40, { steps: 5 });
  await page.mouse.up();
  await expect.poll(() => highlight(page)).not.toEqual([]);
  const before = (await highlight(page))[0][0];

  // Six lines (five numbers and the marker) scroll the selected text, and its highlight, six
  // rows up.
  await expect.poll(async () => (await terminalText(page)).some((row) => row.startsWith('second-done')), { timeout: 20_000 }).toBe(true);
  const rowHeight = box.height / (await page.evaluate(() => document.querySelectorAll('.xterm-rows > div').length));
  await expect.poll(async () => Math.round((before - ((await highlight(page))[0]?.[0] ?? before)) / rowHeight)).toBe(6);

  // A click clears it; output after that draws none again.
  await page.mouse.click(box.x + 20, box.y + 20);
  await expect.poll(() => highlight(page)).toEqual([]);
  await run(page, 'seq 1 300', 'third');
  expect(await highlight(page)).toEqual([]);
  const rows = (await terminalText(page)).map((row) => row.trimEnd()).filter(Boolean);
  expect(rows.slice(-3)).toEqual(['300', 'third-done', '$']);
});
