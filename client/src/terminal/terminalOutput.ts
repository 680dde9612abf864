// The output path of one terminal view: everything the host sends for the view's session goes
// through `handleOutput` into the terminal component, by way of an OutputWriter that hands it
// over in slices and never lets the component's own queue fill (see outputWriter.ts). Output
// that arrives before the component is open, and output that needs the Unicode 11 widths, wait
// in that writer; nothing is dropped. Each frame is acknowledged (its `parsed`) once the
// component has parsed it.
import type { Terminal } from '@xterm/xterm';
import { onSessionSwitch, useSessionStore, type RawOutputHandler } from '../link/sessionStore';
import { loadUnicode11Addon } from './chunks';
import { OutputWriter, type Output } from './outputWriter';
import { needsUnicode11 } from './unicodeWidths';
import type { ViewLifetime } from './viewLifetime';

const LOG_TAG = '[TerminalRenderer]';

export class TerminalOutput {
  private terminal: Terminal | null = null;
  private readonly writer = new OutputWriter();
  /** Releases the writer once the Unicode 11 widths are known (see unicodeWidths.ts). */
  private releaseForWidths: (() => void) | null = null;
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
    this.life.onDispose(
      onSessionSwitch(() => {
        // What the previous session still had on its way is not shown over the new one.
        this.writer.clear();
        this.terminal?.reset();
      }),
    );
  }

  /**
   * The component is open: output goes to it from now on, starting with what waited. Returns
   * whether anything waited.
   */
  attach(terminal: Terminal): boolean {
    this.terminal = terminal;
    const waited = this.writer.queued > 0;
    this.writer.attach({ write: (data, parsed) => this.write(terminal, data, parsed) });
    if (this.releaseForWidths) this.loadWidths();
    if (waited) terminal.write('', () => terminal.scrollToBottom());
    return waited;
  }

  readonly handleOutput: RawOutputHandler = (data, parsed) => {
    if (this.life.disposed) {
      parsed?.();
      return;
    }
    // Text whose width the built-in tables get wrong waits, with everything after it, for the
    // Unicode 11 widths.
    if (this.widths !== 'settled' && this.releaseForWidths === null && needsUnicode11(data)) {
      this.releaseForWidths = this.writer.hold();
      this.loadWidths();
    }
    this.writer.push(data, parsed);
  };

  private write(terminal: Terminal, data: Output, parsed: () => void): void {
    const buffer = terminal.buffer.active;
    // A user reading scrollback stays where they are; at the bottom the view follows the output.
    if (buffer.viewportY !== buffer.baseY) {
      terminal.write(data, parsed);
      return;
    }
    terminal.write(data, () => {
      this.scrollToBottom();
      parsed();
    });
  }

  /**
   * Fetches the Unicode 11 widths once, then lets what waited for them go on. When the fetch
   * fails the output still goes out, measured by the built-in widths: nothing is lost.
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
        const release = this.releaseForWidths;
        this.releaseForWidths = null;
        release?.();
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

  /**
   * The view goes: the component is no longer written to, and what it had not shown counts as
   * shown, so that a host pacing its output is not held back by a view that is gone.
   */
  dispose(): void {
    this.writer.attach(null);
    this.writer.clear();
    this.terminal = null;
  }
}
