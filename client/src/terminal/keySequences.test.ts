import { execFileSync } from 'node:child_process';
import { describe, expect, it } from 'vitest';
import { hexDump } from '../link/debugState';
import { ALT_PICKER, barKeySends, barShownFor, CTRL_PICKER, MAIN_ROW, recognitionLanguage } from './keySequences';
import { isMaskedRenderer, isSoftwareRenderer } from './webglSupport';

const table = (keys: ReadonlyArray<{ label: string; sends?: string }>) =>
  Object.fromEntries(keys.map((key) => [key.label, key.sends === undefined ? null : hexDump(key.sends)]));

describe('keyboard bar keys', () => {
  it('sends the terminal sequences of each main-row key', () => {
    expect(table(MAIN_ROW)).toEqual({
      Esc: '1b',
      Tab: '09',
      Ctrl: null,
      Alt: null,
      '↑': '1b 5b 41',
      '↓': '1b 5b 42',
      '←': '1b 5b 44',
      '→': '1b 5b 43',
      '/': '2f',
      '|': '7c',
      '~': '7e',
      'C-c': '03',
      'C-l': '0c',
      'C-d': '04',
    });
  });

  it('sends control characters from the Ctrl picker and escape pairs from the Alt picker', () => {
    expect(table(CTRL_PICKER)).toEqual({
      'C-a': '01', 'C-b': '02', 'C-e': '05', 'C-f': '06', 'C-k': '0b', 'C-n': '0e', 'C-p': '10',
      'C-r': '12', 'C-t': '14', 'C-u': '15', 'C-w': '17', 'C-x': '18', 'C-y': '19',
    });
    expect(table(ALT_PICKER)).toEqual({ 'M-b': '1b 62', 'M-f': '1b 66', 'M-d': '1b 64', 'M-.': '1b 2e' });
  });

  it.each([
    ['en-US', 'pt-BR'],
    ['pt-PT', 'pt-PT'],
    ['PT-br', 'PT-br'],
    [undefined, 'pt-BR'],
  ])('recognises speech for browser language %s in %s', (language, expected) => {
    expect(recognitionLanguage(language)).toBe(expected);
  });

  it.each([
    [false, 1024, false],
    [false, 767, true],
    [true, 1024, true],
  ])('touch %s at width %d shows the bar: %s', (touch, width, shown) => {
    expect(barShownFor(touch, width)).toBe(shown);
  });
});

describe('WebGL renderer choice', () => {
  it.each([
    ['ANGLE (Google, Vulkan 1.3.0 (SwiftShader Device (Subzero) (0x0000C0DE)), SwiftShader driver)', true],
    ['llvmpipe (LLVM 15.0.6, 256 bits)', true],
    ['Mesa Offscreen', true],
    ['ANGLE (Intel, Mesa Intel(R) UHD Graphics 620 (KBL GT2), OpenGL 4.6)', false],
    ['Apple M2', false],
  ])('%s is software: %s', (renderer, software) => {
    expect(isSoftwareRenderer(renderer)).toBe(software);
  });

  const linux = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.0 Safari/605.1.15';
  const iphone = 'Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Mobile/15E148';
  it.each([
    ['Apple GPU', linux, true],
    ['Apple GPU', iphone, false],
    ['ANGLE (Intel, Mesa Intel(R) UHD Graphics 620 (KBL GT2), OpenGL 4.6)', linux, false],
  ])('%s under %s is a stand-in name: %s', (renderer, userAgent, masked) => {
    expect(isMaskedRenderer(renderer, userAgent)).toBe(masked);
  });
});

/** The key capabilities of xterm-256color, as terminfo spells them (\E for ESC). */
function terminfoKeys(): Record<string, string> {
  const text = execFileSync('infocmp', ['-1', 'xterm-256color'], { encoding: 'utf8' });
  const keys: Record<string, string> = {};
  for (const line of text.split('\n')) {
    const match = /^\s+(\w+)=(.*),$/.exec(line);
    if (match) keys[match[1]] = match[2].replace(/\\E/g, '\x1b');
  }
  return keys;
}

describe('the bar arrows against xterm-256color', () => {
  const terminfo = terminfoKeys();
  // Terminfo gives the keys in application mode (its keypad-transmit string turns that mode on);
  // xterm sends CSI in place of SS3 in normal mode.
  const arrows = [
    ['\u2191', 'kcuu1'],
    ['\u2193', 'kcud1'],
    ['\u2190', 'kcub1'],
    ['\u2192', 'kcuf1'],
  ] as const;
  it.each(arrows)('%s sends %s in application mode and its CSI form in normal mode', (label, capability) => {
    const key = MAIN_ROW.find((candidate) => candidate.label === label)!;
    const application = terminfo[capability];
    expect(application.slice(0, 2)).toBe('\u001bO');
    expect(application).toMatch(/^.O[A-D]$/);
    expect(barKeySends(key, true)).toBe(application);
    expect(barKeySends(key, false)).toBe(application.replace('\x1bO', '\x1b['));
  });

  it('keypad transmit mode is the application cursor mode the bar follows', () => {
    expect(terminfo.smkx).toContain('\x1b[?1h');
  });

  it('other keys send the same in both modes', () => {
    for (const key of MAIN_ROW.filter((candidate) => candidate.cursor === undefined)) {
      expect(barKeySends(key, true)).toBe(key.sends);
      expect(barKeySends(key, false)).toBe(key.sends);
    }
  });
});
