// The bounded line list behind the session store's `lines`: a ring of 501 entries that takes one
// output chunk in constant time. Readers get a plain array, built only when they ask for it and
// only once per change, so a stream of output frames costs no copy of the list per frame.

/** One entry of the line list. */
export interface TerminalLine {
  /** 1 for the first line of the page's life, then one more per line; never reset. */
  id: number;
  /** The frame's or output chunk's text, not split at line breaks. */
  text: string;
  /** Milliseconds since the epoch when the line was added. */
  timestamp: number;
  type: string;
}

/** The list keeps this many older lines before appending a new one (so 501 at most). */
export const MAX_KEPT_LINES = 500;
const CAPACITY = MAX_KEPT_LINES + 1;

const utf8 = new TextDecoder();

// Ids count over the page's life, across every record and every clear.
let nextLineId = 1;

export class LineRecord {
  private readonly ring = new Array<TerminalLine | undefined>(CAPACITY);
  /** Index of the oldest entry. */
  private start = 0;
  private count = 0;
  /** The array last handed out; dropped on every change. */
  private snapshot: TerminalLine[] | null = [];

  get length(): number {
    return this.count;
  }

  /**
   * Appends one entry, dropping the oldest once 501 are held. Text that came as UTF-8 bytes is
   * decoded when the entry's `text` is first read.
   */
  append(text: string | Uint8Array, type: string): void {
    const id = nextLineId++;
    const timestamp = Date.now();
    let entry: TerminalLine;
    if (typeof text === 'string') {
      entry = { id, text, timestamp, type };
    } else {
      let decoded: string | undefined;
      entry = {
        id,
        get text() {
          return (decoded ??= utf8.decode(text));
        },
        timestamp,
        type,
      };
    }
    if (this.count < CAPACITY) {
      this.ring[(this.start + this.count) % CAPACITY] = entry;
      this.count += 1;
    } else {
      this.ring[this.start] = entry;
      this.start = (this.start + 1) % CAPACITY;
    }
    this.snapshot = null;
  }

  clear(): void {
    this.ring.fill(undefined);
    this.start = 0;
    this.count = 0;
    this.snapshot = null;
  }

  /** Takes the given entries as the record (the newest 501 of them), ids as they are. */
  replace(lines: readonly TerminalLine[]): void {
    this.clear();
    const from = Math.max(0, lines.length - CAPACITY);
    for (let index = from; index < lines.length; index += 1) this.ring[this.count++] = lines[index];
  }

  /** The entries oldest first: the same array until the record changes, a new one after. */
  toArray(): TerminalLine[] {
    if (this.snapshot) return this.snapshot;
    const lines = new Array<TerminalLine>(this.count);
    for (let index = 0; index < this.count; index += 1) lines[index] = this.ring[(this.start + index) % CAPACITY]!;
    this.snapshot = lines;
    return lines;
  }
}
