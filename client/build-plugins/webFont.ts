// JetBrains Mono served from our own tree: the Debian package's TrueType files, cut in two and
// converted to WOFF2 at build time, land in the served tree's fonts/ folder beside a style sheet
// of @font-face rules. The landing page and the client link that style sheet; nothing loads a font
// from anywhere else. Each face comes in two parts by character range: the one a terminal and the
// pages need (Latin, punctuation, symbols, arrows, box drawing, blocks, private-use icons), and the
// rest (Greek, Cyrillic, further Latin and symbols), which a browser fetches only for a page that
// shows one of those characters. An installed JetBrains Mono is used before either.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, renameSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import type { Plugin } from 'vite';

export interface FontFace {
  /** The TrueType file's base name in the font folder, and the served WOFF2 file's. */
  file: string;
  /** The face's full name, by which an installed copy is found. */
  fullName: string;
  weight: number;
  style: 'normal' | 'italic';
}

/** The weights the pages use: 300, 400, 600 and 800 upright, 400 italic. */
export const FONT_FACES: readonly FontFace[] = [
  { file: 'JetBrainsMono-Light', fullName: 'JetBrains Mono Light', weight: 300, style: 'normal' },
  { file: 'JetBrainsMono-Regular', fullName: 'JetBrains Mono Regular', weight: 400, style: 'normal' },
  { file: 'JetBrainsMono-SemiBold', fullName: 'JetBrains Mono SemiBold', weight: 600, style: 'normal' },
  { file: 'JetBrainsMono-ExtraBold', fullName: 'JetBrains Mono ExtraBold', weight: 800, style: 'normal' },
  { file: 'JetBrainsMono-Italic', fullName: 'JetBrains Mono Italic', weight: 400, style: 'italic' },
];

/** Where the style sheet lands in the served tree (the pages link it by this path). */
export const FONT_STYLESHEET = 'fonts/jetbrains-mono.css';

/**
 * The characters of the first part of each face: Basic Latin, Latin-1, Latin Extended-A, the
 * spacing modifiers and combining marks of Western accents, general punctuation, currency, letterlike symbols, arrows,
 * mathematical operators, technical symbols, enclosed numbers, box drawing, block elements,
 * geometric shapes, miscellaneous symbols and dingbats, the private-use area (powerline and other
 * prompt glyphs), the byte order mark and the replacement character.
 */
export const CORE_RANGES: ReadonlyArray<readonly [number, number]> = [
  [0x0000, 0x017f],
  [0x0192, 0x0192],
  [0x0218, 0x021b],
  [0x02c6, 0x02dd],
  [0x0300, 0x036f],
  [0x2000, 0x215f],
  [0x2190, 0x23ff],
  [0x2460, 0x27bf],
  [0xe000, 0xf8ff],
  [0xfeff, 0xfeff],
  [0xfffd, 0xfffd],
];

export interface WebFontOptions {
  /** Folder holding the TrueType files (Debian: fonts-jetbrains-mono). */
  fontDir: string;
  /** The package's copyright file, served beside the fonts. */
  copyrightFile: string;
  /** The licence text the copyright file points to. */
  licenceFile: string;
  /** Converted files are kept here by the digest of their source and part, so rebuilds skip the work. */
  cacheDir: string;
  /** The subsetter, writing WOFF2 (Debian: fonttools, with python3-brotli). */
  subsetter?: string;
  /** Reads a font's character map (Debian: fonttools). */
  ttx?: string;
  /**
   * When given, the built page links the style sheet in its head under this element id, so that
   * its faces are known before the page's script first draws.
   */
  pageLinkId?: string;
}

/** Ranges as CSS `unicode-range` text ("U+0-17F, U+192, ..."). */
export function unicodeRange(ranges: ReadonlyArray<readonly [number, number]>): string {
  const hex = (code: number) => code.toString(16).toUpperCase();
  return ranges.map(([first, last]) => (first === last ? `U+${hex(first)}` : `U+${hex(first)}-${hex(last)}`)).join(', ');
}

/** Sorted code points as ranges of consecutive ones. */
export function toRanges(codes: readonly number[]): Array<[number, number]> {
  const ranges: Array<[number, number]> = [];
  for (const code of codes) {
    const last = ranges.at(-1);
    if (last && code === last[1] + 1) last[1] = code;
    else ranges.push([code, code]);
  }
  return ranges;
}

const inCore = (code: number) => CORE_RANGES.some(([first, last]) => code >= first && code <= last);

/** One face's two parts as served: each file's name and the characters it covers. */
export interface FaceParts {
  face: FontFace;
  core: { file: string; ranges: ReadonlyArray<readonly [number, number]> };
  rest: { file: string; ranges: ReadonlyArray<readonly [number, number]> } | null;
}

/**
 * The @font-face rules, with addresses relative to the style sheet itself: per face the first
 * part, then the rest for the characters only it has; an installed copy of the face comes first.
 */
export function fontFaceCss(parts: readonly FaceParts[]): string {
  const rule = (face: FontFace, file: string, ranges: ReadonlyArray<readonly [number, number]>) =>
    `@font-face { font-family: 'JetBrains Mono'; font-style: ${face.style}; ` +
    `font-weight: ${face.weight}; font-display: swap; ` +
    `src: local('${face.fullName}'), local('${face.file}'), url('${file}') format('woff2'); ` +
    `unicode-range: ${unicodeRange(ranges)}; }\n`;
  return parts
    .map(({ face, core, rest }) => rule(face, core.file, core.ranges) + (rest ? rule(face, rest.file, rest.ranges) : ''))
    .join('');
}

function missing(what: string): Error {
  return new Error(
    `web font: ${what}. Install the Debian packages fonts-jetbrains-mono and fonttools (scripts/setup does).`,
  );
}

/** The code points a TrueType file maps to glyphs (read with fonttools' ttx), sorted. */
export function characterMap(ttfPath: string, ttx = 'ttx'): number[] {
  let xml: string;
  try {
    xml = execFileSync(ttx, ['-q', '-t', 'cmap', '-o', '-', ttfPath], { encoding: 'utf8', maxBuffer: 64 * 1024 * 1024 });
  } catch (error) {
    if ((error as NodeJS.ErrnoException).code === 'ENOENT') throw missing(`${ttx} is not installed`);
    throw new Error(`web font: ${ttx} ${ttfPath} failed: ${String(error)}`, { cause: error });
  }
  const codes = new Set<number>();
  for (const match of xml.matchAll(/<map code="0x([0-9a-fA-F]+)"/g)) codes.add(parseInt(match[1], 16));
  return [...codes].sort((a, b) => a - b);
}

/**
 * The WOFF2 bytes of the part of a TrueType file that covers `ranges`, without hinting (browsers
 * outside Windows ignore it) and without the code ligatures (a terminal shows every character in
 * its own cell, and the WebGL renderer draws none). Made once per distinct source and ranges.
 */
export function subsetWoff2(
  ttfPath: string,
  ranges: ReadonlyArray<readonly [number, number]>,
  cacheDir: string,
  subsetter = 'pyftsubset',
): Buffer {
  if (!existsSync(ttfPath)) throw missing(`${ttfPath} is missing`);
  const source = readFileSync(ttfPath);
  const unicodes = unicodeRange(ranges).replaceAll(' ', '');
  const options = ['--flavor=woff2', '--no-hinting', '--layout-features-=calt,liga'];
  const digest = createHash('sha256').update(source).update(unicodes).update(options.join(' ')).digest('hex');
  const cached = join(cacheDir, `${digest}.woff2`);
  if (existsSync(cached)) return readFileSync(cached);
  mkdirSync(cacheDir, { recursive: true });
  // A scratch name of our own: parallel builds never share a half-written file.
  const scratch = join(cacheDir, `${digest}.${process.pid}.woff2`);
  try {
    execFileSync(subsetter, [ttfPath, `--unicodes=${unicodes}`, `--output-file=${scratch}`, ...options], {
      stdio: ['ignore', 'ignore', 'pipe'],
    });
  } catch (error) {
    rmSync(scratch, { force: true });
    if ((error as NodeJS.ErrnoException).code === 'ENOENT') throw missing(`${subsetter} is not installed`);
    throw new Error(`web font: ${subsetter} ${ttfPath} failed: ${String(error)}`, { cause: error });
  }
  const woff2 = readFileSync(scratch);
  if (woff2.subarray(0, 4).toString('latin1') !== 'wOF2') {
    rmSync(scratch, { force: true });
    throw new Error(`web font: ${subsetter} wrote no WOFF2 file for ${ttfPath}`);
  }
  renameSync(scratch, cached);
  return woff2;
}

export function selfHostedWebFont(options: WebFontOptions): Plugin {
  let base = '/';
  return {
    name: 'quorvex-self-hosted-web-font',
    configResolved(config) {
      base = config.base;
    },
    transformIndexHtml() {
      if (!options.pageLinkId) return [];
      return [{ tag: 'link', attrs: { id: options.pageLinkId, rel: 'stylesheet', href: `${base}${FONT_STYLESHEET}` }, injectTo: 'head' }];
    },
    apply: 'build',
    generateBundle() {
      const parts: FaceParts[] = [];
      for (const face of FONT_FACES) {
        const ttf = join(options.fontDir, `${face.file}.ttf`);
        if (!existsSync(ttf)) throw missing(`${ttf} is missing`);
        const coreFile = `${face.file}.woff2`;
        this.emitFile({ type: 'asset', fileName: `fonts/${coreFile}`, source: subsetWoff2(ttf, CORE_RANGES, options.cacheDir, options.subsetter) });
        const restRanges = toRanges(characterMap(ttf, options.ttx).filter((code) => !inCore(code)));
        let rest: FaceParts['rest'] = null;
        if (restRanges.length > 0) {
          rest = { file: `${face.file}-more.woff2`, ranges: restRanges };
          this.emitFile({ type: 'asset', fileName: `fonts/${rest.file}`, source: subsetWoff2(ttf, restRanges, options.cacheDir, options.subsetter) });
        }
        parts.push({ face, core: { file: coreFile, ranges: CORE_RANGES }, rest });
      }
      this.emitFile({ type: 'asset', fileName: FONT_STYLESHEET, source: fontFaceCss(parts) });
      if (!existsSync(options.copyrightFile)) throw missing(`${options.copyrightFile} is missing`);
      const licence = existsSync(options.licenceFile) ? readFileSync(options.licenceFile, 'utf8') : '';
      this.emitFile({
        type: 'asset',
        fileName: 'fonts/LICENSE.txt',
        source: `${readFileSync(options.copyrightFile, 'utf8')}\n${licence}`,
      });
    },
  };
}
