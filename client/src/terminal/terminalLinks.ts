// Links in the terminal's output: found by the link add-on (plain addresses) and by the component
// itself (hyperlink escape sequences); both open in the system browser.
import type { Terminal } from '@xterm/xterm';
import { openExternal } from '../link/desktopBridge';
import { loadWebLinksAddon } from './chunks';

const LOG_TAG = '[TerminalRenderer]';

/** Links in the output open in the system browser on a click with Ctrl or Cmd held. */
export function openLink(event: MouseEvent, uri: string): void {
  if (!(event.ctrlKey || event.metaKey)) return;
  let url: URL;
  try {
    url = new URL(uri);
  } catch {
    return;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return;
  event.preventDefault();
  void openExternal(url.href);
}

/**
 * Loads the link finder for plain addresses; `stillOpen` tells whether the terminal is still the
 * view's when the add-on arrives. The host element is marked once links are found.
 */
export function loadLinkFinder(terminal: Terminal, host: HTMLElement, stillOpen: () => boolean): void {
  void loadWebLinksAddon()
    .then((WebLinksAddon) => {
      if (!stillOpen()) return;
      terminal.loadAddon(new WebLinksAddon(openLink));
      // Links are found from here on (the add-on loads after the terminal opened).
      host.dataset.links = 'ready';
    })
    .catch((error: unknown) => console.warn(LOG_TAG, 'links unavailable:', error));
}
