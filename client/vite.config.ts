import { defineConfig } from 'vite';
import { fileURLToPath } from 'node:url';
import preact from '@preact/preset-vite';
import { precompress } from './build-plugins/precompress';
import { preloadChunks } from './build-plugins/preloadChunk';
import { selfHostedWebFont } from './build-plugins/webFont';

const here = (relative: string) => fileURLToPath(new URL(relative, import.meta.url));

// The served tree is built from ../web: its app/index.html is the client shell page (the one
// HTML entry Vite processes), and ../web/public is copied as-is (landing page, service worker,
// manifest, icons). The output in ../build/served is exactly what the native packer embeds and
// what the reference host serves; every text file also gets a Brotli and a gzip copy beside it
// ("name.br", "name.gz"), which the host sends by Accept-Encoding and the packer leaves out.
// JetBrains Mono comes from the system's font package (fonts/).
export default defineConfig({
  root: here('../web'),
  publicDir: here('../web/public'),
  plugins: [
    preact(),
    selfHostedWebFont({
      fontDir: process.env.QUORVEX_FONT_DIR ?? '/usr/share/fonts/truetype/jetbrains-mono',
      copyrightFile: '/usr/share/doc/fonts-jetbrains-mono/copyright',
      licenceFile: '/usr/share/common-licenses/Apache-2.0',
      cacheDir: here('../build/font-cache'),
      // The client's page links the faces itself (the shell's own link finds it there).
      pageLinkId: 'quorvex-jetbrains-mono',
    }),
    // The terminal component, fetched beside the main script: most starts lead to the terminal
    // (a pairing link, saved credentials), and it is the biggest piece on the way there.
    preloadChunks(['src/terminal/xterm.ts']),
    precompress(),
  ],
  resolve: {
    alias: { react: 'preact/compat', 'react-dom': 'preact/compat' },
  },
  build: {
    // QUORVEX_SERVED_DIR lets parallel work build into a tree of its own.
    outDir: process.env.QUORVEX_SERVED_DIR ?? here('../build/served'),
    emptyOutDir: true,
    target: 'es2022',
    // Terser packs the scripts a little smaller than the default minifier (~0.6 KB less Brotli on
    // the way to a working terminal), for a few seconds more of build.
    minify: 'terser',
    terserOptions: { ecma: 2020, module: true, compress: { passes: 2 } },
    assetsDir: 'assets',
    rollupOptions: {
      input: { app: here('../web/app/index.html') },
    },
  },
  server: { fs: { allow: [here('..')] } },
});
