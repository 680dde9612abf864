import { describe, expect, it } from 'vitest';
import { hexDump } from '../link/debugState';
import { ALT_PICKER, barShownFor, CTRL_PICKER, MAIN_ROW, recognitionLanguage } from './keySequences';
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
