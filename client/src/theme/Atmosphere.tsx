// The decorative layer behind the whole client: a faint green grid, a stepped dark vignette and
// scanlines, like an old monitor. One element per line, redrawn only when the window size changes;
// cut off where an opaque screen covers it (see atmosphereCover.ts).
import { useMemo } from 'preact/hooks';
import { useWindowDimensions } from '../ui/dimensions';
import { View } from '../ui/View';
import { useAtmosphereCover } from './atmosphereCover';
import { atmosphereLayout } from './markup';
import { theme, VIGNETTE_FRAMES } from './tokens';

export function Atmosphere() {
  const { width, height } = useWindowDimensions();
  const coveredFrom = useAtmosphereCover();
  const lines = useMemo(() => {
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
  }, [width, height]);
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
