// Output that arrives before the terminal component has loaded. Bounded, so a terminal that never
// opens (a chunk that fails to load) cannot grow the page without end. DOM-free.

/** Bound of the queued output, in UTF-16 code units (8 Mi; a coloured screenful is ~10 Ki). */
export const PENDING_OUTPUT_LIMIT = 8 * 1024 * 1024;

export class PendingOutput {
  private chunks: string[] = [];
  private head = 0;
  private size = 0;
  private dropped = false;

  constructor(private readonly limit = PENDING_OUTPUT_LIMIT) {}

  /** Queues a chunk, dropping the oldest ones beyond the bound. Returns true on the first drop. */
  push(data: string): boolean {
    this.chunks.push(data);
    this.size += data.length;
    let firstDrop = false;
    while (this.size > this.limit && this.head < this.chunks.length - 1) {
      this.size -= this.chunks[this.head].length;
      this.chunks[this.head] = '';
      this.head++;
      if (!this.dropped) firstDrop = this.dropped = true;
    }
    // Compact now and then so the dropped slots do not pile up.
    if (this.head > 1024 && this.head * 2 > this.chunks.length) {
      this.chunks = this.chunks.slice(this.head);
      this.head = 0;
    }
    return firstDrop;
  }

  /** Whether anything was dropped since the last drain. */
  get hasDropped(): boolean {
    return this.dropped;
  }

  get length(): number {
    return this.chunks.length - this.head;
  }

  /** Code units queued. */
  get codeUnits(): number {
    return this.size;
  }

  /** Takes every queued chunk in arrival order and empties the queue. */
  drain(): string[] {
    const taken = this.chunks.slice(this.head);
    this.chunks = [];
    this.head = 0;
    this.size = 0;
    this.dropped = false;
    return taken;
  }
}
