// The terminal's rows carry one letter spacing and its spans none of their own, at the sizes a
// person uses (the columns rarely share the width in whole pixels), against the reference host.
import { expect, test } from '@playwright/test';
import { pairAndWaitForPrompt, startReferenceHost, terminalText, type ReferenceHost } from './support/reference-host';

let host: ReferenceHost;

test.afterEach(async () => {
  await host?.stop();
});

test('no span the terminal draws carries a letter spacing of its own, at 1024x700, 420x800 and 390x844', async ({ page }) => {
  host = await startReferenceHost();
  await page.setViewportSize({ width: 1024, height: 700 });
  await pairAndWaitForPrompt(page, host);
  for (const [width, height] of [
    [1024, 700],
    [420, 800],
    [390, 844],
  ]) {
    await page.setViewportSize({ width, height });
    await page.locator('.xterm-screen').click();
    const marker = `W${width}`;
    await page.keyboard.type(`printf '\\e[32m%s\\e[0m Done ~/x\\n' ${marker}`);
    await page.keyboard.press('Enter');
    await expect.poll(async () => (await terminalText(page)).some((row) => row.startsWith(`${marker} Done`)), { timeout: 20_000 }).toBe(true);
    const spaced = await page.evaluate(() =>
      [...document.querySelectorAll<HTMLElement>('.xterm-rows span')].filter((span) => span.style.letterSpacing !== '').map((span) => `${span.style.letterSpacing} ${span.textContent}`),
    );
    expect(spaced, `at ${width}x${height}`).toEqual([]);
    await page.screenshot({ path: `test-results/row-spacing/${width}x${height}.png` });
  }
});
