// Links in the terminal's output: found by the link add-on (plain addresses) and by the component
// itself (hyperlink escape sequences); both open in the system browser.
import type { IBufferRange, Terminal } from '@xterm/xterm';
import { openExternal } from '../link/desktopBridge';
import { loadWebLinksAddon } from './chunks';
import { askBeforeOpening, hidesTarget, rangeText } from './linkTargets';

const LOG_TAG = '[TerminalRenderer]';

/** The address a link may open: an http or https URL, or null. */
function openableUrl(uri: string): URL | null {
  try {
    const url = new URL(uri);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url : null;
  } catch {
    return null;
  }
}

/** Links in the output open in the system browser on a click with Ctrl or Cmd held. */
export function openLink(event: MouseEvent, uri: string): void {
  if (!(event.ctrlKey || event.metaKey)) return;
  const url = openableUrl(uri);
  if (url === null) return;
  event.preventDefault();
  void openExternal(url.href);
}

/**
 * Hyperlinks written by the program (OSC 8) show text of its choosing: when that text does not
 * name the address the link opens ("https://docs.python.org/3/" leading elsewhere), the user sees
 * the real address and is asked first.
 */
export function hyperlinkOpener(terminal: () => Terminal | null) {
  return (event: MouseEvent, uri: string, range: IBufferRange): void => {
    if (!(event.ctrlKey || event.metaKey)) return;
    const url = openableUrl(uri);
    if (url === null) return;
    event.preventDefault();
    const buffer = terminal()?.buffer.active;
    const shown = buffer ? rangeText(range, (row) => buffer.getLine(row)?.translateToString(true)) : '';
    if (!hidesTarget(shown, uri)) {
      void openExternal(url.href);
      return;
    }
    askBeforeOpening({ shown, target: url.href }, (target) => void openExternal(target));
  };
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
