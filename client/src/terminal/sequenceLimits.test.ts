import { Terminal } from '@xterm/xterm';
import { describe, expect, it } from 'vitest';
import { boundedCount, limitSequenceCounts } from './sequenceLimits';

function write(terminal: Terminal, data: string): Promise<void> {
  return new Promise((resolve) => terminal.write(data, resolve));
}

/** Every line of the screen and the history, and the cursor. */
function snapshot(terminal: Terminal): { lines: string[]; cursor: [number, number] } {
  const buffer = terminal.buffer.active;
  const lines: string[] = [];
  for (let index = 0; index < buffer.length; index += 1) lines.push(buffer.getLine(index)?.translateToString() ?? '');
  return { lines, cursor: [buffer.cursorX, buffer.cursorY] };
}

/** Numbered lines with a tab stop row, a wide character and the cursor placed by `setup`. */
const FILL = Array.from({ length: 12 }, (_, line) => `line ${line} ${'.'.repeat(line)}`).join('\r\n');

// [name, screen, setup written before the sequence, sequence with COUNT in place of the count]
const CASES: Array<[string, { cols: number; rows: number }, string, string]> = [
  ['REP from mid-screen', { cols: 20, rows: 6 }, '\x1b[3;5H', 'x\x1b[COUNTb'],
  ['REP on an odd width', { cols: 21, rows: 5 }, '\x1b[2;1H', 'ab\x1b[COUNTb'],
  ['REP of a wide character on an odd width', { cols: 21, rows: 5 }, '\x1b[4;3H', '\u4e2d\x1b[COUNTb'],
  ['REP of a wide character on an even width', { cols: 20, rows: 5 }, '\x1b[1;1H', '\uff21\x1b[COUNTb'],
  ['REP ending at the right edge (pending wrap)', { cols: 20, rows: 5 }, '\x1b[5;1H', 'q\x1b[COUNTb'],
  ['REP without wrapping', { cols: 20, rows: 5 }, '\x1b[?7l\x1b[2;3H', 'w\x1b[COUNTb'],
  ['REP inside a scroll region', { cols: 20, rows: 8 }, '\x1b[3;6r\x1b[4;2H', 'r\x1b[COUNTb'],
  ['SU', { cols: 20, rows: 6 }, '\x1b[4;4H', '\x1b[COUNTS'],
  ['SU in a scroll region', { cols: 20, rows: 8 }, '\x1b[2;5r', '\x1b[COUNTS'],
  ['SD', { cols: 20, rows: 6 }, '\x1b[2;2H', '\x1b[COUNTT'],
  ['SD in a scroll region', { cols: 20, rows: 8 }, '\x1b[3;7r\x1b[5;1H', '\x1b[COUNTT'],
  ['IL', { cols: 20, rows: 6 }, '\x1b[3;7H', '\x1b[COUNTL'],
  ['DL', { cols: 20, rows: 6 }, '\x1b[2;7H', '\x1b[COUNTM'],
  ['DL in a scroll region', { cols: 20, rows: 8 }, '\x1b[2;6r\x1b[3;1H', '\x1b[COUNTM'],
  ['CHT', { cols: 30, rows: 4 }, '\x1b[2;3H', '\x1b[COUNTI!'],
  ['CBT', { cols: 30, rows: 4 }, '\x1b[2;27H', '\x1b[COUNTZ!'],
];

describe('limitSequenceCounts', () => {
  it.each(CASES)('%s leaves the screen and cursor as the uncapped count does', async (_name, size, setup, sequence) => {
    // Counts below, near and far past the caps, which the component runs in a moment without caps.
    for (const count of [3, 25, 3001, 3017]) {
      const plain = new Terminal({ ...size, scrollback: 0, allowProposedApi: true });
      const capped = new Terminal({ ...size, scrollback: 0, allowProposedApi: true });
      limitSequenceCounts(capped);
      for (const terminal of [plain, capped]) await write(terminal, FILL + setup + sequence.replace('COUNT', String(count)) + '.');
      expect(snapshot(capped)).toEqual(snapshot(plain));
      plain.dispose();
      capped.dispose();
    }
  });

  it.each(CASES)('%s with the largest count finishes and keeps the terminal working', async (_name, size, setup, sequence) => {
    const terminal = new Terminal({ ...size, scrollback: 100, allowProposedApi: true });
    limitSequenceCounts(terminal);
    await write(terminal, FILL + setup + sequence.replace('COUNT', '2147483647') + '\x1b[r\x1b[?7h\x1b[H\x1b[2Jprompt$ ');
    expect(terminal.buffer.active.getLine(terminal.buffer.active.baseY)?.translateToString(true)).toBe('prompt$ ');
    terminal.dispose();
  });

  it('takes its caps off when disposed', async () => {
    const terminal = new Terminal({ cols: 10, rows: 3, scrollback: 0, allowProposedApi: true });
    limitSequenceCounts(terminal).dispose();
    await write(terminal, 'a\x1b[40b');
    // Uncapped: 41 letters wrap over the three lines and scroll; the last line holds the tail.
    expect(snapshot(terminal).lines).toEqual(['aaaaaaaaaa', 'aaaaaaaaaa', 'a         ']);
  });
});

describe('boundedCount', () => {
  const screen = { cols: 80, rows: 24, repeatedWidth: 1 as const };
  it.each([
    ['S', 2147483647, 24],
    ['T', 25, 24],
    ['L', 24, 24],
    ['M', 3, 3],
    ['I', 2147483647, 80],
    ['Z', 81, 80],
    ['b', 80 * 25, 80 * 25],
    ['b', 80 * 25 + 81, 80 * 25 + 1],
    ['b', 2147483647, 80 * 25 + ((2147483647 - 80 * 25) % 80)],
    ['@', 2147483647, 2147483647],
    ['S', 0, 0],
  ])('%s with %i runs as %i', (final, count, expected) => {
    expect(boundedCount(final, count, screen)).toBe(expected);
  });
});
