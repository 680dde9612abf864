// The cursor's blink, driven by a timer. The terminal component's default renderer blinks the
// cursor with an endless CSS animation, which keeps the page drawing a frame at every display
// refresh for as long as the terminal has the keyboard; those frames hold back the frame that
// draws new output, so every typed key's echo waited a frame or more. Here the page draws only
// when the cursor changes phase, twice a second. DOM-free: the caller shows or hides the cursor.

/** Each phase of the blink (on, then off), as long as the component's own one-second cycle. */
export const CURSOR_BLINK_PHASE_MS = 500;

/** Marks the terminal's host element while the blinking cursor is in its off phase. */
export const CURSOR_OFF_ATTRIBUTE = 'data-cursor-off';

export class CursorBlink {
  private timer: ReturnType<typeof setTimeout> | undefined;
  private visible = true;
  private running = false;

  constructor(
    private readonly show: (visible: boolean) => void,
    private readonly phaseMs = CURSOR_BLINK_PHASE_MS,
  ) {}

  /** Starts blinking (the terminal took the keyboard), with the cursor shown. */
  start(): void {
    this.running = true;
    this.restart();
  }

  /**
   * Shows the cursor and starts a new cycle: the screen was drawn (typing, output), and a cursor
   * that moves stays visible while it moves.
   */
  restart(): void {
    if (!this.running) return;
    clearTimeout(this.timer);
    this.setVisible(true);
    this.timer = setTimeout(this.toggle, this.phaseMs);
  }

  /** Stops blinking and leaves the cursor shown (the terminal lost the keyboard). */
  stop(): void {
    this.running = false;
    clearTimeout(this.timer);
    this.timer = undefined;
    this.setVisible(true);
  }

  private readonly toggle = (): void => {
    this.setVisible(!this.visible);
    this.timer = setTimeout(this.toggle, this.phaseMs);
  };

  private setVisible(visible: boolean): void {
    if (visible === this.visible) return;
    this.visible = visible;
    this.show(visible);
  }
}
