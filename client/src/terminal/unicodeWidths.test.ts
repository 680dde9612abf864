import { Unicode11Addon } from '@xterm/addon-unicode11';
import { describe, expect, it } from 'vitest';
import { needsUnicode11, SAME_WIDTH_BELOW } from './unicodeWidths';

interface WidthProvider {
  wcwidth(codepoint: number): number;
}

/** Unicode 11's widths as the add-on registers them with a terminal. */
function unicode11(): WidthProvider {
  let provider: WidthProvider | undefined;
  new Unicode11Addon().activate({ unicode: { register: (registered: WidthProvider) => (provider = registered) } } as never);
  return provider!;
}

// The component's built-in widths (Unicode 6) for the code points this check covers: none for C0
// and C1 controls and DEL, one cell for the rest; no combining mark or wide character lies below
// U+0300 in Unicode 6.
const builtinBelowCombiningMarks = (codepoint: number) =>
  codepoint === 0 ? 0 : codepoint < 32 || (codepoint >= 0x7f && codepoint < 0xa0) ? 0 : 1;

describe('Unicode 11 widths', () => {
  it('match the built-in ones on every code point the page writes without them', () => {
    const provider = unicode11();
    for (let codepoint = 0; codepoint < SAME_WIDTH_BELOW; codepoint += 1) {
      expect(provider.wcwidth(codepoint), codepoint.toString(16)).toBe(builtinBelowCombiningMarks(codepoint));
    }
    // Where they part: a combining mark, and an emoji two cells wide.
    expect(provider.wcwidth(0x300)).toBe(0);
    expect(provider.wcwidth(0x1f600)).toBe(2);
  });

  it.each([
    ['', false],
    ['plain ASCII ~/$HOME | wc -c\r\n\x1b[1;32mok\x1b[0m', false],
    ['Ação, ñé, ÿ, ʼ (U+02BC), \u02ff (the last one below)', false],
    ['e\u0301', true],
    ['box ─┼─', true],
    ['emoji 😀', true],
    ['中文', true],
  ])('%j needs them: %s (as text and as UTF-8 bytes)', (data, needed) => {
    expect(needsUnicode11(data)).toBe(needed);
    expect(needsUnicode11(new TextEncoder().encode(data))).toBe(needed);
  });
});
