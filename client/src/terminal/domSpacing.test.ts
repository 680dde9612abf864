import { describe, expect, it } from 'vitest';
import type { Terminal } from '@xterm/xterm';
import { keepRowSpacingAfterResize } from './domSpacing';

/** The parts of the component the spacing keeper uses: its resize event and its options. */
function fakeTerminal(letterSpacing = 0) {
  const listeners: Array<() => void> = [];
  const changes: number[] = [];
  let spacing = letterSpacing;
  const terminal = {
    onResize: (listener: () => void) => {
      listeners.push(listener);
      return { dispose: () => listeners.splice(listeners.indexOf(listener), 1) };
    },
    options: {
      get letterSpacing() {
        return spacing;
      },
      set letterSpacing(value: number) {
        spacing = value;
        changes.push(value);
      },
    },
  };
  const resize = () => listeners.forEach((listener) => listener());
  return { terminal: terminal as unknown as Terminal, changes, resize, spacing: () => spacing };
}

describe('keepRowSpacingAfterResize', () => {
  it('changes the letter spacing once per resize, by less than a pixel, and back on the next', () => {
    const fake = fakeTerminal();
    keepRowSpacingAfterResize(fake.terminal, () => true);
    for (let resize = 1; resize <= 4; resize += 1) {
      fake.resize();
      expect(fake.changes).toHaveLength(resize);
      expect(Math.round(fake.spacing())).toBe(0);
    }
    expect(fake.changes[0]).not.toBe(0);
    expect(fake.spacing()).toBe(0);
  });

  it('keeps a spacing set elsewhere as the one asked for', () => {
    const fake = fakeTerminal(1);
    keepRowSpacingAfterResize(fake.terminal, () => true);
    fake.resize();
    fake.terminal.options.letterSpacing = 2;
    fake.resize();
    expect(Math.round(fake.spacing())).toBe(2);
    fake.resize();
    expect(fake.spacing()).toBe(2);
  });

  it('leaves another renderer alone, and stops when disposed', () => {
    let dom = false;
    const fake = fakeTerminal();
    const keeper = keepRowSpacingAfterResize(fake.terminal, () => dom);
    fake.resize();
    expect(fake.changes).toEqual([]);
    dom = true;
    keeper.dispose();
    fake.resize();
    expect(fake.changes).toEqual([]);
  });
});
