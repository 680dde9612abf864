// The terminal component's DOM renderer gives its rows one letter spacing, measured when the font
// is set: the cell width (the screen's whole-pixel width shared among the columns) less a glyph's
// width. A resize changes the cell width but not that row spacing, so when the columns do not
// share the width evenly every span it draws carries an inline letter spacing of its own - more
// style to build, apply and lay out on every frame. Setting any option makes the renderer measure
// the row spacing again (and draw every row again): each resize moves the letter spacing by a step
// that rounds to no pixel, away from the spacing asked for or back to it, one change a resize.
import type { IDisposable, Terminal } from '@xterm/xterm';

/** Below half a pixel: the renderer rounds the cell width, which stays as it is. */
const NEUTRAL_LETTER_SPACING = 0.001;

/**
 * After every resize of `terminal`, while `usesDomRenderer()` says the DOM renderer draws it,
 * has the renderer measure its row spacing again. The returned disposable stops it.
 */
export function keepRowSpacingAfterResize(terminal: Terminal, usesDomRenderer: () => boolean): IDisposable {
  // The value this set last, and the spacing asked for then; any other value was set elsewhere
  // and is the spacing asked for from then on.
  let nudged: { to: number; from: number } | null = null;
  return terminal.onResize(() => {
    if (!usesDomRenderer()) return;
    const current = terminal.options.letterSpacing ?? 0;
    if (nudged !== null && nudged.to === current) {
      terminal.options.letterSpacing = nudged.from;
      nudged = null;
      return;
    }
    nudged = { to: current + NEUTRAL_LETTER_SPACING, from: current };
    terminal.options.letterSpacing = nudged.to;
  });
}
