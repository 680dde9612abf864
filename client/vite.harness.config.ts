import { defineConfig } from 'vite';
import { fileURLToPath } from 'node:url';
import preact from '@preact/preset-vite';

const here = (relative: string) => fileURLToPath(new URL(relative, import.meta.url));

// A test-only page that mounts the terminal view and the keyboard bar on the real session store,
// for the browser tests and benchmarks of the terminal. It builds into its own tree, never into
// the served tree.
export default defineConfig({
  root: here('e2e/harness'),
  publicDir: false,
  plugins: [preact()],
  logLevel: 'warn',
  build: {
    outDir: process.env.QUORVEX_HARNESS_DIR ?? here('../build/harness'),
    emptyOutDir: true,
    target: 'es2022',
    rollupOptions: {
      input: { harness: here('e2e/harness/index.html'), bare: here('e2e/harness/bare.html') },
    },
  },
});
