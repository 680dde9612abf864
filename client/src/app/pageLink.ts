// The page's own pairing link ("#pair=CODE" in the address it was opened with). Its code is traded
// for the host's payload as the page's script starts, and the connection starts the moment the
// payload comes, so that the exchange, the socket and its opening handshake run before the page
// draws its first screen instead of after it. The pairing screen adopts the exchange (shows its
// payload, its refusal or its error) rather than making one of its own.
import { consumePairingCode, payloadProblem, prepareWsUrl, type FetchLike, type PairingOutcome } from '../link/pairing';
import { useSessionStore, type SessionState } from '../link/sessionStore';

export interface PageLinkExchange {
  readonly code: string;
  /** The host's answer; rejects when the exchange failed (no answer, a server error). */
  readonly outcome: Promise<PairingOutcome>;
  /** Whether the payload could be connected with and a connection was started with it. */
  connected: boolean;
  /**
   * Whether that connection came up: the terminal shows, and a pairing screen drawn after it
   * (once the user disconnects) has nothing of this exchange to show.
   */
  opened: boolean;
  /**
   * Settles once the connection came up and the host accepted it and was asked to start the
   * shell (the shell's start overlaps whatever the page does next), or once the exchange or its
   * connection failed or was refused.
   */
  readonly settled: Promise<void>;
}

let pending: PageLinkExchange | null = null;

/**
 * Starts the exchange of the page's pairing link at `origin` and, once the host answers with a
 * usable payload, `connect`s with its WebSocket URL and pairing token. The caller takes the code
 * out of the address. A payload that cannot be connected with is left to the pairing screen,
 * which shows why.
 */
export function startPageLinkExchange(
  code: string,
  origin: string,
  connect: (hostUrl: string, pairingToken: string) => void,
  { fetchFn = (input, init) => fetch(input, init), pageIsHttps = false }: { fetchFn?: FetchLike; pageIsHttps?: boolean } = {},
): PageLinkExchange {
  const outcome = consumePairingCode(origin, code, { fetchFn });
  let settle = () => {};
  const settled = new Promise<void>((resolve) => (settle = resolve));
  const exchange: PageLinkExchange = { code, outcome, connected: false, opened: false, settled };
  pending = exchange;
  outcome.then(
    (answer) => {
      if (answer.kind !== 'payload' || payloadProblem(answer.payload) !== null) return settle();
      const url = prepareWsUrl(answer.payload.ws_url as string, pageIsHttps, (line) => console.info(line));
      exchange.connected = true;
      connect(url, answer.payload.pairing_token as string);
      // Up and its shell asked for, or trying again, or ended.
      const done = (state: SessionState) => {
        if (state.connectionState === 'connecting') return false;
        if (state.connectionState === 'connected') exchange.opened = true;
        if (state.connectionState === 'connected' && !state.spawnSent) return false;
        settle();
        return true;
      };
      if (done(useSessionStore.getState())) return;
      const unsubscribe = useSessionStore.subscribe((state) => {
        if (done(state)) unsubscribe();
      });
    },
    () => settle(),
  );
  return exchange;
}

/** The page's pairing-link exchange, once: for the pairing screen to show (null: there is none). */
export function takePageLinkExchange(): PageLinkExchange | null {
  const exchange = pending;
  pending = null;
  return exchange;
}

/** Test hook: forgets the page's exchange. */
export function resetPageLinkForTests(): void {
  pending = null;
}
