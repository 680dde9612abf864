// Says in the terminal view why there is no terminal session (the program exited, or the host
// refused to start it, with the host's own words) and offers a new one. A new session means a
// new `welcome`, so the button opens a fresh connection to the same host with the saved token.
import { t } from '../link/catalog';
import { useSessionStore, type TerminalNotice } from '../link/sessionStore';
import { getVault, REFRESH_TOKEN_KEY } from '../link/vault';
import { theme } from '../theme/tokens';
import { Pressable, StyleSheet, Text, View } from '../ui';

const LOG_TAG = '[SessionNotice]';

export function noticeText(notice: TerminalNotice): string {
  if (notice.kind === 'refused') return t('terminal.spawn_refused', { message: notice.message || notice.code });
  return notice.exitCode === null
    ? t('terminal.session_closed_plain')
    : t('terminal.session_closed', { code: String(notice.exitCode) });
}

/** Reconnects to the host of the last connection; the host's `welcome` then names a new session. */
export async function startNewSession(): Promise<void> {
  const { hostUrl } = useSessionStore.getState();
  const token = await getVault()
    .get(REFRESH_TOKEN_KEY)
    .catch(() => null);
  if (!hostUrl || !token) {
    console.warn(LOG_TAG, 'no saved credentials: cannot start a new session');
    return;
  }
  useSessionStore.getState().connectRefresh(hostUrl, token);
}

export function SessionNotice() {
  const notice = useSessionStore((state) => state.terminalNotice);
  if (!notice) return null;
  return (
    <View style={styles.box} accessibilityRole="alert" testID="session-notice">
      <Text style={styles.text}>{noticeText(notice)}</Text>
      <Pressable
        testID="new-session"
        style={({ pressed }) => [styles.button, pressed && styles.pressed]}
        onPress={() => void startNewSession()}
      >
        <Text style={styles.buttonText}>{t('terminal.new_session')}</Text>
      </Pressable>
    </View>
  );
}

const styles = StyleSheet.create({
  // Below the floating QR button, clear of the floating paste/copy/voice buttons at the bottom.
  box: {
    position: 'absolute',
    top: 64,
    left: 12,
    right: 12,
    zIndex: 6,
    flexDirection: 'row',
    flexWrap: 'wrap',
    alignItems: 'center',
    gap: 12,
    padding: 12,
    borderRadius: 8,
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: theme.legacy.border,
    backgroundColor: theme.legacy.surfaceRaised,
  },
  text: {
    flex: 1,
    flexShrink: 1,
    minWidth: 160,
    color: theme.legacy.textBright,
    fontFamily: theme.fonts.mono,
    fontSize: 13,
  },
  button: {
    minHeight: 40,
    paddingHorizontal: 14,
    borderRadius: 6,
    alignItems: 'center',
    justifyContent: 'center',
    backgroundColor: theme.legacy.blueBtn,
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: theme.legacy.blue,
  },
  pressed: { opacity: 0.7 },
  buttonText: { color: theme.legacy.white, fontFamily: theme.fonts.mono, fontSize: 13, fontWeight: theme.fontWeights.semiBold },
});
