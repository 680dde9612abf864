// Test-only page: the terminal view and the keyboard bar on the real session store, connected to
// the scripted host given by ?ws=. `window.harness` lets a test change the layout and read state.
import { render } from 'preact';
import { useState } from 'preact/hooks';
import { loadLocale } from '../../src/link/catalog';
import { useSessionStore } from '../../src/link/sessionStore';
import { Atmosphere, ThemeProvider, theme } from '../../src/theme';
import { KeyboardBar } from '../../src/terminal/KeyboardBar';
import { LinkConfirmDialog } from '../../src/terminal/LinkConfirmDialog';
import { copyTerminalSelection, getActiveTerminal, TerminalRenderer, type WidthMode } from '../../src/terminal/TerminalRenderer';
import { openingGeometry } from '../../src/terminal/openingSize';
import { View } from '../../src/ui';

// The page's locale texts first, as the client's entry point does.
await loadLocale();

const params = new URLSearchParams(location.search);
const controls = {} as Window['harness'];
window.harness = controls;
controls.store = useSessionStore;
controls.copyTerminalSelection = copyTerminalSelection;
controls.terminal = getActiveTerminal;
controls.openingGeometry = openingGeometry;

function Harness() {
  const [mode, setMode] = useState<WidthMode>((params.get('mode') as WidthMode | null) ?? 'fit');
  const [width, setWidth] = useState<number | null>(params.has('width') ? Number(params.get('width')) : null);
  const [mounted, setMounted] = useState(params.get('mount') !== '0');
  controls.setWidthMode = setMode;
  controls.setContainerWidth = setWidth;
  controls.setMounted = setMounted;
  const store = useSessionStore.getState();
  return (
    <ThemeProvider>
      <View style={{ position: 'absolute', top: 0, left: 0, right: 0, bottom: 0, backgroundColor: theme.colors.bg }}>
        <Atmosphere />
        <View testID="terminal-area" style={{ flex: 1, width: width ?? '100%', minHeight: 0 }}>
          {mounted ? <TerminalRenderer widthMode={mode} onInput={store.sendInput} onResize={store.sendResize} /> : null}
        </View>
        {params.get('bar') === '0' ? null : <KeyboardBar onInput={params.get('barInput') === 'store' ? undefined : store.sendInput} />}
      </View>
      <LinkConfirmDialog />
    </ThemeProvider>
  );
}

render(<Harness />, document.getElementById('root')!);

const ws = params.get('ws');
if (ws) {
  useSessionStore.getState().setPairingToken(params.get('token') ?? 'harness-token');
  useSessionStore.getState().connect(ws, params.get('token') ?? 'harness-token');
}
