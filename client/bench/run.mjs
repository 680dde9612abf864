// Runs a TypeScript benchmark module of this folder in Node: Vite transforms it (and what it
// imports) on the fly, then the module's `run()` executes as plain JavaScript under V8.
// Usage: node bench/run.mjs dispatch
/* global process, console, URL */
import { createServer } from 'vite';
import { fileURLToPath } from 'node:url';

const name = process.argv[2];
if (!name) {
  console.error('usage: node bench/run.mjs <benchmark>');
  process.exit(2);
}
const server = await createServer({
  configFile: false,
  root: fileURLToPath(new URL('..', import.meta.url)),
  logLevel: 'error',
  appType: 'custom',
  server: { middlewareMode: true, hmr: false, watch: null },
  optimizeDeps: { noDiscovery: true, include: [] },
});
let ok;
try {
  const benchmark = await server.ssrLoadModule(`/bench/${name}.ts`);
  ok = benchmark.run();
} finally {
  await server.close();
}
process.exit(ok === true ? 0 : 1);
