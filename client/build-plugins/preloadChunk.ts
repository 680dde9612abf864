// A `<link rel="modulepreload">` in the built page for a chunk the page imports on demand (the
// terminal component): the browser fetches and compiles it beside the main script, as the page
// starts, instead of once the main script has run and asked for it. Nothing runs before the
// import asks for it.
import type { Plugin } from 'vite';

/**
 * `modules`: the source files (paths ending so) whose chunks the page preloads. The build fails
 * when one of them has no chunk of its own, so that a renamed file cannot drop its preload unseen.
 */
export function preloadChunks(modules: readonly string[]): Plugin {
  let base = '/';
  return {
    name: 'quorvex-preload-chunks',
    apply: 'build',
    configResolved(config) {
      base = config.base;
    },
    transformIndexHtml: {
      order: 'post',
      handler(_html, context) {
        const bundle = context.bundle;
        if (!bundle) return [];
        const chunks = Object.values(bundle).filter((output) => output.type === 'chunk');
        return modules.map((module) => {
          const chunk = chunks.find((each) => each.facadeModuleId?.replaceAll('\\', '/').endsWith(module));
          if (!chunk) throw new Error(`no chunk of its own for ${module} to preload`);
          return { tag: 'link', attrs: { rel: 'modulepreload', crossorigin: true, href: `${base}${chunk.fileName}` }, injectTo: 'head' };
        });
      },
    },
  };
}
