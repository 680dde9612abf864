// Font-size rules of the terminal view. DOM-free.

/** The font size a terminal starts with. */
export const INITIAL_FONT_SIZE = 13;
/** Zoom (Ctrl/Cmd + wheel) stays within these sizes. */
export const MIN_ZOOM_FONT_SIZE = 11;
export const MAX_ZOOM_FONT_SIZE = 24;

/** Automatic sizing tries sizes from 18 down to 11 in half steps. */
const FIT_LARGEST = 18;
const FIT_SMALLEST = 11;
const FIT_STEP = 0.5;
/** A monospace glyph is taken as 0.6 of the font size wide. */
const GLYPH_WIDTH_RATIO = 0.6;
/** Automatic sizing only picks sizes that give at least this many columns. */
const FIT_MIN_COLUMNS = 30;

/**
 * The font size for a host element `width` pixels wide in fit mode: of the sizes from 18 down to
 * 11 that give at least 30 columns, the one that leaves the least unused width (the larger size on
 * a tie); null when no size gives 30 columns (the font size then stays as it is). Plain floating
 * point: at 1024 px sizes 15.5 and 11 both leave 1 px on paper, and 11 wins by a rounding error.
 */
export function chooseFitFontSize(width: number): number | null {
  let best: number | null = null;
  let bestLeftover = Infinity;
  for (let size = FIT_LARGEST; size >= FIT_SMALLEST; size -= FIT_STEP) {
    const glyph = GLYPH_WIDTH_RATIO * size;
    const columns = Math.floor(width / glyph);
    if (columns < FIT_MIN_COLUMNS) continue;
    const leftover = width - columns * glyph;
    if (leftover < bestLeftover) {
      best = size;
      bestLeftover = leftover;
    }
  }
  return best;
}

/** The font size after one wheel step: smaller when the wheel moves down, clamped to 11..24. */
export function zoomedFontSize(current: number, wheelDeltaY: number): number {
  const next = current + (wheelDeltaY > 0 ? -1 : 1);
  return Math.min(MAX_ZOOM_FONT_SIZE, Math.max(MIN_ZOOM_FONT_SIZE, next));
}
