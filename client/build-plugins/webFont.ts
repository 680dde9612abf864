// JetBrains Mono served from our own tree: the Debian package's TrueType files, converted to
// WOFF2 at build time, land in the served tree's fonts/ folder beside a style sheet of
// @font-face rules. The landing page and the client link that style sheet; nothing loads a font
// from anywhere else.
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { existsSync, mkdirSync, readFileSync, renameSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Plugin } from 'vite';

export interface FontFace {
  /** The TrueType file's base name in the font folder, and the served WOFF2 file's. */
  file: string;
  weight: number;
  style: 'normal' | 'italic';
}

/** The weights the pages use: 300, 400, 600 and 800 upright, 400 italic. */
export const FONT_FACES: readonly FontFace[] = [
  { file: 'JetBrainsMono-Light', weight: 300, style: 'normal' },
  { file: 'JetBrainsMono-Regular', weight: 400, style: 'normal' },
  { file: 'JetBrainsMono-SemiBold', weight: 600, style: 'normal' },
  { file: 'JetBrainsMono-ExtraBold', weight: 800, style: 'normal' },
  { file: 'JetBrainsMono-Italic', weight: 400, style: 'italic' },
];

/** Where the style sheet lands in the served tree (the pages link it by this path). */
export const FONT_STYLESHEET = 'fonts/jetbrains-mono.css';

export interface WebFontOptions {
  /** Folder holding the TrueType files (Debian: fonts-jetbrains-mono). */
  fontDir: string;
  /** The package's copyright file, served beside the fonts. */
  copyrightFile: string;
  /** The licence text the copyright file points to. */
  licenceFile: string;
  /** Converted files are kept here by the digest of their source, so rebuilds skip the work. */
  cacheDir: string;
  /** The converter: `woff2_compress FILE.ttf` writes FILE.woff2 beside it (Debian: woff2). */
  converter?: string;
}

/** The @font-face rules, with addresses relative to the style sheet itself. */
export function fontFaceCss(faces: readonly FontFace[] = FONT_FACES): string {
  return faces
    .map(
      (face) =>
        `@font-face { font-family: 'JetBrains Mono'; font-style: ${face.style}; ` +
        `font-weight: ${face.weight}; font-display: swap; ` +
        `src: url('${face.file}.woff2') format('woff2'); }\n`,
    )
    .join('');
}

function missing(what: string): Error {
  return new Error(
    `web font: ${what}. Install the Debian packages fonts-jetbrains-mono and woff2 (scripts/setup does).`,
  );
}

/** The WOFF2 bytes of one TrueType file, converted once per distinct source. */
export function toWoff2(ttfPath: string, cacheDir: string, converter = 'woff2_compress'): Buffer {
  if (!existsSync(ttfPath)) throw missing(`${ttfPath} is missing`);
  const source = readFileSync(ttfPath);
  const digest = createHash('sha256').update(source).digest('hex');
  const cached = join(cacheDir, `${digest}.woff2`);
  if (existsSync(cached)) return readFileSync(cached);
  mkdirSync(cacheDir, { recursive: true });
  // A scratch name of our own: parallel builds never share a half-written file.
  const scratch = join(cacheDir, `${digest}.${process.pid}`);
  writeFileSync(`${scratch}.ttf`, source);
  try {
    execFileSync(converter, [`${scratch}.ttf`], { stdio: ['ignore', 'ignore', 'pipe'] });
  } catch (error) {
    rmSync(`${scratch}.ttf`, { force: true });
    if ((error as NodeJS.ErrnoException).code === 'ENOENT') throw missing(`${converter} is not installed`);
    throw new Error(`web font: ${converter} ${ttfPath} failed: ${String(error)}`, { cause: error });
  }
  rmSync(`${scratch}.ttf`, { force: true });
  const woff2 = readFileSync(`${scratch}.woff2`);
  if (woff2.subarray(0, 4).toString('latin1') !== 'wOF2') {
    throw new Error(`web font: ${converter} wrote no WOFF2 file for ${ttfPath}`);
  }
  renameSync(`${scratch}.woff2`, cached);
  return woff2;
}

export function selfHostedWebFont(options: WebFontOptions): Plugin {
  return {
    name: 'quorvex-self-hosted-web-font',
    apply: 'build',
    generateBundle() {
      for (const face of FONT_FACES) {
        this.emitFile({
          type: 'asset',
          fileName: `fonts/${face.file}.woff2`,
          source: toWoff2(join(options.fontDir, `${face.file}.ttf`), options.cacheDir, options.converter),
        });
      }
      this.emitFile({ type: 'asset', fileName: FONT_STYLESHEET, source: fontFaceCss() });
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
