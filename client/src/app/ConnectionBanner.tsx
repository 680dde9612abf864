// The banner above the terminal while the connection is not plainly up: down and retried (with
// the time to the next try and a "reconnect now" button), a host that stopped answering, a
// session taken over by another tab or device (with a button that takes it back), and, for a
// moment, the connection that came back.
import { t } from '../link/catalog';
import { theme } from '../theme';
import { Pressable, StyleSheet, Text, View } from '../ui';
import type { ConnectionBanner as Banner } from './appShell';

const { colors, legacy, fonts, fontWeights } = theme;

export interface ConnectionBannerProps {
  banner: Banner;
  onRetryNow: () => void;
  onTakeBack: () => void;
}

function bannerText(banner: Banner): string {
  if (banner.kind === 'connected') return t('terminal.connected');
  if (banner.kind === 'taken_over') return t('connection.taken_over');
  if (banner.stalled) return t('connection.stalled');
  if (banner.seconds === null) return t('connection.retrying');
  return t('connection.retrying_in', { seconds: banner.seconds });
}

export function ConnectionBanner({ banner, onRetryNow, onTakeBack }: ConnectionBannerProps) {
  const action =
    banner.kind === 'taken_over'
      ? { label: t('connection.take_back'), onPress: onTakeBack, testID: 'take-back' }
      : banner.kind === 'retrying'
        ? { label: t('connection.retry_now'), onPress: onRetryNow, testID: 'retry-now' }
        : null;
  return (
    <View
      style={[styles.banner, banner.kind === 'connected' && styles.connected, banner.kind === 'taken_over' && styles.takenOver]}
      accessibilityRole="status"
      testID="connection-banner"
    >
      <Text style={styles.text}>{bannerText(banner)}</Text>
      {action && (
        <Pressable style={styles.button} onPress={action.onPress} accessibilityRole="button" testID={action.testID}>
          <Text style={styles.buttonText}>{action.label}</Text>
        </Pressable>
      )}
    </View>
  );
}

const styles = StyleSheet.create({
  banner: {
    width: '100%',
    flexDirection: 'row',
    flexWrap: 'wrap',
    alignItems: 'center',
    gap: 8,
    backgroundColor: legacy.orange,
    paddingVertical: 6,
    paddingHorizontal: 12,
    flexShrink: 0,
  },
  connected: { backgroundColor: colors.neon },
  takenOver: { backgroundColor: legacy.blue },
  text: { flex: 1, minWidth: 180, color: colors.bg, fontSize: 13, fontWeight: fontWeights.semiBold, fontFamily: fonts.mono },
  button: {
    minHeight: 32,
    paddingHorizontal: 12,
    justifyContent: 'center',
    borderRadius: 6,
    backgroundColor: colors.bg,
  },
  buttonText: { color: legacy.textBright, fontSize: 13, fontWeight: fontWeights.semiBold, fontFamily: fonts.mono },
});
