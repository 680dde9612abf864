// The terminal opens at the size it keeps: the size worked out before it opens, from the font's
// metrics and its element, is the one the fit add-on chooses once it is open, so opening does not
// build the rows and the style rules a second time. At the sizes people use, in fit and real width
// mode, on plain and high-density screens.
import { expect, test } from '@playwright/test';
import type { ScriptedHost } from './support/scripted-host';
import { openTerminal, startHarnessHost } from './support/terminal-harness';

let host: ScriptedHost;

test.beforeEach(async () => {
  host = await startHarnessHost();
});
test.afterEach(async () => {
  await host.close();
});

for (const scale of [1, 2, 1.25]) {
  test(`the size worked out before opening is the fitted one, at a device scale of ${scale}`, async ({ browser }) => {
    const context = await browser.newContext({ viewport: { width: 1024, height: 700 }, deviceScaleFactor: scale });
    const page = await context.newPage();
    await openTerminal(page, host, { query: { bar: '0' } });
    const seen: string[] = [];
    for (const [width, height] of [
      [1024, 700],
      [420, 800],
      [390, 844],
      [1280, 1024],
      [777, 555],
    ]) {
      for (const mode of ['fit', 'real'] as const) {
        await page.setViewportSize({ width, height });
        await page.evaluate((mode) => window.harness.setWidthMode(mode), mode);
        // The view fits on a resize and on a mode change, after the layout has settled.
        await expect
          .poll(() =>
            page.evaluate(() => {
              const { terminal, fitter } = window.harness.terminal()!;
              const fitted = fitter.proposeDimensions();
              return fitted !== undefined && fitted.cols === terminal.cols && fitted.rows === terminal.rows;
            }),
          )
          .toBe(true);
        const { fitted, guessed } = await page.evaluate(() => {
          const { terminal } = window.harness.terminal()!;
          const host = terminal.element!.parentElement!;
          const guess = window.harness.openingGeometry(host, terminal.options.fontFamily!, terminal.options.fontSize!);
          return { fitted: `${terminal.cols}x${terminal.rows}`, guessed: guess && `${guess.cols}x${guess.rows}` };
        });
        seen.push(`${width}x${height} ${mode}: ${fitted}`);
        expect(guessed, `${width}x${height} in ${mode} mode`).toBe(fitted);
      }
    }
    // The sizes differ from each other: the comparison is not of one size over and over.
    expect(new Set(seen.map((line) => line.split(': ')[1])).size).toBeGreaterThan(5);
    await context.close();
  });
}
