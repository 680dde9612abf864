import { describe, expect, it } from 'vitest';
import { atmosphereLayout, brandGlyphSvg, colorizeSvg } from './markup';

describe('atmosphereLayout', () => {
  it.each([
    [56, 100, [0]],
    [57, 100, [0, 56]],
    [0, 100, []],
  ])('a window %d px wide has vertical grid lines at %j', (width, height, columns) => {
    expect(atmosphereLayout(width, height).gridColumns).toEqual(columns);
  });

  it('draws 35 + 20 grid lines and 270 scanlines on a 1920 x 1080 window', () => {
    const layout = atmosphereLayout(1920, 1080);
    expect(layout.gridColumns.length).toBe(35);
    expect(layout.gridRows.length).toBe(20);
    expect(layout.scanlines.length).toBe(270);
    expect(layout.scanlines.at(-1)).toBe(1076);
  });
});

describe('vector markup', () => {
  it('gives the colour to every currentColor', () => {
    const markup = '<svg><path stroke="currentColor"/><circle fill="currentColor"/><rect fill="currentColor"/></svg>';
    expect(colorizeSvg(markup, '#39FF88')).toBe('<svg><path stroke="#39FF88"/><circle fill="#39FF88"/><rect fill="#39FF88"/></svg>');
  });

  it('draws the brand glyph at the requested size on a 32 x 32 view box', () => {
    const svg = brandGlyphSvg(40);
    expect(svg).toContain('width="40" height="40" viewBox="0 0 32 32"');
    expect(svg).toContain('points="6,10 14,16 6,22"');
    expect(svg).toContain('<rect x="16" y="20" width="10" height="3" fill="#39FF88"/>');
  });
});
