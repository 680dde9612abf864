// Vector markup of the theme's small images. DOM-free, so tests can check it directly.
import { theme } from './tokens';

/** The markup with every occurrence of "currentColor" replaced by the colour. */
export function colorizeSvg(svgInner: string, color: string): string {
  return svgInner.split('currentColor').join(color);
}

/** The square brand icon: a chevron and a cursor bar in neon on the theme background. */
export function brandGlyphSvg(size: number): string {
  const { bg, neon } = theme.colors;
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 32 32" aria-hidden="true">` +
    `<rect width="32" height="32" fill="${bg}"/>` +
    `<polyline points="6,10 14,16 6,22" fill="none" stroke="${neon}" stroke-width="3" stroke-linecap="square"/>` +
    `<rect x="16" y="20" width="10" height="3" fill="${neon}"/>` +
    `</svg>`
  );
}

export interface AtmosphereLayout {
  /** x positions of the vertical grid lines. */
  gridColumns: number[];
  /** y positions of the horizontal grid lines. */
  gridRows: number[];
  /** y positions of the scanlines. */
  scanlines: number[];
}

/** Where the atmosphere draws its lines in a window of the given size. */
export function atmosphereLayout(width: number, height: number): AtmosphereLayout {
  const { gridSize, scanlinePeriod } = theme.effects;
  const positions = (count: number, step: number) => Array.from({ length: Math.max(0, count) }, (_, i) => i * step);
  return {
    gridColumns: positions(Math.ceil(width / gridSize), gridSize),
    gridRows: positions(Math.ceil(height / gridSize), gridSize),
    scanlines: positions(Math.ceil(height / scanlinePeriod), scanlinePeriod),
  };
}
