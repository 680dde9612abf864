// Caps on the repeat counts of control sequences. The terminal component runs a few sequences one
// step per count: REP (repeat the last character), SU and SD (scroll), IL and DL (insert and delete
// lines), CHT and CBT (tab forward and back). A count near 2^31 from any program - or from the
// host's replay of the scrollback after every reconnect - then holds the page's thread for
// seconds to minutes. Past a count that depends on the screen's size further steps change nothing
// on screen, so each count is cut to that size before the component's own handler runs: the screen
// and the cursor end up exactly as without the cap. Every other count-taking sequence (ICH, DCH,
// ECH, the cursor moves, DECIC, DECDC, SL, SR) the component already bounds by the line or screen.
import type { IDisposable, Terminal } from '@xterm/xterm';

/** A sequence's final character and what its count may grow to on a screen of this size. */
type Bound = (count: number, screen: ScreenShape) => number;

export interface ScreenShape {
  cols: number;
  rows: number;
  /** Columns taken by the character REP repeats (2 for a wide one). */
  repeatedWidth: 1 | 2;
}

/**
 * Lines: scrolling, inserting or deleting more lines than the screen has (a scroll region is never
 * taller) leaves the region blank, as that many does.
 */
const byRows: Bound = (count, { rows }) => Math.min(count, rows);

/** Tab stops: after as many steps as the line has cells the cursor sits at the last stop. */
const byCols: Bound = (count, { cols }) => Math.min(count, cols);

/**
 * REP prints the character `count` times with wrapping. Once a screen and a line more have been
 * printed every cell shows the character and the cursor sits on the bottom line of the region;
 * from there each further line of characters only scrolls, so the count keeps its remainder per
 * line. (Lines that would have scrolled through the history are not added to it.)
 */
const repeat: Bound = (count, { cols, rows, repeatedWidth }) => {
  const perLine = Math.max(1, Math.floor(cols / repeatedWidth));
  const settled = (rows + 1) * perLine;
  return count <= settled ? count : settled + ((count - settled) % perLine);
};

/** The sequences (by final character, no prefix or intermediates) whose counts are capped. */
export const COUNT_BOUNDS: Readonly<Record<string, Bound>> = {
  b: repeat,
  S: byRows,
  T: byRows,
  L: byRows,
  M: byRows,
  I: byCols,
  Z: byCols,
};

/** The count a sequence runs with on this screen; `count` 0 (left out) means 1 to the component. */
export function boundedCount(final: string, count: number, screen: ScreenShape): number {
  const bound = COUNT_BOUNDS[final];
  if (!bound || count <= 1) return count;
  return bound(count, screen);
}

/** The component's own parameter store, which its built-in handlers read after ours ran. */
interface ParsedParams {
  params: Int32Array;
  length: number;
}

interface ComponentCore {
  registerCsiHandler?: (id: { final: string }, handler: (params: ParsedParams) => boolean) => IDisposable;
}

function screenOf(terminal: Terminal): ScreenShape {
  const buffer = terminal.buffer.active;
  // The character before the cursor: a wide one leaves an empty second cell behind it.
  const before = buffer.getLine(buffer.baseY + buffer.cursorY)?.getCell(Math.min(buffer.cursorX, terminal.cols) - 1);
  return { cols: terminal.cols, rows: terminal.rows, repeatedWidth: before && before.getWidth() === 0 ? 2 : 1 };
}

/**
 * Caps the counts on `terminal` for as long as it lives; the returned disposable removes the caps.
 * The cap rewrites the count in the component's own parameter store and lets its handler run.
 * Should a later component no longer offer that store, a sequence whose count is past its cap is
 * skipped instead (its effect lost, the page kept responsive).
 */
export function limitSequenceCounts(terminal: Terminal): IDisposable {
  const core = (terminal as unknown as { _core?: ComponentCore })._core;
  const registrations: IDisposable[] = [];
  for (const final of Object.keys(COUNT_BOUNDS)) {
    if (typeof core?.registerCsiHandler === 'function') {
      registrations.push(
        core.registerCsiHandler({ final }, (parsed) => {
          // Every cap is at least the smaller side of the screen: the counts programs use every
          // day (ncurses repeats characters with REP) pass without a look at the screen.
          if (parsed.length > 0 && parsed.params[0] > Math.min(terminal.rows, terminal.cols)) {
            parsed.params[0] = boundedCount(final, parsed.params[0], screenOf(terminal));
          }
          return false; // the component's handler runs next, with the capped count
        }),
      );
    } else {
      registrations.push(
        terminal.parser.registerCsiHandler({ final }, (params) => {
          const count = typeof params[0] === 'number' ? params[0] : 0;
          return boundedCount(final, count, screenOf(terminal)) !== count;
        }),
      );
    }
  }
  return { dispose: () => registrations.forEach((registration) => registration.dispose()) };
}
