/* global process, console */
// Sizes of the built client: the main script and every chunk, raw and Brotli-compressed
// (quality 11, as the desktop build packs them). Budget: main script at most 40 KB compressed.
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { brotliCompressSync, constants } from 'node:zlib';

const MAIN_BUDGET = 40 * 1024;
const root = process.argv[2];
const shell = readFileSync(join(root, 'app', 'index.html'), 'utf8');
const main = /<script[^>]*src="\/?([^"]+\.js)"/.exec(shell)?.[1];
if (!main) throw new Error('no main script in app/index.html');

const compressed = (bytes) =>
  brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11, [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length } }).length;
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`;

const rows = readdirSync(join(root, 'assets'))
  .filter((name) => name.endsWith('.js'))
  .map((name) => {
    const bytes = readFileSync(join(root, 'assets', name));
    return { name, raw: bytes.length, brotli: compressed(bytes), main: `assets/${name}` === main.replace(/^\//, '') };
  })
  .sort((a, b) => Number(b.main) - Number(a.main) || b.raw - a.raw);

for (const row of rows) {
  console.log(`${row.main ? 'main ' : 'chunk'}  ${row.name.padEnd(40)} raw ${kb(row.raw).padStart(9)}  brotli ${kb(row.brotli).padStart(9)}`);
}
const mainRow = rows.find((row) => row.main);
const ok = mainRow.brotli <= MAIN_BUDGET;
console.log(`main script: ${kb(mainRow.brotli)} Brotli (budget <= 40 KB, terminal chunks not counted) ${ok ? 'OK' : 'OVER BUDGET'}`);
process.exit(ok ? 0 : 1);
