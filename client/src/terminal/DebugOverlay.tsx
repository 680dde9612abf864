// The diagnostics strip above the terminal: one line of counters from `debugState`, drawn only
// when the page address carries "debug=1". It does not watch the record; it shows the values of
// the moment it is drawn and is redrawn with the terminal screen.
import type { CSSProperties } from 'preact';
import { theme } from '../theme/tokens';
import { formatDebugLine, isDebugEnabled } from './debugState';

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
  if (!isDebugEnabled()) return null;
  return (
    <div style={styles.overlay} data-testid="debug-overlay">
      {formatDebugLine()}
    </div>
  );
}
