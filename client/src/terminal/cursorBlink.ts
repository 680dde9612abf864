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
  /** When the screen was last drawn; the cursor stays shown a full phase after it. */
  private drawnAt = 0;

  constructor(
    private readonly show: (visible: boolean) => void,
    private readonly phaseMs = CURSOR_BLINK_PHASE_MS,
    private readonly now: () => number = () => performance.now(),
  ) {}

  /** Starts blinking (the terminal took the keyboard), with the cursor shown. */
  start(): void {
    this.running = true;
    clearTimeout(this.timer);
    this.drawnAt = this.now();
    this.setVisible(true);
    this.timer = setTimeout(this.toggle, this.phaseMs);
  }

  /**
   * The screen was drawn (typing, output): the cursor shows at once and stays shown a full phase,
   * so a cursor that moves stays visible while it moves. Called on every frame the terminal draws,
   * so it only notes the time; the running timer looks at it when it fires.
   */
  restart(): void {
    if (!this.running) return;
    this.drawnAt = this.now();
    this.setVisible(true);
  }

  /** Stops blinking and leaves the cursor shown (the terminal lost the keyboard). */
  stop(): void {
    this.running = false;
    clearTimeout(this.timer);
    this.timer = undefined;
    this.setVisible(true);
  }

  private readonly toggle = (): void => {
    const shownFor = this.now() - this.drawnAt;
    if (this.visible && shownFor < this.phaseMs) {
      // Drawn during this phase: the off phase waits until a full phase after that drawing.
      this.timer = setTimeout(this.toggle, this.phaseMs - shownFor);
      return;
    }
    this.setVisible(!this.visible);
    this.timer = setTimeout(this.toggle, this.phaseMs);
  };

  private setVisible(visible: boolean): void {
    if (visible === this.visible) return;
    this.visible = visible;
    this.show(visible);
  }
}
