// The size a terminal opens at. The component opens at 80x24 unless told otherwise, and fitting it
// to its element right after resizes it: its rows are rebuilt, its style rules written again and
// the row spacing measured again, all before the first output can be drawn. Measuring the glyph
// the way the component does (a canvas's text metrics) gives the size the fit would choose, so
// the terminal opens at it and the fit that follows finds nothing to change. Where the guess is
// off (another measuring method, a font that loads in between) the fit resizes as before.

/** The fit add-on's lower limits. */
const MINIMUM_COLS = 2;
const MINIMUM_ROWS = 1;
/** The width the fit add-on keeps for the scroll bar of a terminal with a scrollback. */
export const SCROLL_BAR_WIDTH = 14;

export interface Geometry {
  cols: number;
  rows: number;
}

/**
 * The columns and rows the fit add-on chooses for an element of `box` CSS pixels (whole pixels,
 * as it reads them), a glyph of `glyph` CSS pixels, `pixelRatio` and a line height of 1 without
 * letter spacing. The renderer's cell width depends on the columns it is drawn with (its canvas
 * width is rounded to whole pixels), so the count is the one that fits itself.
 */
export function fitGeometry(
  box: { width: number; height: number },
  glyph: { width: number; height: number },
  pixelRatio: number,
  scrollBarWidth = SCROLL_BAR_WIDTH,
): Geometry | null {
  if (!(glyph.width > 0 && glyph.height > 0 && pixelRatio > 0 && box.width > 0 && box.height > 0)) return null;
  // As the renderer: a cell of whole device pixels high, and of the glyph's width; a row or
  // column of cells rounded to whole CSS pixels.
  const deviceCell = { width: glyph.width * pixelRatio, height: Math.ceil(glyph.height * pixelRatio) };
  const cssCell = (device: number, count: number) => Math.round((device * count) / pixelRatio) / count;
  const available = { width: Math.max(0, box.width - scrollBarWidth), height: box.height };
  const settle = (device: number, space: number, minimum: number): number | null => {
    let count = Math.max(minimum, Math.floor(space / (device / pixelRatio)));
    for (let step = 0; step < 4; step += 1) {
      const next = Math.max(minimum, Math.floor(space / cssCell(device, count)));
      if (next === count) return count;
      count = next;
    }
    return null;
  };
  const cols = settle(deviceCell.width, available.width, MINIMUM_COLS);
  const rows = settle(deviceCell.height, available.height, MINIMUM_ROWS);
  return cols === null || rows === null ? null : { cols, rows };
}

/**
 * The size a terminal in `host` with this font would be fitted to, or null where it cannot be
 * told (no canvas text metrics, an element without a size).
 */
export function openingGeometry(host: HTMLElement, fontFamily: string, fontSize: number): Geometry | null {
  if (typeof OffscreenCanvas === 'undefined') return null;
  const context = new OffscreenCanvas(1, 1).getContext('2d');
  if (!context) return null;
  context.font = `${fontSize}px ${fontFamily}`;
  const metrics = context.measureText('W');
  if (!('fontBoundingBoxAscent' in metrics)) return null;
  const style = getComputedStyle(host);
  const box = { width: parseInt(style.width, 10), height: parseInt(style.height, 10) };
  const glyph = { width: metrics.width, height: metrics.fontBoundingBoxAscent + metrics.fontBoundingBoxDescent };
  return fitGeometry(box, glyph, window.devicePixelRatio || 1);
}
