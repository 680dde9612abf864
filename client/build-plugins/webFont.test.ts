import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { FONT_FACES, fontFaceCss, toWoff2 } from './webFont';

const FONT_DIR = '/usr/share/fonts/truetype/jetbrains-mono';
let scratch: string | null = null;

function cacheDir(): string {
  scratch = mkdtempSync(join(tmpdir(), 'quorvex-font-'));
  return scratch;
}

afterEach(() => {
  if (scratch) rmSync(scratch, { recursive: true, force: true });
  scratch = null;
});

describe('self-hosted JetBrains Mono', () => {
  it('converts the packaged TrueType file to WOFF2 once, then reuses it', () => {
    const cache = cacheDir();
    const regular = join(FONT_DIR, 'JetBrainsMono-Regular.ttf');
    const first = toWoff2(regular, cache);
    expect(first.subarray(0, 4).toString('latin1')).toBe('wOF2');
    // The converter is not run again for the same source: a converter that cannot run proves it.
    expect(toWoff2(regular, cache, '/nonexistent/woff2_compress')).toEqual(first);
    // Only the converted file stays in the cache; no scratch copies are left behind.
    expect(readdirSync(cache)).toEqual([expect.stringMatching(/^[0-9a-f]{64}\.woff2$/)]);
  }, 60_000); // the conversion takes a few seconds of CPU on a busy machine

  it('says which package is missing instead of serving no font', () => {
    const cache = cacheDir();
    expect(() => toWoff2(join(cache, 'absent.ttf'), cache)).toThrow(/fonts-jetbrains-mono/);
    expect(() => toWoff2(join(FONT_DIR, 'JetBrainsMono-Light.ttf'), cache, '/nonexistent/woff2_compress')).toThrow(
      /woff2_compress is not installed/,
    );
    expect(readdirSync(cache)).toEqual([]);
  });

  it('declares every weight the pages use, from files beside the style sheet', () => {
    const css = fontFaceCss();
    for (const face of FONT_FACES) {
      expect(css).toContain(
        `font-style: ${face.style}; font-weight: ${face.weight}; font-display: swap; src: url('${face.file}.woff2') format('woff2');`,
      );
    }
    expect(FONT_FACES.map((face) => `${face.style} ${face.weight}`)).toEqual([
      'normal 300',
      'normal 400',
      'normal 600',
      'normal 800',
      'italic 400',
    ]);
    expect(css).not.toMatch(/https?:/);
  });
});
