// Timers the console screens share: a poll that runs on open, on every connection change and
// then periodically, and the rule that ends a screen's loading view.
import { useEffect, useLayoutEffect, useRef } from 'preact/hooks';
import { t } from '../link/catalog';
import { useSessionStore } from '../link/sessionStore';

/**
 * Calls `poll` at once and every `periodMs` (null: never again) while mounted; a change of
 * `restartKey` (the connection state) polls at once and restarts the period. `poll` may change
 * between renders.
 */
export function usePoll(poll: () => void, periodMs: number | null, restartKey: unknown): void {
  const latest = useRef(poll);
  latest.current = poll;
  // A layout effect runs in the same task as the render, so the poll sees the connection state
  // that was rendered; a later change then polls once more, never twice for one state.
  useLayoutEffect(() => {
    latest.current();
    if (periodMs === null) return;
    const timer = setInterval(() => latest.current(), periodMs);
    return () => clearInterval(timer);
  }, [periodMs, restartKey]);
}

/**
 * Whether requests to the host can be answered now: connected and authenticated. A socket that
 * has just opened is "connected" before the host knows who it is and refuses requests until the
 * `auth_result`, so screens wait for this (and ask again each time it becomes true).
 */
export function useHostReady(): boolean {
  return useSessionStore((state) => state.connectionState === 'connected' && state.authenticated);
}

/**
 * A screen's request to the host, polled as `usePoll` does: sent once connected and
 * authenticated (clearing the error, and showing the loading view again unless
 * `reloadShowsLoading` is false); while the connection is authenticating the loading view stays;
 * without a connection the loading view ends and the no-connection text shows instead. Every
 * change of the connection or of its authentication asks again.
 */
export function useHostRequest(
  message: { type: string },
  periodMs: number | null,
  connectionState: unknown,
  view: { setLoading: (loading: boolean) => void; setError: (error: string | null) => void; reloadShowsLoading?: boolean },
): void {
  const ready = useHostReady();
  usePoll(
    () => {
      const store = useSessionStore.getState();
      if (store.connectionState !== 'connected') {
        view.setLoading(false);
        view.setError(t('keys.no_connection'));
        return;
      }
      if (view.reloadShowsLoading !== false) view.setLoading(true);
      view.setError(null);
      if (store.authenticated) store.sendMessage(message);
    },
    periodMs,
    `${String(connectionState)}:${ready}`,
  );
}

/**
 * Ends loading when the data or the connection changes: at once when not connected or when
 * there is data, otherwise after `graceMs` (dropped when either changes first).
 */
export function useLoadingEnd(
  data: unknown,
  hasData: boolean,
  connected: boolean,
  graceMs: number,
  endLoading: () => void,
): void {
  const latest = useRef(endLoading);
  latest.current = endLoading;
  useEffect(() => {
    if (!connected || hasData) {
      latest.current();
      return;
    }
    const timer = setTimeout(() => latest.current(), graceMs);
    return () => clearTimeout(timer);
  }, [data, connected]);
}
