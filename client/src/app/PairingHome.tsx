// The home while not connected: the pairing screen, then one button per console screen.
import { t } from '../link/catalog';
import { PairingScreen, type PairLink } from './PairingScreen';
import { theme } from '../theme';
import { Pressable, StyleSheet, Text, View } from '../ui';
import type { ScreenId } from './useScreenState';

const { legacy, fonts, fontWeights } = theme;

export interface PairingHomeProps {
  onConnect: (hostUrl: string, pairingToken: string) => void;
  pairLink: PairLink | null;
  onPairLinkDone: () => void;
  onOpen: (screen: ScreenId) => void;
}

export function PairingHome(props: PairingHomeProps) {
  const entries: Array<[ScreenId, string]> = [
    ['keys', t('keys.title')],
    ['workspaces', t('workspaces.title')],
    ['fleet', t('fleet_title')],
    ['usage', t('usage_title')],
    ['life', t('life_title')],
  ];
  return (
    <View style={styles.home}>
      <View style={styles.homePairing}>
        <PairingScreen onConnect={props.onConnect} pairLink={props.pairLink} onPairLinkDone={props.onPairLinkDone} />
      </View>
      <View style={styles.nav}>
        {entries.map(([id, label]) => (
          <Pressable key={id} style={styles.navButton} onPress={() => props.onOpen(id)}>
            <Text style={styles.navText}>{label}</Text>
          </Pressable>
        ))}
      </View>
    </View>
  );
}

const styles = StyleSheet.create({
  home: { flex: 1, minHeight: 0 },
  homePairing: { flex: 1, minHeight: 0 },
  // One wrapping strip: the buttons share rows, so the pairing form above keeps the height (five
  // stacked buttons hid "Conectar" below the fold at 700 px).
  nav: {
    flexDirection: 'row',
    flexWrap: 'wrap',
    flexShrink: 0,
    gap: 1,
    backgroundColor: legacy.borderBrand,
    borderTopWidth: 1,
    borderTopStyle: 'solid',
    borderTopColor: legacy.borderBrand,
  },
  navButton: {
    flexGrow: 1,
    paddingVertical: 10,
    paddingHorizontal: 12,
    minHeight: 40,
    justifyContent: 'center',
    backgroundColor: legacy.surfaceBrandAlt,
    alignItems: 'center',
  },
  navText: { fontSize: 13, fontWeight: fontWeights.semiBold, fontFamily: fonts.mono, color: legacy.blue, textAlign: 'center' },
});
