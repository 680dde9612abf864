// The shell's dialogs over the terminal: the pairing QR, the model picker and the alert dialog.
// A chunk of its own, fetched the first time one of them opens.
import { useEffect, useState } from 'preact/hooks';
import type { AlertMessage } from '../link/alerts';
import { t } from '../link/catalog';
import { getVault, WS_URL_KEY } from '../link/vault';
import { theme } from '../theme';
import { Modal, Pressable, ScrollView, StyleSheet, Text, View } from '../ui';
import { MODEL_IDS, qrBaseUrl, severityMark } from './appShell';
import type { AlertAction } from './useAlerts';

const { legacy, fonts, fontWeights } = theme;

interface QrState {
  svg: string | null;
  failed: boolean;
}

/** Fetches the pairing QR from the host each time it opens. */
export function QrDialog(props: { open: boolean; onClose: () => void }) {
  const [state, setState] = useState<QrState>({ svg: null, failed: false });
  // The host is there but gives no code (401: none left; 403: only to its own machine): what it
  // said, in the user's words.
  const [refusal, setRefusal] = useState<string | null>(null);
  useEffect(() => {
    if (!props.open) return;
    let current = true;
    setState({ svg: null, failed: false });
    setRefusal(null);
    void (async () => {
      const saved = await getVault()
        .get(WS_URL_KEY)
        .catch(() => null);
      const base = qrBaseUrl(saved, location.origin);
      try {
        const response = await fetch(`${base}/pairing-qr?format=svg`, { cache: 'no-store' });
        if (response.status === 401) {
          const body = await response.text().catch(() => '');
          const said = /used up/i.test(body) ? t('qr_already_paired') : t('qr_expired');
          if (current) setRefusal(`${said} ${t('qr_new_code_hint')}`);
        }
        // The host keeps its code to its own machine (a page reached over the network).
        if (response.status === 403 && current) setRefusal(t('qr_host_only'));
        if (!response.ok) throw new Error(`HTTP ${response.status}`);
        const svg = await response.text();
        if (current) setState({ svg, failed: false });
      } catch (error) {
        console.warn('[App] Pairing QR unavailable:', error instanceof Error ? error.message : error);
        if (current) setState({ svg: null, failed: true });
      }
    })();
    return () => {
      current = false;
    };
  }, [props.open]);

  const { svg, failed } = state;
  // The host's SVG is drawn as an image: markup from outside never runs script in the page.
  const image = svg === null ? null : `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
  return (
    <Modal
      visible={props.open}
      animationType="fade"
      backdropColor={legacy.overlay}
      onBackdropPress={props.onClose}
      onRequestClose={props.onClose}
      accessibilityLabel={t('qr_pairing_title')}
      contentStyle={styles.qrDialog}
    >
      <Pressable style={styles.qrDialogBody} onPress={props.onClose} accessibilityRole="none" focusable={false}>
        <Text style={styles.dialogTitle}>{t('qr_pairing_title')}</Text>
        <View style={styles.qrBox} testID="qr-box">
          {failed ? (
            <Text style={styles.qrUnavailable}>{refusal ?? t('qr_unavailable')}</Text>
          ) : image ? (
            <img
              src={image}
              width={240}
              height={240}
              alt={t('qr_pairing_title')}
              data-testid="qr-image"
              style={{ background: legacy.white, display: 'block' }}
            />
          ) : (
            <Text style={styles.qrWaiting}>...</Text>
          )}
        </View>
        <Text style={styles.qrHint}>{t('qr_pairing_hint')}</Text>
      </Pressable>
    </Modal>
  );
}

export function ModelPicker(props: { visible: boolean; onPick: (modelId: string) => void; onClose: () => void }) {
  return (
    <Modal
      visible={props.visible}
      animationType="fade"
      backdropColor={legacy.overlay}
      onBackdropPress={props.onClose}
      onRequestClose={props.onClose}
      accessibilityLabel={t('model_picker_title')}
      contentStyle={styles.pickerDialog}
    >
      <Pressable style={styles.pickerBody} onPress={props.onClose} accessibilityRole="none" focusable={false}>
        <Text style={styles.dialogTitle}>{t('model_picker_title')}</Text>
        {MODEL_IDS.map((modelId) => (
          <Pressable key={modelId} style={styles.modelOption} onPress={() => props.onPick(modelId)}>
            <Text style={styles.modelText}>{modelId}</Text>
          </Pressable>
        ))}
        <Pressable style={styles.cancelButton} onPress={props.onClose}>
          <Text style={styles.cancelText}>{t('model_picker_cancel')}</Text>
        </Pressable>
      </Pressable>
    </Modal>
  );
}

export function AlertDialog(props: { alert: AlertMessage | null; onAnswer: (action: AlertAction) => void }) {
  const alert = props.alert;
  // Neither the backdrop nor the back request closes it: an alert is answered.
  return (
    <Modal
      visible={alert !== null}
      animationType="fade"
      backdropColor={legacy.overlay}
      accessibilityRole="alert"
      accessibilityLabel={t('alert_title')}
      contentStyle={styles.alertDialog}
    >
      {alert && (
        <View style={styles.alertBody} testID="alert-dialog">
          <Text style={styles.dialogTitle}>
            {severityMark(alert.severity)}
            {alert.title || t('alert_title')}
          </Text>
          {/* A long detail scrolls inside the dialog; the answers below always stay in view. */}
          <ScrollView style={styles.alertScroll} testID="alert-detail">
            <Text style={styles.alertDetail}>{alert.detail}</Text>
          </ScrollView>
          {alert.event !== '' && <Text style={styles.alertEvent}>{alert.event}</Text>}
          <View style={styles.alertButtons}>
            <Pressable style={[styles.alertButton, styles.approve]} onPress={() => props.onAnswer('approve')}>
              <Text style={styles.alertButtonText}>{t('alert_approve')}</Text>
            </Pressable>
            <Pressable style={[styles.alertButton, styles.reject]} onPress={() => props.onAnswer('reject')}>
              <Text style={styles.alertButtonText}>{t('alert_reject')}</Text>
            </Pressable>
            <Pressable style={[styles.alertButton, styles.postpone]} onPress={() => props.onAnswer('postpone')}>
              <Text style={styles.alertButtonText}>{t('alert_postpone')}</Text>
            </Pressable>
          </View>
        </View>
      )}
    </Modal>
  );
}

const dialog = {
  backgroundColor: legacy.surface,
  borderRadius: 12,
  padding: 16,
  borderWidth: 1,
  borderStyle: 'solid',
  borderColor: legacy.border,
} as const;

const styles = StyleSheet.create({
  dialogTitle: { fontSize: 16, fontWeight: fontWeights.semiBold, fontFamily: fonts.mono, color: legacy.textBright },
  qrDialog: { ...dialog, width: 300 },
  qrDialogBody: { alignItems: 'center', gap: 12, width: '100%' },
  qrBox: {
    width: 240,
    height: 240,
    alignItems: 'center',
    justifyContent: 'center',
    borderRadius: 8,
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: legacy.border,
    overflow: 'hidden',
  },
  qrUnavailable: { fontSize: 13, color: legacy.red, fontFamily: fonts.mono, textAlign: 'center', padding: 12 },
  qrWaiting: { fontSize: 16, color: legacy.grayDark, fontFamily: fonts.mono },
  qrHint: { fontSize: 12, color: legacy.mutedBrand, fontFamily: fonts.mono, textAlign: 'center' },
  pickerDialog: { ...dialog, width: 320, maxWidth: '90vw' },
  pickerBody: { gap: 8, width: '100%' },
  modelOption: { paddingVertical: 12, paddingHorizontal: 12, borderRadius: 8, backgroundColor: legacy.surfaceBrandAlt },
  modelText: { fontSize: 13, fontFamily: fonts.mono, color: legacy.blue },
  cancelButton: {
    paddingVertical: 12,
    borderRadius: 8,
    alignItems: 'center',
    borderWidth: 1,
    borderStyle: 'solid',
    borderColor: legacy.border,
  },
  cancelText: { fontSize: 14, fontFamily: fonts.mono, color: legacy.textSecondary },
  alertDialog: { ...dialog, width: '80%', maxHeight: 'calc(100% - 32px)' },
  alertBody: { gap: 10, width: '100%', flexShrink: 1 },
  alertScroll: { flexShrink: 1 },
  alertDetail: { fontSize: 13, fontFamily: fonts.mono, color: legacy.textSecondary },
  alertEvent: { fontSize: 11, fontFamily: fonts.mono, color: legacy.mutedBrand },
  alertButtons: { flexDirection: 'row', gap: 8, marginTop: 6 },
  alertButton: { flex: 1, minHeight: 44, borderRadius: 8, alignItems: 'center', justifyContent: 'center', paddingHorizontal: 6 },
  approve: { backgroundColor: legacy.green },
  reject: { backgroundColor: legacy.redBtn },
  postpone: { backgroundColor: legacy.surfaceRaised, borderWidth: 1, borderStyle: 'solid', borderColor: legacy.border },
  alertButtonText: { fontSize: 14, fontWeight: fontWeights.semiBold, fontFamily: fonts.mono, color: legacy.white },
});
