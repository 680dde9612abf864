// The question asked before a terminal link opens an address its text does not show (an OSC 8
// hyperlink whose text names another address): the text shown, the real address, open or cancel.
import { useEffect, useRef, useState } from 'preact/hooks';
import { t } from '../link/catalog';
import { theme } from '../theme';
import { Modal, Pressable, StyleSheet, Text, View } from '../ui';
import { answerLinkRequest, currentLinkRequest, onLinkRequest, type LinkRequest } from './linkTargets';

const { legacy, fonts } = theme;

export function LinkConfirmDialog() {
  const [request, setRequest] = useState<LinkRequest | null>(currentLinkRequest);
  useEffect(() => onLinkRequest(setRequest), []);
  // A dialog left open when the terminal goes away must not open the link later.
  useEffect(() => () => answerLinkRequest(false), []);
  // Cancel takes the focus: Enter pressed by habit does not open the address.
  // Focus stays in the dialog while it is open: the terminal takes the focus back shortly after
  // the click that opened it, and a key meant for the question must not reach the shell.
  const cancelButton = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (request === null) return;
    cancelButton.current?.focus();
    const keepFocus = (event: FocusEvent) => {
      const dialog = cancelButton.current?.closest('[data-testid="link-confirm"]');
      if (dialog && event.target instanceof Node && !dialog.contains(event.target)) cancelButton.current?.focus();
    };
    document.addEventListener('focusin', keepFocus, true);
    return () => document.removeEventListener('focusin', keepFocus, true);
  }, [request]);
  return (
    <Modal
      visible={request !== null}
      animationType="fade"
      backdropColor={legacy.overlay}
      onBackdropPress={() => answerLinkRequest(false)}
      onRequestClose={() => answerLinkRequest(false)}
      contentStyle={styles.dialog}
      accessibilityLabel={t('terminal.link_title')}
    >
      {request !== null && (
        <View testID="link-confirm">
          <Text style={styles.title} accessibilityRole="header">
            {t('terminal.link_title')}
          </Text>
          <Text style={styles.body}>{t('terminal.link_body')}</Text>
          <Text style={styles.label}>{t('terminal.link_shown')}</Text>
          <View style={styles.box}>
            <Text style={styles.shown} testID="link-shown">
              {request.shown || '—'}
            </Text>
          </View>
          <Text style={styles.label}>{t('terminal.link_target')}</Text>
          <View style={[styles.box, styles.targetBox]}>
            <Text style={styles.target} testID="link-target">
              {request.target}
            </Text>
          </View>
          <View style={styles.buttons}>
            <Pressable style={[styles.button, styles.cancel]} onPress={() => answerLinkRequest(false)} ref={cancelButton} testID="link-cancel">
              <Text style={styles.cancelText}>{t('terminal.link_cancel')}</Text>
            </Pressable>
            <Pressable style={[styles.button, styles.open]} onPress={() => answerLinkRequest(true)} testID="link-open">
              <Text style={styles.openText}>{t('terminal.link_open')}</Text>
            </Pressable>
          </View>
        </View>
      )}
    </Modal>
  );
}

const styles = StyleSheet.create({
  dialog: {
    backgroundColor: legacy.surfaceBrand,
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: legacy.borderBrand,
    borderRadius: 12,
    width: '85%',
    maxWidth: 460,
    maxHeight: '80%',
    padding: 20,
  },
  title: { color: legacy.textWhite, fontFamily: fonts.mono, fontSize: 16, fontWeight: 'bold', marginBottom: 12 },
  body: { color: legacy.textSecondary, fontFamily: fonts.mono, fontSize: 12, lineHeight: '18px', marginBottom: 12 },
  label: { color: legacy.muted, fontFamily: fonts.mono, fontSize: 11, marginBottom: 4 },
  box: {
    backgroundColor: legacy.bgCanvas,
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: legacy.border,
    borderRadius: 8,
    padding: 10,
    marginBottom: 12,
  },
  targetBox: { borderColor: legacy.redBorder },
  shown: { color: legacy.textSecondary, fontFamily: fonts.mono, fontSize: 12, wordBreak: 'break-all' },
  target: { color: legacy.textWhite, fontFamily: fonts.mono, fontSize: 13, fontWeight: '600', wordBreak: 'break-all' },
  buttons: { flexDirection: 'row', gap: 12, marginTop: 4 },
  button: { flex: 1, borderRadius: 8, paddingVertical: 12, alignItems: 'center', minHeight: 44, justifyContent: 'center' },
  cancel: { backgroundColor: legacy.surfaceRaised, borderWidth: 1, borderStyle: 'solid', borderColor: legacy.border },
  open: { backgroundColor: legacy.redBtn },
  cancelText: { color: legacy.muted, fontFamily: fonts.mono, fontSize: 13 },
  openText: { color: legacy.white, fontFamily: fonts.mono, fontSize: 13, fontWeight: '600' },
});
