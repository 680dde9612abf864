import { describe, expect, it } from 'vitest';
import { readOutputFrame } from './outputFrames';
import { binaryOutputFrame } from './test-support/loopbackHost';

const frame = (kind: number, sessionId: string, data: string, units?: number): ArrayBuffer =>
  binaryOutputFrame(kind, sessionId, data, units).buffer as ArrayBuffer;

describe('readOutputFrame', () => {
  it('gives the message the frame stands for, with its bytes and the host-counted length', () => {
    const text = 'caf\u00e9 \u20ac \u{1f600}\r\n\x1b[1;31mred\x1b[0m';
    const message = readOutputFrame(frame(1, 's-\u00e91', text));
    expect(message).toMatchObject({ type: 'output', session_id: 's-\u00e91', data: text, units: text.length });
    expect(new TextDecoder().decode(message!.bytes)).toBe(text);
    expect(readOutputFrame(frame(2, 's', ''))).toMatchObject({ type: 'scrollback', session_id: 's', data: '', units: 0 });
    // A length past 2^31 stays positive.
    expect(readOutputFrame(frame(1, 's', 'x', 0x80000001))?.units).toBe(0x80000001);
  });

  it.each([
    ['shorter than its header', new Uint8Array([1, 0, 0, 0, 1]).buffer],
    ['of an unknown kind', frame(3, 's', 'x')],
    ['of kind 0', frame(0, 's', 'x')],
    ['cut inside its session id', new Uint8Array([1, 0, 0, 0, 0, 9, 115]).buffer],
  ])('refuses a frame %s', (_name, bytes) => {
    expect(readOutputFrame(bytes)).toBeNull();
  });
});
