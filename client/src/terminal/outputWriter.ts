// Writes a session's output into the terminal component without ever letting the component's
// own write queue grow: that queue discards data past its limit, and whatever sits in it is
// parsed before anything typed later shows. Output is handed over in slices, a bounded amount at
// a time, the next on the component's callback for the last; the rest waits here, in order, and
// is never dropped. Each chunk's `parsed` runs once its last slice has been parsed, which is what
// acknowledges it to a host that paces its output. Output is text, or UTF-8 bytes (the
// component decodes those faster); sizes here count UTF-16 code units of text and bytes alike.
// DOM-free.

/** Output as the component takes it. */
export type Output = string | Uint8Array;

/** The component's write: `callback` runs once `data` has been parsed. */
export interface OutputSink {
  write(data: Output, callback: () => void): void;
}

/**
 * UTF-16 code units (or bytes) per write call. The component parses one call's data in one go and checks
 * its time budget only between calls, so this bounds how long one slice can hold the page's
 * thread: 16 Ki of plain text parses in about a millisecond, of dense colour sequences in a few.
 */
export const SLICE_UNITS = 16 * 1024;
/**
 * Handed to the component and not yet parsed. Enough for the component never to wait for the
 * next slice (it parses up to its frame budget before yielding), far under its discard limit.
 */
export const IN_FLIGHT_UNITS = 256 * 1024;

interface Chunk {
  data: Output;
  offset: number;
  parsed: (() => void) | undefined;
}

export class OutputWriter {
  private readonly queue: Chunk[] = [];
  private head = 0;
  private waiting = 0;
  private inFlight = 0;
  private sink: OutputSink | null = null;
  private holds = 0;
  private generation = 0;
  /** Receipts of the chunks whose last slice is with the component, in order. */
  private readonly inFlightReceipts: Array<() => void> = [];

  /** Output not yet handed to the component, in UTF-16 code units. */
  get queued(): number {
    return this.waiting;
  }

  /** Handed over and not yet parsed. */
  get unparsed(): number {
    return this.inFlight;
  }

  push(data: Output, parsed?: () => void): void {
    if (data.length === 0) {
      parsed?.();
      return;
    }
    this.queue.push({ data, offset: 0, parsed });
    this.waiting += data.length;
    this.pump();
  }

  /** Output goes to `sink` from now on (null: it waits here). */
  attach(sink: OutputSink | null): void {
    this.sink = sink;
    this.pump();
  }

  /** Output waits here until the returned function is called (each hold released once). */
  hold(): () => void {
    this.holds += 1;
    let released = false;
    return () => {
      if (released) return;
      released = true;
      this.holds -= 1;
      this.pump();
    };
  }

  /**
   * Forgets what waits and what is being parsed (the view goes away, or the screen is replaced):
   * all of it counts as shown, so a host that paces its output is not held back by a view that
   * is gone.
   */
  clear(): void {
    this.generation += 1;
    this.inFlight = 0;
    const chunks = this.queue.slice(this.head);
    this.queue.length = 0;
    this.head = 0;
    this.waiting = 0;
    for (const chunk of chunks) chunk.parsed?.();
    for (const parsed of this.inFlightReceipts.splice(0)) parsed();
  }

  private pump(): void {
    const sink = this.sink;
    if (!sink || this.holds > 0) return;
    while (this.inFlight < IN_FLIGHT_UNITS && this.head < this.queue.length) {
      const chunk = this.queue[this.head];
      const end = sliceEnd(chunk.data, chunk.offset);
      const slice =
        chunk.offset === 0 && end === chunk.data.length
          ? chunk.data
          : typeof chunk.data === 'string'
            ? chunk.data.slice(chunk.offset, end)
            : chunk.data.subarray(chunk.offset, end);
      chunk.offset = end;
      const last = end === chunk.data.length;
      if (last) {
        this.queue[this.head] = undefined as unknown as Chunk;
        this.head += 1;
        if (this.head > 1024 && this.head * 2 > this.queue.length) {
          this.queue.splice(0, this.head);
          this.head = 0;
        }
      }
      this.waiting -= slice.length;
      this.inFlight += slice.length;
      const parsed = last ? chunk.parsed : undefined;
      if (parsed) this.inFlightReceipts.push(parsed);
      const generation = this.generation;
      sink.write(slice, () => {
        if (generation !== this.generation) return;
        this.inFlight -= slice.length;
        if (parsed) this.inFlightReceipts.shift()?.();
        this.pump();
      });
    }
  }
}

/** Where the slice of `data` from `offset` ends: a character is never cut in two. */
function sliceEnd(data: Output, offset: number): number {
  let end = Math.min(data.length, offset + SLICE_UNITS);
  if (end === data.length) return end;
  if (typeof data === 'string') {
    // A surrogate pair stays in one slice.
    const code = data.charCodeAt(end - 1);
    return code >= 0xd800 && code <= 0xdbff ? end + 1 : end;
  }
  // Nor does a UTF-8 sequence: the slice ends before the continuation bytes of the last one.
  const cut = end;
  while (end > offset && (data[end] & 0xc0) === 0x80) end -= 1;
  return end > offset ? end : cut;
}
