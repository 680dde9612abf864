// The page's own pairing link ("#pair=CODE" in the address it was opened with). Its code is traded
// for the host's payload as the page's script starts, and the connection starts the moment the
// payload comes, instead of once the page has drawn a screen. Meanwhile the terminal is the screen:
// drawn while the host answers, its terminal opened once the host has been asked for the shell
// (which then starts while the terminal opens). The pairing screen takes over when the link fails,
// the exchange is slow to answer or its connection does not come up, and adopts the exchange
// (shows its payload, its refusal or its error) rather than making one of its own. A connection
// that started keeps the terminal while it comes up, however slow the network: the screen does not
// go to the pairing screen and back.
import { consumePairingCode, payloadProblem, prepareWsUrl, type FetchLike, type PairingOutcome } from '../link/pairing';
import { useSessionStore, type SessionState } from '../link/sessionStore';

/**
 * Where the page's link stands: "pending" while its exchange runs and the connection started with
 * its payload comes up (the terminal shows); "up" once the host accepted it and was asked for the
 * shell; "none" with no link, and once it failed or was slow (the pairing screen shows).
 */
export type PageLinkPhase = 'none' | 'pending' | 'up';

/**
 * How long the exchange gets, from the script's start, to answer before the pairing screen shows
 * its progress instead.
 */
export const LINK_WAIT_MS = 800;

export interface PageLinkExchange {
  readonly code: string;
  /** The host's answer; rejects when the exchange failed (no answer, a server error). */
  readonly outcome: Promise<PairingOutcome>;
  /** Whether the payload could be connected with and a connection was started with it. */
  connected: boolean;
  /**
   * Whether that connection came up: the terminal shows, and a pairing screen drawn after it
   * (once the connection ended) has nothing of this exchange to show.
   */
  opened: boolean;
  /** Settles once the phase is no longer "pending". */
  readonly settled: Promise<void>;
}

let pending: PageLinkExchange | null = null;
let phase: PageLinkPhase = 'none';
let openedWithLink = false;
const phaseListeners = new Set<() => void>();

function setPhase(next: PageLinkPhase): void {
  if (next === phase) return;
  phase = next;
  for (const listener of [...phaseListeners]) listener();
}

/** Whether the page was opened with a pairing link that it exchanged as it started. */
export function pageOpenedWithLink(): boolean {
  return openedWithLink;
}

export function pageLinkPhase(): PageLinkPhase {
  return phase;
}

/** Calls `listener` on every change of the phase; returns the function that stops it. */
export function onPageLinkPhase(listener: () => void): () => void {
  phaseListeners.add(listener);
  return () => {
    phaseListeners.delete(listener);
  };
}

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
  openedWithLink = true;
  setPhase('pending');
  let slow = false;
  const finish = (next: PageLinkPhase) => {
    clearTimeout(wait);
    setPhase(next);
    settle();
  };
  const wait = setTimeout(() => {
    slow = true;
    if (phase === 'pending') finish('none');
  }, LINK_WAIT_MS);
  outcome.then(
    (reply) => {
      if (slow) return;
      if (reply.kind !== 'payload' || payloadProblem(reply.payload) !== null) return finish('none');
      // From here the terminal stays until the connection is up or has ended.
      clearTimeout(wait);
      const url = prepareWsUrl(reply.payload.ws_url as string, pageIsHttps, (line) => console.info(line));
      exchange.connected = true;
      connect(url, reply.payload.pairing_token as string);
      // Up with its shell asked for, or trying again, or ended.
      const done = (state: SessionState) => {
        if (state.connectionState === 'connecting') return false;
        if (state.connectionState === 'connected') exchange.opened = true;
        if (state.connectionState === 'connected' && !state.spawnSent) return false;
        if (!slow) finish(state.connectionState === 'connected' ? 'up' : 'none');
        return true;
      };
      if (done(useSessionStore.getState())) return;
      const unsubscribe = useSessionStore.subscribe((state) => {
        if (done(state)) unsubscribe();
      });
    },
    () => {
      if (!slow) finish('none');
    },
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
  phase = 'none';
  openedWithLink = false;
}
