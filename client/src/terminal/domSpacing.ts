// The terminal component's DOM renderer gives its rows one letter spacing, measured when the font
// is set: the cell width (the screen's whole-pixel width shared among the columns) less a glyph's
// width. A resize changes the cell width but not that row spacing, so when the columns do not
// share the width evenly every span it draws carries an inline letter spacing of its own - more
// style to build, apply and lay out on every frame. Setting any option makes the renderer measure
// the row spacing again; letter spacing is set to a value that rounds to no pixel and back.
import type { IDisposable, Terminal } from '@xterm/xterm';

/** Below half a pixel: the renderer rounds the cell width, which stays as it is. */
const NEUTRAL_LETTER_SPACING = 0.001;

/**
 * After every resize of `terminal`, while `usesDomRenderer()` says the DOM renderer draws it,
 * has the renderer measure its row spacing again. The returned disposable stops it.
 */
export function keepRowSpacingAfterResize(terminal: Terminal, usesDomRenderer: () => boolean): IDisposable {
  return terminal.onResize(() => {
    if (!usesDomRenderer()) return;
    const spacing = terminal.options.letterSpacing ?? 0;
    terminal.options.letterSpacing = spacing + NEUTRAL_LETTER_SPACING;
    terminal.options.letterSpacing = spacing;
  });
}
