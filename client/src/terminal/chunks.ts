// The terminal component and its add-ons are separate script chunks, fetched on first use so that
// the main script starts without them.

export interface TerminalModules {
  Terminal: typeof import('@xterm/xterm').Terminal;
  FitAddon: typeof import('@xterm/addon-fit').FitAddon;
}

let loaded: TerminalModules | null = null;

/** Fetches the component with the fit add-on. */
export async function loadTerminalModules(): Promise<TerminalModules> {
  const { Terminal, FitAddon } = await import('./xterm');
  loaded = { Terminal, FitAddon };
  return loaded;
}

/**
 * The component and the fit add-on once they have loaded, or null: a view that finds them opens
 * its terminal at once, in the same drawing as the rest of the screen.
 */
export function loadedTerminalModules(): TerminalModules | null {
  return loaded;
}

let openingHeld: Promise<void> | null = null;

/**
 * Until `until` settles, a terminal view that has loaded waits before it opens its terminal (some
 * 60 ms of the page's thread): something more urgent needs the thread first (the opening
 * handshake of the page's pairing link).
 */
export function holdTerminalOpening(until: Promise<unknown>): void {
  const held = until.then(
    () => undefined,
    () => undefined,
  );
  openingHeld = held;
  void held.then(() => {
    if (openingHeld === held) openingHeld = null;
  });
}

/** What a terminal view waits for before it opens its terminal, or null. */
export function terminalOpeningHeld(): Promise<void> | null {
  return openingHeld;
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

export const loadUnicode11Addon = async () => (await import('@xterm/addon-unicode11')).Unicode11Addon;
export const loadWebLinksAddon = async () => (await import('@xterm/addon-web-links')).WebLinksAddon;
export const loadWebglAddon = async () => (await import('@xterm/addon-webgl')).WebglAddon;
