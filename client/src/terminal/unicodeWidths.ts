// The terminal measures characters by Unicode 11 (most emoji two cells wide, the newer combining
// marks none). Those tables are a chunk of their own, fetched once the terminal is up. Until they
// are in, output is written with the component's built-in (Unicode 6) widths where the two agree:
// on every character below U+0300 (ASCII, Latin-1, Latin Extended, the IPA letters). Output
// holding anything else waits for the tables. DOM-free.

/** Below this code point the built-in widths and Unicode 11's are the same. */
export const SAME_WIDTH_BELOW = 0x300;

// (Every UTF-16 code unit of a character from U+0300 on, surrogates included, is U+0300 or above.)
const BEYOND_SAME_WIDTHS = /[\u0300-\uffff]/;

/**
 * In UTF-8, every character from U+0300 on starts with a byte from 0xCC on (U+0300 is CC 80), and
 * every byte of a character below it is under 0xCC.
 */
const FIRST_BYTE_BEYOND_SAME_WIDTHS = 0xcc;

/**
 * Whether writing `data` (text, or its UTF-8 bytes) with the built-in widths could place a
 * character differently.
 */
export function needsUnicode11(data: string | Uint8Array): boolean {
  if (typeof data === 'string') return BEYOND_SAME_WIDTHS.test(data);
  for (let index = 0; index < data.length; index += 1) {
    if (data[index] >= FIRST_BYTE_BEYOND_SAME_WIDTHS) return true;
  }
  return false;
}
