// Console lines of a page, kept in order, with a wait for the next line that matches.
import type { Page } from '@playwright/test';

export class PageLog {
  readonly lines: string[] = [];
  private read = 0;

  constructor(page: Page) {
    page.on('console', (message) => this.lines.push(message.text()));
  }

  /** Waits for a line matching the pattern after the last one waited for; returns its match. */
  async next(pattern: RegExp, timeoutMs = 10_000): Promise<RegExpMatchArray> {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      for (let index = this.read; index < this.lines.length; index += 1) {
        const match = this.lines[index].match(pattern);
        if (match) {
          this.read = index + 1;
          return match;
        }
      }
      if (Date.now() > deadline) throw new Error(`no console line matched ${pattern}; last: ${this.lines.slice(-5).join(' | ')}`);
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  }

  count(pattern: RegExp): number {
    return this.lines.filter((line) => pattern.test(line)).length;
  }
}
