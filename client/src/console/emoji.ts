// Whether the page can draw colour emoji. Without a colour-emoji font (a bare Linux desktop) an
// emoji is drawn as an empty box, so the screens show a text stand-in instead. The answer is
// measured once per page by drawing a robot face on a small canvas: a colour font paints
// coloured pixels, the box of a missing glyph only the fill colour.

let measured: boolean | undefined;

function measure(): boolean {
  if (typeof document === 'undefined') return true;
  try {
    const canvas = document.createElement('canvas');
    canvas.width = canvas.height = 24;
    const context = canvas.getContext('2d', { willReadFrequently: true });
    if (!context) return true;
    context.fillStyle = '#000';
    context.textBaseline = 'top';
    context.font = '20px sans-serif';
    context.fillText('\u{1F916}', 0, 0);
    const pixels = context.getImageData(0, 0, 24, 24).data;
    for (let i = 0; i < pixels.length; i += 4) {
      const [r, g, b, a] = [pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]];
      if (a > 0 && (r !== g || g !== b)) return true;
    }
    return false;
  } catch {
    // No canvas to ask: keep the emoji, as a browser without canvas is rare and usually has them.
    return true;
  }
}

/** True when colour emoji show as pictures on this page. */
export function hasColourEmoji(): boolean {
  measured ??= measure();
  return measured;
}

/** The emoji where the page can draw it, else the stand-in. */
export function emojiOr(emoji: string, standIn: string): string {
  return hasColourEmoji() ? emoji : standIn;
}

/** For tests: forget the measured answer. */
export function resetEmojiSupport(value?: boolean): void {
  measured = value;
}
