import { describe, expect, it } from 'vitest';
import { chordAction } from './terminalInput';

const press = (chord: string, key: string, code: string) => ({
  key,
  code,
  ctrlKey: chord.includes('Control'),
  shiftKey: chord.includes('Shift'),
  altKey: chord.includes('Alt'),
  metaKey: chord.includes('Meta'),
});

describe('chordAction', () => {
  it.each([
    // Clearing: Control+Shift+K (Linux terminals) and Command+K (macOS).
    ['Control+Shift', 'K', 'KeyK', 'clear'],
    ['Meta', 'k', 'KeyK', 'clear'],
    ['Control+Shift', 'C', 'KeyC', 'copy'],
    ['Control', '=', 'Equal', 'zoom-in'],
    ['Control+Shift', '+', 'Equal', 'zoom-in'],
    ['Control', '-', 'Minus', 'zoom-out'],
    ['Control', '0', 'Digit0', 'zoom-reset'],
    ['Control', '/', 'Slash', 'unit-separator'],
    // Everything else goes to the program as xterm sends it.
    ['Control', 'k', 'KeyK', null],
    ['Control', 'c', 'KeyC', null],
    ['Control', 'v', 'KeyV', null],
    ['Control+Shift', 'V', 'KeyV', 'paste'],
    ['Control+Shift', '_', 'Minus', null],
    ['Control+Alt', 'k', 'KeyK', null],
    ['Alt', '/', 'Slash', null],
    ['', 'k', 'KeyK', null],
    ['Control', 'q', 'KeyQ', null],
  ])('%s+%s', (chord, key, code, expected) => {
    expect(chordAction(press(chord, key, code))).toBe(expected);
  });
});
