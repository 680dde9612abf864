// Stand-ins for views the shell places before their real modules exist. Each has the real view's
// inputs, so replacing it is a change of import in App.tsx.
import { useEffect, useRef } from 'preact/hooks';
import { theme } from '../theme';
import { Pressable, StyleSheet, Text, View } from '../ui';
import { useSessionStore } from './sessionStore';

const { colors, legacy, fonts } = theme;

export function CockpitScreen(props: { onBack: () => void }) {
  return (
    <View style={styles.screen} testID="cockpit-screen">
      <Text style={styles.title}>Cockpit</Text>
      <Pressable style={styles.back} onPress={props.onBack}>
        <Text style={styles.backText}>Terminal</Text>
      </Pressable>
    </View>
  );
}

/** A plain output pane: shows the host's output as text and sends typed keys. */
export function TerminalRenderer(props: {
  onInput: (data: string) => void;
  onResize?: (cols: number, rows: number, mode?: string, comfortCols?: number) => void;
  widthMode: 'fit' | 'real';
}) {
  const pane = useRef<HTMLPreElement>(null);
  useEffect(() => {
    const store = useSessionStore.getState();
    for (const line of store.lines) pane.current?.append(line.text);
    store.setRawOutputHandler((data) => pane.current?.append(data));
    return () => useSessionStore.getState().setRawOutputHandler(null);
  }, []);
  return (
    <div class="terminal-container" style={{ flex: '1', minHeight: '0' }}>
      <pre
        ref={pane}
        tabIndex={0}
        data-testid="terminal-output"
        style={{ flex: '1', margin: '0', padding: '8px', color: colors.text, fontFamily: fonts.mono, overflow: 'auto' }}
        onKeyDown={(event) => {
          if (event.key.length === 1) props.onInput(event.key);
          else if (event.key === 'Enter') props.onInput('\r');
        }}
      />
    </div>
  );
}

export function KeyboardBar(_props: { onInput: (data: string) => void }) {
  return <div id="quorvex-keyboard-bar" />;
}

/** Copies the terminal's selection; true when something was copied. */
export function copyTerminalSelection(): boolean {
  const text = typeof window === 'undefined' ? '' : (window.getSelection()?.toString() ?? '');
  if (!text) return false;
  void navigator.clipboard?.writeText(text).catch(() => {});
  return true;
}

const styles = StyleSheet.create({
  screen: { flex: 1, alignItems: 'center', justifyContent: 'center', gap: 16 },
  title: { color: colors.neon, fontFamily: fonts.mono, fontSize: 20 },
  back: { padding: 12, borderRadius: 8, backgroundColor: legacy.surfaceBrandAlt },
  backText: { color: legacy.blue, fontFamily: fonts.mono },
});
