import { describe, expect, it } from 'vitest';
import type { IndexHtmlTransformContext, ResolvedConfig } from 'vite';
import { preloadChunks } from './preloadChunk';

function transform(modules: string[], bundle: Record<string, unknown>, base = '/') {
  const plugin = preloadChunks(modules);
  (plugin.configResolved as (config: Partial<ResolvedConfig>) => void)({ base });
  const { handler } = plugin.transformIndexHtml as { handler: (html: string, context: IndexHtmlTransformContext) => unknown };
  return handler('<html></html>', { bundle } as unknown as IndexHtmlTransformContext);
}

const chunk = (fileName: string, facadeModuleId: string | null) => ({ type: 'chunk', fileName, facadeModuleId });

describe('preloadChunks', () => {
  it('links the chunk of each named module for preloading, under the base path', () => {
    const bundle = {
      'assets/app-1.js': chunk('assets/app-1.js', '/src/main.tsx'),
      'assets/xterm-2.js': chunk('assets/xterm-2.js', '/src/terminal/xterm.ts'),
      'assets/style.css': { type: 'asset', fileName: 'assets/style.css' },
    };
    expect(transform(['src/terminal/xterm.ts'], bundle, '/base/')).toEqual([
      { tag: 'link', attrs: { rel: 'modulepreload', crossorigin: true, href: '/base/assets/xterm-2.js' }, injectTo: 'head' },
    ]);
  });

  it('fails the build when a named module has no chunk of its own', () => {
    const bundle = { 'assets/app-1.js': chunk('assets/app-1.js', '/src/main.tsx') };
    expect(() => transform(['src/terminal/xterm.ts'], bundle)).toThrow('no chunk of its own for src/terminal/xterm.ts');
  });
});
