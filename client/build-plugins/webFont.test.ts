import { execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import { CORE_RANGES, characterMap, FONT_FACES, fontFaceCss, subsetWoff2, toRanges, unicodeRange } from './webFont';

const FONT_DIR = '/usr/share/fonts/truetype/jetbrains-mono';
const REGULAR = join(FONT_DIR, 'JetBrainsMono-Regular.ttf');
let scratch: string | null = null;

function cacheDir(): string {
  scratch = mkdtempSync(join(tmpdir(), 'quorvex-font-'));
  return scratch;
}

afterEach(() => {
  if (scratch) rmSync(scratch, { recursive: true, force: true });
  scratch = null;
});

const covers = (ranges: ReadonlyArray<readonly [number, number]>, code: number) =>
  ranges.some(([first, last]) => code >= first && code <= last);

describe('self-hosted JetBrains Mono', () => {
  it('cuts a face into the part a terminal needs and the rest, once per source and part', () => {
    const cache = cacheDir();
    const all = characterMap(REGULAR);
    const core = subsetWoff2(REGULAR, CORE_RANGES, cache);
    expect(core.subarray(0, 4).toString('latin1')).toBe('wOF2');
    const coreFile = join(cache, 'core.woff2');
    writeFileSync(coreFile, core);
    const kept = characterMap(coreFile);
    // Letters, accents, box drawing, blocks, arrows and the powerline glyphs are in the first part...
    for (const code of [0x41, 0xe9, 0x0151, 0x2500, 0x256c, 0x2588, 0x2192, 0x2026, 0x20ac, 0xe0b0, 0xfffd]) {
      expect(all).toContain(code);
      expect(kept).toContain(code);
    }
    // ...and every character of the face is in one part or the other.
    const rest = toRanges(all.filter((code) => !covers(CORE_RANGES, code)));
    expect(covers(rest, 0x0416)).toBe(true); // Cyrillic
    expect(kept).not.toContain(0x0416);
    expect(all.every((code) => kept.includes(code) || covers(rest, code))).toBe(true);
    // Far smaller than the whole face converted (about 67 KB).
    expect(core.length).toBeLessThan(30_000);
    // The subsetter is not run again for the same source and part: one that cannot run proves it.
    expect(subsetWoff2(REGULAR, CORE_RANGES, cache, '/nonexistent/pyftsubset')).toEqual(core);
    expect(readdirSync(cache).filter((name) => name !== 'core.woff2')).toEqual([expect.stringMatching(/^[0-9a-f]{64}\.woff2$/)]);
  }, 60_000); // subsetting takes a few seconds of CPU on a busy machine

  it('says which package is missing instead of serving no font', () => {
    const cache = cacheDir();
    expect(() => subsetWoff2(join(cache, 'absent.ttf'), CORE_RANGES, cache)).toThrow(/fonts-jetbrains-mono/);
    expect(() => subsetWoff2(REGULAR, CORE_RANGES, cache, '/nonexistent/pyftsubset')).toThrow(/pyftsubset is not installed/);
    expect(() => characterMap(REGULAR, '/nonexistent/ttx')).toThrow(/fonttools/);
    expect(readdirSync(cache)).toEqual([]);
  });

  it('declares every weight the pages use in two parts, an installed face first, from files beside the style sheet', () => {
    const more: Array<[number, number]> = [[0x0370, 0x03ff]];
    const css = fontFaceCss(FONT_FACES.map((face) => ({ face, core: { file: `${face.file}.woff2`, ranges: CORE_RANGES }, rest: { file: `${face.file}-more.woff2`, ranges: more } })));
    for (const face of FONT_FACES) {
      const src = `src: local('${face.fullName}'), local('${face.file}'), url('${face.file}`;
      expect(css).toContain(`font-style: ${face.style}; font-weight: ${face.weight}; font-display: swap; ${src}.woff2') format('woff2'); unicode-range: U+0-17F, U+192, U+218-21B, U+2C6-2DD, U+300-36F,`);
      expect(css).toContain(`${src}-more.woff2') format('woff2'); unicode-range: U+370-3FF; }`);
    }
    expect(FONT_FACES.map((face) => `${face.style} ${face.weight}`)).toEqual([
      'normal 300',
      'normal 400',
      'normal 600',
      'normal 800',
      'italic 400',
    ]);
    expect(css).not.toMatch(/https?:/);
    expect(unicodeRange(toRanges([0x41, 0x42, 0x43, 0x45, 0x2500]))).toBe('U+41-43, U+45, U+2500');
    // The installed faces' names are the ones the system knows them by.
    for (const face of FONT_FACES) {
      const names = execFileSync('fc-query', ['-f', '%{fullname}|%{postscriptname}', join(FONT_DIR, `${face.file}.ttf`)], { encoding: 'utf8' });
      expect(names).toBe(`${face.fullName}|${face.file}`);
    }
  });
});
