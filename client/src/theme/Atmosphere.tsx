// The decorative layer behind the whole client: a faint green grid, a stepped dark vignette and
// scanlines, like an old monitor. One element per line, redrawn only when the window size changes.
// It is drawn once the page has started and is idle: a few hundred elements that the first
// screen (the terminal coming up, its first output) need not wait for, and that the screens in
// front mostly cover.
import { useEffect, useMemo, useState } from 'preact/hooks';
import { useWindowDimensions } from '../ui/dimensions';
import { View } from '../ui/View';
import { atmosphereLayout } from './markup';
import { theme, VIGNETTE_FRAMES } from './tokens';

/** Not drawn before this time of the page (its start: a pairing link's terminal coming up). */
const DRAW_NOT_BEFORE_MS = 1000;
/** Longest wait for an idle moment after that (and the wait where there are no idle callbacks). */
const DRAW_LATEST_MS = 300;

/** True from the page's first idle moment after its start. */
function useDrawnWhenIdle(): boolean {
  const [drawn, setDrawn] = useState(false);
  useEffect(() => {
    const scope = globalThis as {
      requestIdleCallback?: (callback: () => void, options: { timeout: number }) => number;
      cancelIdleCallback?: (handle: number) => void;
    };
    let idle: number | undefined;
    const draw = () => setDrawn(true);
    const timer = setTimeout(
      () => {
        if (scope.requestIdleCallback) idle = scope.requestIdleCallback(draw, { timeout: DRAW_LATEST_MS });
        else draw();
      },
      Math.max(0, DRAW_NOT_BEFORE_MS - performance.now()),
    );
    return () => {
      clearTimeout(timer);
      if (idle !== undefined) scope.cancelIdleCallback?.(idle);
    };
  }, []);
  return drawn;
}

export function Atmosphere() {
  const { width, height } = useWindowDimensions();
  const drawn = useDrawnWhenIdle();
  return useMemo(() => {
    if (!drawn) return null;
    const layout = atmosphereLayout(width, height);
    const { gridColor, scanlineColor } = theme.effects;
    return (
      <View
        pointerEvents="none"
        accessibilityElementsHidden
        testID="atmosphere"
        style={{ position: 'absolute', top: 0, left: 0, right: 0, bottom: 0, overflow: 'hidden' }}
      >
        {layout.gridColumns.map((x) => (
          <div key={`c${x}`} style={{ position: 'absolute', left: `${x}px`, top: '0', width: '1px', height: '100%', background: gridColor }} />
        ))}
        {layout.gridRows.map((y) => (
          <div key={`r${y}`} style={{ position: 'absolute', top: `${y}px`, left: '0', height: '1px', width: '100%', background: gridColor }} />
        ))}
        {VIGNETTE_FRAMES.map((frame) => (
          <div
            key={`v${frame.inset}`}
            style={{
              position: 'absolute',
              top: `${frame.inset}px`,
              left: `${frame.inset}px`,
              right: `${frame.inset}px`,
              bottom: `${frame.inset}px`,
              border: `28px solid rgba(0, 0, 0, ${frame.alpha})`,
              borderRadius: '48px',
            }}
          />
        ))}
        {layout.scanlines.map((y) => (
          <div key={`s${y}`} style={{ position: 'absolute', top: `${y}px`, left: '0', height: '1px', width: '100%', background: scanlineColor }} />
        ))}
      </View>
    );
  }, [drawn, width, height]);
}
