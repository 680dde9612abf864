// The diagnostics strip above the terminal: one line of counters from `debugState`, drawn only
// when the page address carries "debug=1". The record changes without notice (the output path
// must not re-render anything per frame), so the strip redraws itself a few times a second while
// it is shown, as well as whenever its parent redraws.
import type { CSSProperties } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { theme } from '../theme/tokens';
import { formatDebugLine, isDebugEnabled } from '../link/debugState';

/** How often the shown strip picks up the counters. */
const REFRESH_MS = 250;

const styles: Record<'overlay', CSSProperties> = {
  overlay: {
    backgroundColor: theme.legacy.overlayDebug,
    paddingLeft: 6,
    paddingRight: 6,
    paddingTop: 2,
    paddingBottom: 2,
    color: theme.colors.neon,
    fontFamily: 'monospace',
    fontSize: 9,
    lineHeight: '12px',
    whiteSpace: 'pre',
    overflow: 'hidden',
  },
};

export function DebugOverlay() {
  return isDebugEnabled() ? <DebugTicker /> : null;
}

function DebugTicker() {
  const [, setTick] = useState(0);
  useEffect(() => {
    const timer = setInterval(() => setTick((tick) => tick + 1), REFRESH_MS);
    return () => clearInterval(timer);
  }, []);
  return debugStrip();
}

/** The strip as it looks now. */
export function debugStrip() {
  return (
    <div style={styles.overlay} data-testid="debug-overlay">
      {formatDebugLine()}
    </div>
  );
}
