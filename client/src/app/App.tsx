// The root of the client: the web font, the page style, the theme and the application shell.
import { useLayoutEffect } from 'preact/hooks';
import { Atmosphere, ThemeProvider, theme } from '../theme';
import { injectStyleSheet, removeStyleSheet, StyleSheet, View } from '../ui';
import { VIEWPORT_LOCK_STYLE_ID, WEB_FONT_LINK_ID, WEB_FONT_STYLESHEET } from './appShell';
import { LinkConfirmDialog } from '../terminal/LinkConfirmDialog';
import { Shell } from './Shell';
import { pageOpenedWithLink } from './pageLink';

/**
 * A page opened with a pairing link starts with the terminal, which covers the atmosphere but for
 * the strip behind its header: it is drawn after the terminal's start.
 */
const LINK_ATMOSPHERE_NOT_BEFORE_MS = 1000;

export { resetStartupReconnectionForTests } from './useConnection';

const VIEWPORT_LOCK_CSS = `
html, body, #root {
  width: 100%; max-width: 100vw; height: 100vh; overflow: hidden; overscroll-behavior: none; margin: 0;
}
#root { position: fixed; top: 0; right: 0; bottom: 0; left: 0; display: flex; flex-direction: column; }
.hdr-btn { flex-shrink: 0; min-width: 44px; min-height: 44px; transition: opacity 120ms, transform 120ms; }
.hdr-btn:active { opacity: 0.7; transform: scale(0.94); }
.hdr-title { white-space: nowrap; overflow: hidden; text-overflow: ellipsis; }
.mode-toggle { transition: transform 200ms; }
@media (orientation: landscape) { #quorvex-keyboard-bar { display: none !important; } }
.terminal-container { display: flex; flex-direction: column; height: 100%; overflow: hidden; }
.terminal-container .xterm-viewport { overflow-y: auto; height: 100%; }
.terminal-container .xterm-screen { height: 100%; }
`;

function ensureWebFont(): void {
  if (document.getElementById(WEB_FONT_LINK_ID)) return;
  const link = document.createElement('link');
  link.id = WEB_FONT_LINK_ID;
  link.rel = 'stylesheet';
  link.href = WEB_FONT_STYLESHEET;
  document.head.appendChild(link);
}

export function App() {
  // Before the first draw, so that it is laid out once, with its font and page style.
  useLayoutEffect(() => ensureWebFont(), []);
  // Page style, for the life of the shell.
  useLayoutEffect(() => {
    injectStyleSheet(VIEWPORT_LOCK_STYLE_ID, VIEWPORT_LOCK_CSS);
    return () => removeStyleSheet(VIEWPORT_LOCK_STYLE_ID);
  }, []);
  return (
    <ThemeProvider>
      <View style={styles.root}>
        <Atmosphere notBeforeMs={pageOpenedWithLink() ? LINK_ATMOSPHERE_NOT_BEFORE_MS : 0} />
        <Shell />
        <LinkConfirmDialog />
      </View>
    </ThemeProvider>
  );
}

const styles = StyleSheet.create({
  root: { flex: 1, minHeight: 0, backgroundColor: theme.colors.bg, position: 'relative', overflow: 'hidden' },
});
