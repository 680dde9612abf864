// The short confirmation toast over the terminal.
import { theme } from '../theme';
import { StyleSheet, Text, View } from '../ui';

const { legacy, fonts, fontWeights } = theme;

/**
 * A short confirmation. It sits at the top of the terminal area, clear of the floating QR
 * button and the key bar, and lets presses through: it never covers a control.
 */
export function Toast(props: { text: string }) {
  return (
    <View style={styles.toast} accessibilityRole="status" accessibilityLiveRegion="polite" testID="toast" pointerEvents="none">
      <Text style={styles.toastText}>{props.text}</Text>
    </View>
  );
}

const styles = StyleSheet.create({
  toast: {
    position: 'absolute',
    top: 8,
    left: 16,
    // The floating QR button sits in the top right corner (44 px wide, 8 px in).
    right: 64,
    backgroundColor: legacy.green,
    borderRadius: 8,
    padding: 12,
    zIndex: 1000,
  },
  toastText: { fontSize: 13, fontWeight: fontWeights.semiBold, fontFamily: fonts.mono, color: legacy.white, textAlign: 'center' },
});
