import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  dispatchAlertAction,
  isAlertMessage,
  playAlertSound,
  resetAlertAudioForTests,
  setAlertActionHandler,
} from './alerts';

const alert = { type: 'alert', id: 'a1', event: 'tool_use', title: 'Run rm?', detail: 'rm -rf build', timestamp: 1 };

describe('isAlertMessage', () => {
  it.each([
    ['a full alert', alert, true],
    ['an alert with any severity', { ...alert, severity: 'weird' }, true],
    ['a string timestamp', { ...alert, timestamp: '1' }, false],
    ['a missing detail', { ...alert, detail: undefined }, false],
    ['a numeric id', { ...alert, id: 7 }, false],
    ['another type', { ...alert, type: 'output' }, false],
    ['null', null, false],
    ['a string', 'alert', false],
  ])('%s', (_name, value, expected) => {
    expect(isAlertMessage(value)).toBe(expected);
  });
});

interface Recorded {
  type?: string;
  frequency?: number;
  gainSet?: [number, number];
  ramp?: [number, number];
  linearRamp?: boolean;
  start?: number;
  stop?: number;
  chain: string[];
}

function installFakeAudio(now = 5): Recorded[] {
  const tones: Recorded[] = [];
  class FakeAudioContext {
    currentTime = now;
    destination = { name: 'destination' };
    createOscillator() {
      const tone: Recorded = { chain: [] };
      tones.push(tone);
      return {
        set type(value: string) {
          tone.type = value;
        },
        frequency: {
          set value(value: number) {
            tone.frequency = value;
          },
        },
        connect: (node: { name?: string }) => tone.chain.push(`osc->${node.name ?? 'gain'}`),
        start: (at: number) => (tone.start = at),
        stop: (at: number) => (tone.stop = at),
      };
    }
    createGain() {
      const tone = () => tones[tones.length - 1];
      return {
        name: 'gain',
        gain: {
          setValueAtTime: (value: number, at: number) => (tone().gainSet = [value, at]),
          exponentialRampToValueAtTime: (value: number, at: number) => (tone().ramp = [value, at]),
          linearRampToValueAtTime: () => (tone().linearRamp = true),
        },
        connect: (node: { name?: string }) => tone().chain.push(`gain->${node.name}`),
      };
    }
  }
  vi.stubGlobal('AudioContext', FakeAudioContext);
  return tones;
}

describe('playAlertSound', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    resetAlertAudioForTests();
  });

  it.each([
    ['critical', 880, 'square', 0.5],
    ['warning', 660, 'triangle', 0.3],
    ['info', 440, 'sine', 0.3],
    ['loud', 440, 'sine', 0.3],
    [undefined, 440, 'sine', 0.3],
  ])('severity %s plays %i Hz %s for %f s with a geometric fade', (severity, frequency, waveform, seconds) => {
    const tones = installFakeAudio(5);
    playAlertSound(severity);
    expect(tones).toHaveLength(1);
    const [tone] = tones;
    expect(tone.type).toBe(waveform);
    expect(tone.frequency).toBe(frequency);
    expect(tone.gainSet).toEqual([0.3, 5]);
    expect(tone.ramp).toEqual([0.01, 5 + seconds]);
    expect(tone.linearRamp).toBeUndefined();
    expect(tone.chain).toEqual(['osc->gain', 'gain->destination']);
    expect(tone.start).toBe(5);
    expect(tone.stop).toBe(5 + seconds);
  });

  it('reuses one audio context for the life of the page', () => {
    const constructed = vi.fn();
    class CountingContext {
      constructor() {
        constructed();
      }
      currentTime = 0;
      destination = {};
      createOscillator = () => ({ frequency: {}, connect() {}, start() {}, stop() {} });
      createGain = () => ({ gain: { setValueAtTime() {}, exponentialRampToValueAtTime() {} }, connect() {} });
    }
    vi.stubGlobal('AudioContext', CountingContext);
    playAlertSound('info');
    playAlertSound('critical');
    expect(constructed).toHaveBeenCalledTimes(1);
  });

  it('uses the vendor-prefixed context where only that exists', () => {
    const tones = installFakeAudio();
    const prefixed = (globalThis as unknown as { AudioContext: unknown }).AudioContext;
    vi.stubGlobal('AudioContext', undefined);
    vi.stubGlobal('webkitAudioContext', prefixed);
    playAlertSound('warning');
    expect(tones[0]?.frequency).toBe(660);
  });

  it('is silent, not failing, without audio or with a refusing context', () => {
    vi.stubGlobal('AudioContext', undefined);
    expect(() => playAlertSound('critical')).not.toThrow();
    resetAlertAudioForTests();
    vi.stubGlobal(
      'AudioContext',
      class {
        constructor() {
          throw new Error('not allowed');
        }
      },
    );
    expect(() => playAlertSound('critical')).not.toThrow();
  });
});

describe('alert action handler', () => {
  afterEach(() => setAlertActionHandler(null));

  it('does nothing without a handler', () => {
    expect(() => dispatchAlertAction('a1', 'approve')).not.toThrow();
  });

  it('a second handler replaces the first', () => {
    const first = vi.fn();
    const second = vi.fn();
    setAlertActionHandler(first);
    setAlertActionHandler(second);
    dispatchAlertAction('a1', 'reject');
    expect(first).not.toHaveBeenCalled();
    expect(second).toHaveBeenCalledWith('a1', 'reject');
  });
});
