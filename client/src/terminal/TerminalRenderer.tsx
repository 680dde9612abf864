// The terminal view's component: a host element for one terminal (see terminalView.ts, which
// wires output, input, size, links and copying around it) and the error state with a retry.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { t } from '../link/catalog';
import { theme } from '../theme/tokens';
import { Pressable, StyleSheet, Text, View } from '../ui';
import { type Latest, type TerminalRendererProps, TerminalView } from './terminalView';

export { copyTerminalSelection, getActiveTerminal } from './terminalCopy';
export { DATA_LOG_TAG, IME_LOG_TAG } from './terminalInput';
export { COMFORT_COLS, type WidthMode } from './terminalSizing';
export type { TerminalRendererProps } from './terminalView';

export function TerminalRenderer(props: TerminalRendererProps) {
  const host = useRef<HTMLDivElement>(null);
  const view = useRef<TerminalView | null>(null);
  const [loadFailed, setLoadFailed] = useState(false);
  const latest = useRef<Latest>({ props, setLoadFailed });
  latest.current = { props, setLoadFailed };
  const mode = props.widthMode ?? 'fit';
  const active = props.active !== false;

  useLayoutEffect(() => {
    if (!host.current || view.current) return;
    const created = new TerminalView(host.current, latest);
    view.current = created;
    created.start();
    return () => {
      created.dispose();
      view.current = null;
    };
  }, []);

  // Only a real change reports: the callbacks may be new on every render of the parent, and a
  // render per output frame must not become a `resize` per output frame.
  const firstRender = useRef(true);
  const wasActive = useRef(active);
  useEffect(() => {
    if (firstRender.current) {
      firstRender.current = false;
      return;
    }
    // Shown again after another screen: the session may have been resized from elsewhere (a
    // cockpit panel), so the size goes out even when it is unchanged.
    view.current?.applyWidthMode(active);
    // Back from another screen, typing goes to the shell again (focus was left on the button
    // that opened that screen, where Enter would open it again).
    if (active && !wasActive.current) view.current?.focus();
    wasActive.current = active;
  }, [mode, active]);

  return (
    <View style={[styles.outer, props.style]}>
      <div
        ref={host}
        class="terminal-container"
        data-testid="terminal-host"
        style={{
          width: '100%',
          flex: '1',
          minHeight: '0',
          maxHeight: '100%',
          pointerEvents: 'auto',
          touchAction: mode === 'fit' ? 'pan-y' : 'auto',
          overflowX: mode === 'real' ? 'auto' : 'hidden',
        }}
      />
      {loadFailed ? (
        <View style={styles.failure} accessibilityRole="alert">
          <Text style={styles.failureText}>{t('terminal.load_error')}</Text>
          <Pressable
            style={({ pressed }) => [styles.retry, pressed && styles.retryPressed]}
            onPress={() => void view.current?.load()}
          >
            <Text style={styles.retryText}>{t('terminal.retry')}</Text>
          </Pressable>
        </View>
      ) : null}
    </View>
  );
}

const styles = StyleSheet.create({
  outer: { flex: 1, backgroundColor: theme.legacy.bgCanvas, borderRadius: 8, overflow: 'hidden' },
  failure: {
    position: 'absolute',
    top: 0,
    left: 0,
    right: 0,
    bottom: 0,
    alignItems: 'center',
    justifyContent: 'center',
    gap: 16,
    padding: 24,
  },
  failureText: { color: theme.legacy.red, fontFamily: theme.fonts.mono, fontSize: 14, textAlign: 'center' },
  retry: {
    backgroundColor: theme.legacy.surfaceRaised,
    borderWidth: 1,
    borderColor: theme.legacy.border,
    borderRadius: 6,
    paddingVertical: 10,
    paddingHorizontal: 20,
  },
  retryPressed: { opacity: 0.7 },
  retryText: { color: theme.colors.neon, fontFamily: theme.fonts.mono, fontSize: 13, fontWeight: theme.fontWeights.semiBold },
});
