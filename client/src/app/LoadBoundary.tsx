// Catches a screen whose script could not be fetched (the host was upgraded or went away while the
// page was open, the network dropped): it says so with a "try again" button instead of leaving a
// blank page. Trying again renders the screen anew, which fetches its script again.
import { Component, type ComponentChildren } from 'preact';
import { t } from '../link/catalog';
import { theme } from '../theme';
import { Pressable, StyleSheet, Text, View } from '../ui';

const { colors, legacy, fonts, fontWeights } = theme;

interface LoadBoundaryState {
  failed: boolean;
}

export class LoadBoundary extends Component<{ children?: ComponentChildren }, LoadBoundaryState> {
  override state: LoadBoundaryState = { failed: false };

  static override getDerivedStateFromError(): LoadBoundaryState {
    return { failed: true };
  }

  override componentDidCatch(error: unknown): void {
    console.error('[App] A screen failed to load:', error instanceof Error ? error.message : error);
  }

  override render() {
    if (!this.state.failed) return this.props.children;
    return (
      <View style={styles.box} accessibilityRole="alert" testID="load-failed">
        <Text style={styles.text}>{t('screen.load_failed')}</Text>
        <Pressable style={styles.button} onPress={() => this.setState({ failed: false })} accessibilityRole="button">
          <Text style={styles.buttonText}>{t('screen.try_again')}</Text>
        </Pressable>
      </View>
    );
  }
}

const styles = StyleSheet.create({
  box: { flex: 1, alignItems: 'center', justifyContent: 'center', gap: 16, padding: 24, backgroundColor: legacy.bgCanvas },
  text: { color: legacy.textBright, fontSize: 15, fontFamily: fonts.mono, textAlign: 'center' },
  button: { minHeight: 44, paddingHorizontal: 20, justifyContent: 'center', borderRadius: 8, backgroundColor: colors.neon },
  buttonText: { color: colors.bg, fontSize: 14, fontWeight: fontWeights.semiBold, fontFamily: fonts.mono },
});
