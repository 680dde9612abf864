// The output path of one terminal view: everything the host sends for the view's session goes
// through `handleOutput` into the terminal component. Output that arrives before the component is
// open waits in a bounded queue; output that needs the Unicode 11 widths waits until they load.
import type { Terminal } from '@xterm/xterm';
import { t } from '../link/catalog';
import { onSessionSwitch, useSessionStore } from '../link/sessionStore';
import { loadUnicode11Addon } from './chunks';
import { PendingOutput } from './pendingOutput';
import { needsUnicode11 } from './unicodeWidths';
import type { ViewLifetime } from './viewLifetime';

const LOG_TAG = '[TerminalRenderer]';

export class TerminalOutput {
  private terminal: Terminal | null = null;
  private readonly pending = new PendingOutput();
  /** Output waiting for the Unicode 11 widths (see unicodeWidths.ts), in arrival order. */
  private readonly held = new PendingOutput();
  private widths: 'builtin' | 'loading' | 'settled' = 'builtin';

  constructor(private readonly life: ViewLifetime) {}

  /**
   * Takes the output of `sessionId` (a cockpit panel), or without it the current session's raw
   * output (the main terminal), which another session's recent output replaces after a switch.
   */
  connect(sessionId: string | undefined): void {
    const store = useSessionStore.getState();
    if (sessionId !== undefined) {
      this.life.onDispose(store.watchSession(sessionId, this.handleOutput));
      return;
    }
    store.setRawOutputHandler(this.handleOutput);
    this.life.onDispose(() => {
      if (useSessionStore.getState().rawOutputHandler === this.handleOutput) {
        useSessionStore.getState().setRawOutputHandler(null);
      }
    });
    this.life.onDispose(onSessionSwitch(() => this.terminal?.reset()));
  }

  /**
   * The component is open: output goes to it from now on, starting with what waited. Returns
   * whether anything waited.
   */
  attach(terminal: Terminal): boolean {
    this.terminal = terminal;
    if (this.pending.length === 0) return false;
    const dropped = this.pending.hasDropped;
    const chunks = this.pending.drain();
    if (dropped) this.handleOutput(`\x1b[33m${t('terminal.output_dropped')}\x1b[0m\r\n`);
    for (const chunk of chunks) this.handleOutput(chunk);
    terminal.write('', () => terminal.scrollToBottom());
    return true;
  }

  readonly handleOutput = (data: string): void => {
    if (this.life.disposed) return;
    const terminal = this.terminal;
    if (!terminal) {
      if (this.pending.push(data)) console.warn(LOG_TAG, 'output queued while loading passed its bound; oldest dropped');
      return;
    }
    if (this.widths !== 'settled' && (this.held.length > 0 || needsUnicode11(data))) {
      if (this.held.push(data)) console.warn(LOG_TAG, 'output waiting for the character widths passed its bound; oldest dropped');
      this.loadWidths();
      return;
    }
    this.write(terminal, data);
  };

  private write(terminal: Terminal, data: string): void {
    const buffer = terminal.buffer.active;
    // A user reading scrollback stays where they are; at the bottom the view follows the output.
    if (buffer.viewportY === buffer.baseY) terminal.write(data, this.scrollToBottom);
    else terminal.write(data);
  }

  /**
   * Fetches the Unicode 11 widths once, then writes what waited for them. When the fetch fails
   * the output still goes out, measured by the built-in widths: nothing is lost.
   */
  loadWidths(): void {
    const terminal = this.terminal;
    if (!terminal || this.widths !== 'builtin') return;
    this.widths = 'loading';
    loadUnicode11Addon()
      .then((Unicode11Addon) => {
        if (this.terminal !== terminal || this.life.disposed) return;
        terminal.loadAddon(new Unicode11Addon());
        terminal.unicode.activeVersion = '11';
      })
      .catch((error: unknown) => console.warn(LOG_TAG, 'Unicode 11 widths unavailable, the built-in ones stay:', error))
      .finally(() => {
        if (this.terminal !== terminal || this.life.disposed) return;
        this.widths = 'settled';
        const dropped = this.held.hasDropped;
        const chunks = this.held.drain();
        if (dropped) this.write(terminal, `\x1b[33m${t('terminal.output_dropped')}\x1b[0m\r\n`);
        for (const chunk of chunks) this.write(terminal, chunk);
      });
  }

  private readonly scrollToBottom = (): void => {
    const terminal = this.terminal;
    if (!terminal) return;
    // The component redraws every row on each scroll request, even one that moves nothing: only
    // a view the output left above the bottom asks, so an echo redraws its own row alone.
    const buffer = terminal.buffer.active;
    if (buffer.viewportY !== buffer.baseY) terminal.scrollToBottom();
  };

  /** The view goes: queued output is dropped and the component is no longer written to. */
  dispose(): void {
    this.pending.drain();
    this.terminal = null;
  }
}
