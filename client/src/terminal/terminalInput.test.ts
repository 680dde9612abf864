import { describe, expect, it } from 'vitest';
import { chordAction, strayKeyData } from './terminalInput';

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

describe('strayKeyData', () => {
  const key = (name: string, chord = '', extra: { isComposing?: boolean; keyCode?: number } = {}) => ({
    ...press(chord, name, ''),
    isComposing: extra.isComposing ?? false,
    keyCode: extra.keyCode ?? 0,
  });
  it.each([
    // What the component itself would send for the key.
    [key('e'), false, 'e'],
    [key('E', 'Shift'), false, 'E'],
    [key(' '), false, ' '],
    [key('$', 'Shift'), false, '$'],
    [key('ç'), false, 'ç'],
    [key('😀'), false, '😀'],
    [key('Enter'), false, '\r'],
    [key('Backspace'), false, '\x7f'],
    [key('ArrowUp'), false, '\x1b[A'],
    [key('ArrowLeft'), true, '\x1bOD'],
    // Keys that are not typing, or not the terminal's to take.
    [key('Tab'), false, null],
    [key('Escape'), false, null],
    [key('Shift', 'Shift'), false, null],
    [key('Dead'), false, null],
    [key('c', 'Control'), false, null],
    [key('v', 'Meta'), false, null],
    [key('x', 'Alt'), false, null],
    [key('a', '', { isComposing: true }), false, null],
    [key('Process', '', { keyCode: 229 }), false, null],
  ])('%o (application cursor %s)', (event, applicationCursor, expected) => {
    expect(strayKeyData(event, applicationCursor)).toBe(expected);
  });
});
