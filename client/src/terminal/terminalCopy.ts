// Copying out of the terminal, and the page-wide record of the main terminal (the renderer without
// a session of its own that opened last), which the copy action works on.
import type { FitAddon } from '@xterm/addon-fit';
import type { Terminal } from '@xterm/xterm';

const LOG_TAG = '[TerminalRenderer]';

let activeTerminal: Terminal | null = null;
let activeFitter: FitAddon | null = null;

export function setActiveTerminal(terminal: Terminal, fitter: FitAddon): void {
  activeTerminal = terminal;
  activeFitter = fitter;
}

/** Forgets `terminal` when it is the active one (a view that goes). */
export function releaseActiveTerminal(terminal: Terminal | null): void {
  if (activeTerminal === terminal) {
    activeTerminal = null;
    activeFitter = null;
  }
}

/** The terminal and fit add-on of the renderer that opened last (null when none is open). */
export function getActiveTerminal(): { terminal: Terminal; fitter: FitAddon } | null {
  return activeTerminal && activeFitter ? { terminal: activeTerminal, fitter: activeFitter } : null;
}

/**
 * Copies the whole terminal buffer (scrollback and screen) to the system clipboard. Returns false
 * when no terminal is open or copying fails; the clipboard write itself is not awaited.
 */
export function copyTerminalSelection(): boolean {
  const terminal = activeTerminal;
  if (!terminal) return false;
  try {
    terminal.selectAll();
    const text = terminal.getSelection();
    terminal.clearSelection();
    if (text) writeClipboard(text);
    return true;
  } catch (error) {
    console.warn(LOG_TAG, 'copy failed:', error);
    return false;
  }
}

export function writeClipboard(text: string): void {
  if (navigator.clipboard?.writeText) {
    navigator.clipboard.writeText(text).catch((error: unknown) => console.warn(LOG_TAG, 'clipboard write failed:', error));
    return;
  }
  // Pages served over plain HTTP (a phone on the local network) have no clipboard interface.
  const area = document.createElement('textarea');
  area.value = text;
  area.setAttribute('readonly', '');
  area.style.position = 'fixed';
  area.style.left = '-9999px';
  document.body.appendChild(area);
  area.select();
  const copied = document.execCommand('copy');
  area.remove();
  if (!copied) throw new Error('copy command refused');
}
