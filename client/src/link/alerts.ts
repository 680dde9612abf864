// Alert toolkit: recognises the host's `alert` messages, plays a short tone whose pitch, waveform
// and length follow the alert's severity, and routes actions chosen on a native notification to
// whichever part of the client registered to answer them. DOM-free apart from the audio context,
// which is looked up on the global object when the first tone plays.

export type AlertSeverity = 'critical' | 'warning' | 'info';

export interface AlertMessage {
  type: 'alert';
  id: string;
  event: string;
  title: string;
  detail: string;
  timestamp: number;
  severity?: string;
}

export interface AlertTone {
  frequency: number;
  waveform: OscillatorType;
  seconds: number;
}

/** Tone per severity; anything outside the table sounds like "info". */
export const alertFrequencies: Record<AlertSeverity, AlertTone> = {
  critical: { frequency: 880, waveform: 'square', seconds: 0.5 },
  warning: { frequency: 660, waveform: 'triangle', seconds: 0.3 },
  info: { frequency: 440, waveform: 'sine', seconds: 0.3 },
};

const START_GAIN = 0.3;
// An exponential ramp cannot reach 0; 0.01 is inaudible and ends the tone without a click.
const END_GAIN = 0.01;

export function toneFor(severity: unknown): AlertTone {
  if (severity === 'critical' || severity === 'warning') return alertFrequencies[severity];
  return alertFrequencies.info;
}

export function isAlertMessage(value: unknown): value is AlertMessage {
  if (typeof value !== 'object' || value === null) return false;
  const message = value as Record<string, unknown>;
  return (
    message.type === 'alert' &&
    typeof message.id === 'string' &&
    typeof message.event === 'string' &&
    typeof message.title === 'string' &&
    typeof message.detail === 'string' &&
    typeof message.timestamp === 'number'
  );
}

type AudioContextConstructor = new () => AudioContext;

let audioContext: AudioContext | null = null;

function pageAudioContext(): AudioContext | null {
  if (audioContext) return audioContext;
  const scope = globalThis as unknown as {
    AudioContext?: AudioContextConstructor;
    webkitAudioContext?: AudioContextConstructor;
  };
  const Constructor = scope.AudioContext ?? scope.webkitAudioContext;
  if (!Constructor) return null;
  audioContext = new Constructor();
  return audioContext;
}

/** Plays the severity's tone. Never throws: without audio support there is simply no tone. */
export function playAlertSound(severity?: string): void {
  try {
    const context = pageAudioContext();
    if (!context) return;
    const tone = toneFor(severity);
    const oscillator = context.createOscillator();
    const gain = context.createGain();
    const now = context.currentTime;
    oscillator.type = tone.waveform;
    oscillator.frequency.value = tone.frequency;
    gain.gain.setValueAtTime(START_GAIN, now);
    gain.gain.exponentialRampToValueAtTime(END_GAIN, now + tone.seconds);
    oscillator.connect(gain);
    gain.connect(context.destination);
    oscillator.start(now);
    oscillator.stop(now + tone.seconds);
  } catch {
    // No audio (or a context that refuses): alerts still show, silently.
  }
}

export type AlertActionHandler = (notificationTag: string, actionId: string) => void;

let alertActionHandler: AlertActionHandler | null = null;

/** Replaces the one handler that answers actions chosen on native notifications. */
export function setAlertActionHandler(handler: AlertActionHandler | null): void {
  alertActionHandler = handler;
}

export function dispatchAlertAction(notificationTag: string, actionId: string): void {
  alertActionHandler?.(notificationTag, actionId);
}

/** Test hook: forgets the page's audio context so a test can install another. */
export function resetAlertAudioForTests(): void {
  audioContext = null;
}
