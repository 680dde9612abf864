// Acknowledgements of terminal output. A host that announces `output_window` in its `welcome`
// sends no more of a session's output than that (UTF-16 code units of `data`) before the client
// says it has been shown: its program then blocks, so an interrupt meets a short queue instead of
// minutes of output already on its way. The client acknowledges a frame once every view that got
// it has parsed it (the terminal component's write callback), batched so that the
// acknowledgements stay few. DOM-free.

/** Acknowledged at once when this share of the window has been parsed. */
export const ACK_SHARE_OF_WINDOW = 4;
/**
 * Longest wait before a smaller amount is acknowledged: long enough to gather the frames of a
 * burst into one message, far shorter than the time a window of output takes to arrive.
 */
export const ACK_DELAY_MS = 25;

export type AckSender = (sessionId: string, length: number) => void;

const nothing = (): void => {};

export class OutputAcknowledger {
  private generation = 0;
  private window = 0;
  private send: AckSender | null = null;
  private readonly pending = new Map<string, number>();
  private timer: ReturnType<typeof setTimeout> | null = null;

  /** Whether the current connection's host takes acknowledgements. */
  get enabled(): boolean {
    return this.window > 0;
  }

  /**
   * A connection's `welcome`: `window` is its `output_window` (0 when it has none), `send`
   * delivers an acknowledgement on that connection. What earlier connections' views parse later
   * is not counted for this one.
   */
  start(window: number, send: AckSender | null): void {
    this.stop();
    this.window = send && Number.isSafeInteger(window) && window > 0 ? window : 0;
    this.send = this.window > 0 ? send : null;
  }

  /** The connection is gone: nothing more is acknowledged until the next `start`. */
  stop(): void {
    this.generation += 1;
    this.window = 0;
    this.send = null;
    this.pending.clear();
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
  }

  /**
   * The function each of `views` views calls once it has parsed a frame of `length` code units
   * of the session's output; the frame counts as shown after the last of them. No views: shown
   * at once (nothing on this page will show it). Calling it more than `views` times counts once.
   */
  receipt(sessionId: string, length: number, views: number): () => void {
    if (!this.enabled || length === 0) return nothing;
    if (views <= 0) {
      this.add(sessionId, length);
      return nothing;
    }
    const generation = this.generation;
    let waiting = views;
    return () => {
      if (waiting <= 0) return;
      waiting -= 1;
      if (waiting === 0 && generation === this.generation) this.add(sessionId, length);
    };
  }

  private add(sessionId: string, length: number): void {
    const total = (this.pending.get(sessionId) ?? 0) + length;
    this.pending.set(sessionId, total);
    if (total >= this.window / ACK_SHARE_OF_WINDOW) {
      this.pending.delete(sessionId);
      this.send?.(sessionId, total);
      return;
    }
    this.timer ??= setTimeout(this.flush, ACK_DELAY_MS);
  }

  private readonly flush = (): void => {
    this.timer = null;
    const send = this.send;
    const entries = [...this.pending];
    this.pending.clear();
    if (send) for (const [sessionId, length] of entries) send(sessionId, length);
  };
}
