// Shared pieces of the terminal benchmarks.
import type { Page } from '@playwright/test';

export const median = (values: number[]) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

export const percentile = (values: number[], p: number) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.ceil((p / 100) * sorted.length) - 1)];
};

/** Resolves with the wall-clock time at which `marker` is parsed and the next frame painted. */
export function markerOnScreen(page: Page, terminalExpression: string, marker: string): Promise<number> {
  return page.evaluate(
    ({ expression, text }) =>
      new Promise<number>((resolve) => {
        const terminal = new Function(`return ${expression}`)() as import('@xterm/xterm').Terminal;
        const seen = () => {
          const buffer = terminal.buffer.active;
          for (let row = buffer.baseY + buffer.cursorY; row >= Math.max(0, buffer.baseY + buffer.cursorY - 3); row--) {
            if (buffer.getLine(row)?.translateToString(true).includes(text)) return true;
          }
          return false;
        };
        const subscription = terminal.onWriteParsed(() => {
          if (!seen()) return;
          subscription.dispose();
          requestAnimationFrame(() => requestAnimationFrame(() => resolve(Date.now())));
        });
      }),
    { expression: terminalExpression, text: marker },
  );
}

/** The page's JavaScript heap after a full garbage collection, in bytes. */
export async function heapAfterCollection(page: Page): Promise<number> {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage');
  const usage = (await cdp.send('Runtime.getHeapUsage')) as { usedSize: number };
  await cdp.detach();
  return usage.usedSize;
}
