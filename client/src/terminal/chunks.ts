// The terminal component and its add-ons are separate script chunks, fetched on first use so that
// the main script starts without them.

export interface TerminalModules {
  Terminal: typeof import('@xterm/xterm').Terminal;
  FitAddon: typeof import('@xterm/addon-fit').FitAddon;
  Unicode11Addon: typeof import('@xterm/addon-unicode11').Unicode11Addon;
}

/** Fetches the component, the fit add-on and the Unicode 11 widths in parallel. */
export async function loadTerminalModules(): Promise<TerminalModules> {
  const [xterm, fit, unicode11] = await Promise.all([
    import('@xterm/xterm'),
    import('@xterm/addon-fit'),
    import('@xterm/addon-unicode11'),
  ]);
  return { Terminal: xterm.Terminal, FitAddon: fit.FitAddon, Unicode11Addon: unicode11.Unicode11Addon };
}

let preloading = false;

/**
 * Starts fetching the terminal's chunks ahead of the terminal view (a connection is coming up), so
 * that they arrive while the host answers; the view's own load then finds them. Once per page; a
 * failed fetch is left to the view's load, which shows it with a retry.
 */
export function preloadTerminalModules(): void {
  if (preloading) return;
  preloading = true;
  loadTerminalModules().catch(() => {
    preloading = false;
  });
}

export const loadWebLinksAddon = async () => (await import('@xterm/addon-web-links')).WebLinksAddon;
export const loadWebglAddon = async () => (await import('@xterm/addon-webgl')).WebglAddon;
