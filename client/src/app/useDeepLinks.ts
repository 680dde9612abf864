// The desktop bridge's events: deep links (a pairing link opens the pairing screen with its code)
// and answers chosen on native notifications.
import { useEffect, useRef, useState } from 'preact/hooks';
import { dispatchAlertAction } from '../link/alerts';
import { initDesktopBridge, onDeepLink, onNotificationAction } from '../link/desktopBridge';
import type { PairLink } from './PairingScreen';
import { DEEP_LINK_KEY, getVault } from '../link/vault';

export interface DeepLinks {
  /** The pairing link to hand the pairing screen, until it reports it done. */
  pairLink: PairLink | null;
  pairLinkDone: () => void;
}

/** `onPairLink` runs when a pairing link arrives (the shell shows the pairing screen then). */
export function useDeepLinks(onPairLink: () => void): DeepLinks {
  const [pairLink, setPairLink] = useState<PairLink | null>(null);
  const serial = useRef(0);
  const latestOnPairLink = useRef(onPairLink);
  latestOnPairLink.current = onPairLink;

  // The page events are subscribed before the bridge starts: the native shell hands over a link
  // that waited for the page (the one that started the application) the moment the bridge
  // listens, before the bridge's start resolves.
  useEffect(() => {
    const unsubscribe = [
      onDeepLink((payload) => {
        // The query may carry a pairing code: only the path is logged.
        console.info('[App] Deep link received:', payload?.path);
        const code = payload?.query?.code;
        if (payload?.path !== '/pair' || typeof code !== 'string' || code === '') return;
        latestOnPairLink.current();
        void getVault().set(DEEP_LINK_KEY, JSON.stringify(payload));
        const host = typeof payload.query.host === 'string' && payload.query.host !== '' ? payload.query.host : null;
        serial.current += 1;
        setPairLink({ code, host, serial: serial.current });
      }),
      onNotificationAction((payload) => {
        console.info('[App] Notification action:', payload);
        dispatchAlertAction(payload?.notification_tag, payload?.action_id);
      }),
    ];
    void initDesktopBridge()
      .then((started) => {
        if (started) console.info('[App] Desktop environment detected, initialising desktop bridge');
      })
      .catch(() => {
        // A bridge that fails to start leaves the shell as in a plain browser.
      });
    return () => {
      for (const stop of unsubscribe) stop();
    };
  }, []);

  const done = useRef(() => setPairLink(null));
  return { pairLink, pairLinkDone: done.current };
}
