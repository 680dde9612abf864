import { defineConfig } from 'vite';
import { fileURLToPath } from 'node:url';
import { precompress } from '../../build-plugins/precompress';

const here = (relative: string) => fileURLToPath(new URL(relative, import.meta.url));

// The speed benchmark's bare page, built (and compressed) the way the client is, served by the
// reference host under /bench-bare/ beside a copy of the client's tree.
export default defineConfig({
  root: here('bare'),
  base: '/bench-bare/',
  publicDir: false,
  plugins: [precompress()],
  logLevel: 'warn',
  build: {
    outDir: process.env.QUORVEX_BARE_DIR ?? here('../../../build/bench-bare'),
    emptyOutDir: true,
    target: 'es2022',
  },
});
