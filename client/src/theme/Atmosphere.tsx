// The decorative layer behind the whole client: a faint green grid, a stepped dark vignette and
// scanlines, like an old monitor. One element per line, redrawn only when the window size changes;
// cut off where an opaque screen covers it (see atmosphereCover.ts).
// It is drawn when the page is first idle: a few hundred elements that the first screen need not
// wait for. Where the first screen is the terminal coming up (which covers all of it but the strip
// behind its header), not before a given time of the page either, so that it does not take the
// page's thread in a pause of the terminal's start.
import { useEffect, useMemo, useState } from 'preact/hooks';
import { useWindowDimensions } from '../ui/dimensions';
import { View } from '../ui/View';
import { useAtmosphereCover } from './atmosphereCover';
import { atmosphereLayout } from './markup';
import { theme, VIGNETTE_FRAMES } from './tokens';

/** Longest wait for an idle moment (and the wait where there are no idle callbacks). */
const DRAW_LATEST_MS = 300;

export interface AtmosphereProps {
  /** Not drawn before this time of the page, in milliseconds since it started (default 0). */
  notBeforeMs?: number;
}

/** True from the page's first idle moment after `notBeforeMs` of page time. */
function useDrawnWhenIdle(notBeforeMs: number): boolean {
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
      Math.max(0, notBeforeMs - performance.now()),
    );
    return () => {
      clearTimeout(timer);
      if (idle !== undefined) scope.cancelIdleCallback?.(idle);
    };
  }, []);
  return drawn;
}

export function Atmosphere({ notBeforeMs = 0 }: AtmosphereProps = {}) {
  const { width, height } = useWindowDimensions();
  const coveredFrom = useAtmosphereCover();
  const drawn = useDrawnWhenIdle(notBeforeMs);
  const lines = useMemo(() => {
    if (!drawn) return null;
    const layout = atmosphereLayout(width, height);
    const { gridColor, scanlineColor } = theme.effects;
    return (
      <View pointerEvents="none" style={{ position: 'absolute', top: 0, left: 0, width: '100%', height: `${height}px` }}>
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
  // The lines keep their places at the window's size; what an opaque screen covers is cut off.
  return (
    <View
      pointerEvents="none"
      accessibilityElementsHidden
      testID="atmosphere"
      style={{ position: 'absolute', top: 0, left: 0, right: 0, overflow: 'hidden', ...(coveredFrom === null ? { bottom: 0 } : { height: coveredFrom }) }}
    >
      {lines}
    </View>
  );
}
