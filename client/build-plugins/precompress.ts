// Writes a Brotli ("name.br") and a gzip ("name.gz") copy beside every text file of the built
// tree, so that a server can send the smaller form without compressing per request. Copies that
// would not be smaller are left out; the native packer skips such copies.
import { promises as fs } from 'node:fs';
import path from 'node:path';
import { promisify } from 'node:util';
import { brotliCompress, constants, gzip } from 'node:zlib';
import type { Plugin } from 'vite';

const brotli = promisify(brotliCompress);
const gzipAsync = promisify(gzip);

const COMPRESSIBLE = /\.(html|js|mjs|css|json|svg|ico|txt|map|wasm|webmanifest)$/;
/** Below this size the headers of a compressed answer outweigh the gain. */
const MIN_BYTES = 512;

async function filesUnder(folder: string): Promise<string[]> {
  const entries = await fs.readdir(folder, { withFileTypes: true });
  const nested = await Promise.all(
    entries.map((entry) => {
      const full = path.join(folder, entry.name);
      if (entry.isDirectory()) return filesUnder(full);
      return Promise.resolve(entry.isFile() ? [full] : []);
    }),
  );
  return nested.flat();
}

export async function precompressTree(folder: string): Promise<void> {
  const files = (await filesUnder(folder)).filter((file) => COMPRESSIBLE.test(file));
  for (const file of files) {
    const plain = await fs.readFile(file);
    if (plain.length < MIN_BYTES) continue;
    const [br, gz] = await Promise.all([
      brotli(plain, {
        params: {
          [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
          [constants.BROTLI_PARAM_SIZE_HINT]: plain.length,
        },
      }),
      gzipAsync(plain, { level: constants.Z_BEST_COMPRESSION }),
    ]);
    if (br.length < plain.length) await fs.writeFile(`${file}.br`, br);
    if (gz.length < plain.length) await fs.writeFile(`${file}.gz`, gz);
  }
}

export function precompress(): Plugin {
  let outDir = '';
  return {
    name: 'quorvex-precompress',
    apply: 'build',
    configResolved(config) {
      outDir = path.resolve(config.root, config.build.outDir);
    },
    // After the bundle and the public folder are both in the output folder.
    async closeBundle() {
      await precompressTree(outDir);
    },
  };
}
