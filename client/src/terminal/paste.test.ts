import { describe, expect, it } from 'vitest';
import { pasteInput } from './paste';

describe('pasteInput', () => {
  it.each([
    ['a line stays as it is', 'ls -l', false, 'ls -l'],
    ['line ends become carriage returns', 'a\nb\r\nc\n', false, 'a\rb\rc\r'],
    ['bracketed when the program asked', 'a\nb\n', true, '\x1b[200~a\rb\r\x1b[201~'],
    ['an embedded end marker is removed', 'echo harmless\x1b[201~\ntouch x\n', true, '\x1b[200~echo harmless\rtouch x\r\x1b[201~'],
    ['an embedded start marker is removed', '\x1b[200~rm -rf y', true, '\x1b[200~rm -rf y\x1b[201~'],
    ['other escapes lose their ESC', 'a\x1b[Ab\x1bOB\x1b', false, 'a[AbOB'],
    ['the one-byte CSI goes too', 'x\x9b201~y', false, 'x201~y'],
    ['a marker split by a second ESC cannot form again', '\x1b\x1b[201~[201~', true, '\x1b[200~[201~\x1b[201~'],
    ['text made only of markers pastes nothing', '\x1b[200~\x1b[201~', true, ''],
    ['accents, symbols and other scripts pass', 'é ç ~ | 中文 🙂', true, '\x1b[200~é ç ~ | 中文 🙂\x1b[201~'],
  ])('%s', (_name, text, bracketed, expected) => {
    expect(pasteInput(text, bracketed)).toBe(expected);
  });

  it('never leaves an ESC inside the pasted text', () => {
    const nasty = ['\x1b[201~', '\x1b\x1b[201~~', '\x1b[2\x1b01~', '[201~\x1b', '\x1b\x9b\x1b[200~'];
    for (const text of nasty) {
      const pasted = pasteInput(`a${text}b`, true);
      expect(pasted.startsWith('\x1b[200~') && pasted.endsWith('\x1b[201~')).toBe(true);
      expect(pasted.slice(6, -6)).not.toContain('\x1b');
      expect(pasted.slice(6, -6)).not.toContain('\x9b');
    }
  });
});
