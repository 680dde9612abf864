// Alerts from the host: the tone, the dialog's current alert, a native notification while the
// window is in the background, and answers chosen on those notifications. Share cards that
// arrive while the terminal is shown open the card.
import { useEffect, useRef, useState } from 'preact/hooks';
import { isAlertMessage, playAlertSound, setAlertActionHandler, type AlertMessage } from '../link/alerts';
import { t } from '../link/catalog';
import { showNativeNotification } from '../link/desktopBridge';
import { useSessionStore } from '../link/sessionStore';

export type AlertAction = 'approve' | 'reject' | 'postpone';
export const ALERT_ACTIONS: readonly AlertAction[] = ['approve', 'reject', 'postpone'];
/** Alerts remembered for answers given on native notifications, newest last. */
const REMEMBERED_ALERTS = 50;

export interface Alerts {
  currentAlert: AlertMessage | null;
  answerAlert: (action: AlertAction) => void;
  shareCard: unknown;
  setShareCard: (card: unknown) => void;
}

/** `terminalViewShown` tells whether a share card may open now. */
export function useAlerts(terminalViewShown: boolean): Alerts {
  const [currentAlert, setCurrentAlert] = useState<AlertMessage | null>(null);
  const [shareCard, setShareCard] = useState<unknown>(null);
  const rememberedAlerts = useRef(new Map<string, AlertMessage>());
  const currentRef = useRef(currentAlert);
  currentRef.current = currentAlert;
  const shownRef = useRef(terminalViewShown);
  shownRef.current = terminalViewShown;

  useEffect(() => {
    const remember = (alert: AlertMessage) => {
      const known = rememberedAlerts.current;
      known.delete(alert.id);
      known.set(alert.id, alert);
      while (known.size > REMEMBERED_ALERTS) known.delete(known.keys().next().value as string);
    };
    const removeListener = useSessionStore.getState().addGenericListener((message) => {
      if (isAlertMessage(message)) {
        playAlertSound(message.severity);
        setCurrentAlert(message);
        remember(message);
        if (document.hidden || !document.hasFocus()) {
          void showNativeNotification({
            title: message.title || t('alert_title'),
            body: message.detail,
            severity: message.severity ?? 'info',
            tag: message.id,
            actions: ALERT_ACTIONS.map((action) => ({ id: action, title: t(`alert_${action}`) })),
          });
        }
        return;
      }
      const record = message as { type?: unknown } | null;
      if (record && record.type === 'viral_card' && shownRef.current) setShareCard(message);
    });
    setAlertActionHandler((tag, actionId) => {
      const alert = rememberedAlerts.current.get(tag);
      if (!alert || !ALERT_ACTIONS.includes(actionId as AlertAction)) return;
      useSessionStore.getState().sendMessage({ type: 'alert_response', alert_id: alert.id, action: actionId });
      rememberedAlerts.current.delete(tag);
      setCurrentAlert((current) => (current?.id === alert.id ? null : current));
    });
    return () => {
      removeListener();
      setAlertActionHandler(null);
    };
  }, []);

  const answerAlert = useRef((action: AlertAction) => {
    const alert = currentRef.current;
    if (!alert) return;
    useSessionStore.getState().sendMessage({ type: 'alert_response', alert_id: alert.id, action });
    rememberedAlerts.current.delete(alert.id);
    setCurrentAlert(null);
  });

  return { currentAlert, answerAlert: answerAlert.current, shareCard, setShareCard };
}
