import { describe, expect, it } from 'vitest';
import { IN_FLIGHT_UNITS, OutputWriter, SLICE_UNITS, type Output, type OutputSink } from './outputWriter';

/** Each write must hold whole characters: a cut UTF-8 sequence throws here. */
const wholeCharacters = new TextDecoder('utf-8', { fatal: true });

/** A component whose parsing the test drives: each write waits until `parseAll`. */
class FakeComponent implements OutputSink {
  written = '';
  private callbacks: Array<() => void> = [];
  maxUnparsed = 0;
  private unparsed = 0;
  largestWrite = 0;

  write(output: Output, callback: () => void): void {
    const data = typeof output === 'string' ? output : wholeCharacters.decode(output);
    this.written += data;
    this.unparsed += data.length;
    this.largestWrite = Math.max(this.largestWrite, output.length);
    this.maxUnparsed = Math.max(this.maxUnparsed, this.unparsed);
    this.callbacks.push(() => {
      this.unparsed -= data.length;
      callback();
    });
  }

  parseAll(): void {
    while (this.callbacks.length > 0) this.callbacks.shift()!();
  }
}

describe('OutputWriter', () => {
  it('hands everything over in order, in slices, never more than its bound at once', () => {
    const writer = new OutputWriter();
    const component = new FakeComponent();
    writer.attach(component);
    let expected = '';
    const acknowledged: number[] = [];
    for (let index = 0; index < 40; index += 1) {
      const chunk = `${index}:`.padEnd(50_000, String.fromCharCode(97 + (index % 26)));
      expected += chunk;
      writer.push(chunk, () => acknowledged.push(index));
    }
    expect(writer.queued).toBeGreaterThan(0);
    while (writer.queued > 0 || writer.unparsed > 0) component.parseAll();
    expect(component.written).toBe(expected);
    expect(component.maxUnparsed).toBeLessThanOrEqual(IN_FLIGHT_UNITS + SLICE_UNITS);
    expect(component.largestWrite).toBeLessThanOrEqual(SLICE_UNITS);
    expect(acknowledged).toEqual([...Array(40).keys()]);
  });

  it('acknowledges a chunk only once its last slice is parsed, and keeps surrogate pairs whole', () => {
    const writer = new OutputWriter();
    const component = new FakeComponent();
    const big = 'x'.repeat(SLICE_UNITS - 1) + '😀' + 'y'.repeat(SLICE_UNITS);
    let shown = false;
    writer.push(big, () => (shown = true));
    writer.attach(component);
    expect(shown).toBe(false);
    component.parseAll();
    expect(shown).toBe(true);
    expect(component.written).toBe(big);
  });

  it('slices UTF-8 output between characters, in order with text', () => {
    const writer = new OutputWriter();
    const component = new FakeComponent();
    writer.attach(component);
    let expected = '';
    let acknowledged = 0;
    // Two-, three- and four-byte characters across every slice boundary.
    for (const [index, character] of ['é', '€', '😀'].entries()) {
      const text = 'a'.repeat(SLICE_UNITS - 1 - index) + character.repeat(SLICE_UNITS);
      writer.push(new TextEncoder().encode(text), () => (acknowledged += 1));
      writer.push(`\r\n${index}\r\n`, () => (acknowledged += 1));
      expected += `${text}\r\n${index}\r\n`;
    }
    while (writer.queued > 0 || writer.unparsed > 0) component.parseAll();
    expect(component.written).toBe(expected);
    expect(component.largestWrite).toBeLessThanOrEqual(SLICE_UNITS);
    expect(acknowledged).toBe(6);
  });

  it('waits while held or detached; clearing counts everything as shown', () => {
    const writer = new OutputWriter();
    const component = new FakeComponent();
    writer.attach(component);
    const release = writer.hold();
    let acknowledged = 0;
    writer.push('held', () => (acknowledged += 1));
    expect(component.written).toBe('');
    release();
    release(); // a second call changes nothing
    expect(component.written).toBe('held');
    writer.push('in flight', () => (acknowledged += 1));
    writer.attach(null);
    writer.push('waiting', () => (acknowledged += 1));
    writer.clear();
    expect(acknowledged).toBe(3);
    component.parseAll(); // late callbacks of a cleared writer count nothing twice
    expect(acknowledged).toBe(3);
    expect(writer.queued).toBe(0);
  });
});
