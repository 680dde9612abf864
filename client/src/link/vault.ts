// The credential vault: the one place the client reads and writes credentials. Every key lives in
// memory for the life of the page; two keys also survive a restart:
// - "quorvex-refresh" (a secret) in the secure credential store (./secureStore.ts);
// - "quorvex-ws-url" in local storage, where the landing page and start-up code read it too.
// For those two the persistent place wins over memory on `get`. Storage failures never reach the
// caller: a failed write leaves the value in memory only, a failed read counts as absent.
// A page that is not a secure context (a phone that opened the host's page over plain HTTP on the
// local network) has no sealed store: there the refresh token is kept in local storage under its
// own name, so that a reload does not lose the pairing.
import { findDesktopShell } from './desktopShell';
import { createDefaultSecureStore, type SecureStore } from './secureStore';
import { readLocal, removeLocal, writeLocal } from './storage';

/** The refresh token of the paired host (secure credential store). */
export const REFRESH_TOKEN_KEY = 'quorvex-refresh';
/** The paired host's WebSocket URL (local storage). */
export const WS_URL_KEY = 'quorvex-ws-url';
/** The session id of the last successful authentication (local storage only, not the vault). */
export const SESSION_ID_KEY = 'quorvex-session-id';
/**
 * The host URL whose host takes the token from the first message alone (its `welcome` said
 * `token_in_url: false`): connections to it carry no token in their URL (local storage).
 */
export const TOKEN_IN_MESSAGE_KEY = 'quorvex-token-in-message';
/** The last pairing deep link (vault memory only). */
export const DEEP_LINK_KEY = 'quorvex-deep-link';

/**
 * Set (local storage, no secret in it) when the refresh token could not be kept in the secure
 * store, so that it lasted only as long as that session: the next start says why it asks to pair
 * again. Cleared once the store keeps or returns a token.
 */
export const REFRESH_UNKEPT_KEY = 'quorvex-refresh-unkept';

/** Whether the last pairing's token could not be kept, so the next start could not reconnect. */
export function refreshTokenWasNotKept(): boolean {
  return readLocal(REFRESH_UNKEPT_KEY) !== null;
}

/** Time a secure-store operation gets before it counts as failed. */
export const SECURE_STORE_TIMEOUT_MS = 5000;

type Outcome<T> = { ok: true; value: T } | { ok: false };

export interface WebVaultOptions {
  secureStore?: SecureStore;
  /**
   * Where the refresh token survives a restart: "secure" (the secure credential store) or
   * "local" (the page's local storage). Default: "local" on a page that is not a secure context
   * outside the desktop shell, "secure" everywhere else.
   */
  refreshTokenPlace?: RefreshTokenPlace;
}

export type RefreshTokenPlace = 'secure' | 'local';

/** Where this page can keep the refresh token (see WebVaultOptions.refreshTokenPlace). */
export function refreshTokenPlaceFor(scope: unknown = globalThis): RefreshTokenPlace {
  if (findDesktopShell(scope)) return 'secure';
  return (scope as { isSecureContext?: unknown }).isSecureContext === false ? 'local' : 'secure';
}

const UNKEPT_NOTICE =
  'The secure credential store did not keep the refresh token (a locked keyring, or its prompt cancelled): it lasts for this session only';

const PLAIN_PAGE_NOTICE =
  '[vault] This page is not a secure context (plain HTTP): the refresh token is kept in local storage';

export class WebVault {
  /** Whether the vault can be used; it always can (memory never fails). */
  readonly available = true;
  readonly store = new Map<string, string>();
  readonly secureStore: SecureStore;
  readonly refreshTokenPlace: RefreshTokenPlace;

  // Secure-store operations run one after another, in call order, so a `get` issued right after
  // an un-awaited `set` or `remove` sees its result rather than racing it.
  private secureQueue: Promise<unknown> = Promise.resolve();
  // Keys whose latest `set` or `remove` could not reach their persistent place: until a later
  // one succeeds, memory holds the truth (a newer value, or none), so a stale stored value never
  // comes back.
  private readonly memoryIsNewer = new Set<string>();
  // Keys with a `set` or `remove` of this page still on its way to the secure store: a `get`
  // meanwhile answers at once with what that write leaves (memory holds it), which is what the
  // store would give back once the write is done, rather than waiting behind it (a fresh
  // profile's first write creates the database: the handshake of a pairing must not wait for it).
  private readonly writing = new Map<string, number>();

  constructor(options: WebVaultOptions = {}) {
    this.secureStore = options.secureStore ?? createDefaultSecureStore();
    this.refreshTokenPlace = options.refreshTokenPlace ?? refreshTokenPlaceFor();
    if (this.refreshTokenPlace === 'local') console.warn(PLAIN_PAGE_NOTICE);
  }

  private get tokenInLocalStorage(): boolean {
    return this.refreshTokenPlace === 'local';
  }

  /** Stores the value; completes with nothing, whatever storage does. */
  set = async (key: string, value: string): Promise<void> => {
    this.store.set(key, value);
    if (key === REFRESH_TOKEN_KEY && this.tokenInLocalStorage) {
      this.track(key, writeLocal(key, value));
    } else if (key === REFRESH_TOKEN_KEY) {
      const outcome = await this.writeSecure(key, (store) => store.set(key, value));
      this.track(key, outcome.ok);
      this.noteKept(outcome.ok);
      // A token an older client left in plain local storage must not outlive a newer one.
      removeLocal(REFRESH_TOKEN_KEY);
    } else if (key === WS_URL_KEY) {
      this.track(key, writeLocal(key, value));
    }
  };

  /** The value, or null; a storage failure counts as absent. */
  get = async (key: string): Promise<string | null> => {
    if (key === WS_URL_KEY || (key === REFRESH_TOKEN_KEY && this.tokenInLocalStorage)) {
      if (this.memoryIsNewer.has(key)) return this.store.get(key) ?? null;
      const persisted = readLocal(key);
      if (persisted) return persisted;
    } else if (key === REFRESH_TOKEN_KEY) {
      if (this.writing.has(key)) return this.store.get(key) ?? null;
      const outcome = await this.secure((store) => store.get(key));
      if (this.memoryIsNewer.has(key)) return this.store.get(key) ?? null;
      if (outcome.ok && outcome.value) {
        this.noteKept(true);
        return outcome.value;
      }
      const migrated = await this.migrateLegacyRefreshToken();
      if (migrated) return migrated;
    }
    return this.store.get(key) ?? null;
  };

  /** Deletes the key from memory and from its persistent place; failures are ignored. */
  remove = async (key: string): Promise<void> => {
    this.store.delete(key);
    if (key === REFRESH_TOKEN_KEY && this.tokenInLocalStorage) {
      this.track(key, removeLocal(key));
    } else if (key === REFRESH_TOKEN_KEY) {
      // The plain local-storage copy too: otherwise the next `get` would migrate it back.
      removeLocal(REFRESH_TOKEN_KEY);
      const outcome = await this.writeSecure(key, (store) => store.remove(key));
      this.track(key, outcome.ok);
    } else if (key === WS_URL_KEY) {
      this.track(key, removeLocal(key));
    }
  };

  /**
   * A refresh token that an older client kept in plain local storage: moved into the secure
   * store (or, when that fails, into memory only) and removed from local storage either way.
   */
  private async migrateLegacyRefreshToken(): Promise<string | null> {
    const legacy = readLocal(REFRESH_TOKEN_KEY);
    if (!legacy) return null;
    this.store.set(REFRESH_TOKEN_KEY, legacy);
    const outcome = await this.secure((store) => store.set(REFRESH_TOKEN_KEY, legacy));
    this.track(REFRESH_TOKEN_KEY, outcome.ok);
    removeLocal(REFRESH_TOKEN_KEY);
    return legacy;
  }

  private noteKept(kept: boolean): void {
    // The note speaks of the desktop's keyring; a browser's store failing is another matter.
    if (this.secureStore.kind !== 'desktop') return;
    if (kept) {
      removeLocal(REFRESH_UNKEPT_KEY);
    } else {
      console.warn(`[vault] ${UNKEPT_NOTICE}`);
      writeLocal(REFRESH_UNKEPT_KEY, '1');
    }
  }

  private track(key: string, persisted: boolean): void {
    if (persisted) this.memoryIsNewer.delete(key);
    else this.memoryIsNewer.add(key);
  }

  /** A write of `key` to the secure store (see `writing`). */
  private async writeSecure(key: string, operation: (store: SecureStore) => Promise<void>): Promise<Outcome<void>> {
    this.writing.set(key, (this.writing.get(key) ?? 0) + 1);
    try {
      return await this.secure(operation);
    } finally {
      const left = (this.writing.get(key) ?? 1) - 1;
      if (left > 0) this.writing.set(key, left);
      else this.writing.delete(key);
    }
  }

  /**
   * Runs one secure-store operation after the ones before it; never rejects. An operation that
   * does not settle in time counts as failed, so a hung store (some mobile browsers' IndexedDB
   * never answers an open) cannot stall every later credential read.
   */
  private secure<T>(operation: (store: SecureStore) => Promise<T>): Promise<Outcome<T>> {
    const run = this.secureQueue.then(
      () =>
        new Promise<Outcome<T>>((resolve) => {
          const timer = setTimeout(() => resolve({ ok: false }), SECURE_STORE_TIMEOUT_MS);
          const settle = (outcome: Outcome<T>) => {
            clearTimeout(timer);
            resolve(outcome);
          };
          let pending: Promise<T>;
          try {
            pending = operation(this.secureStore);
          } catch {
            settle({ ok: false });
            return;
          }
          pending.then(
            (value) => settle({ ok: true, value }),
            () => settle({ ok: false }),
          );
        }),
    );
    this.secureQueue = run;
    return run;
  }
}

let pageVault: WebVault | null = null;

/** The page's one vault, created on first use. */
export function getVault(): WebVault {
  if (!pageVault) pageVault = new WebVault();
  return pageVault;
}

/** Another name for `getVault`; an ordinary function, usable outside components. */
export const useVault = getVault;

/** Replaces the page's vault; for tests that need a vault over a store of their own. */
export function setVaultForTesting(vault: WebVault | null): void {
  pageVault = vault;
}

/**
 * Forgets the paired host: the refresh token and host URL through the vault (memory and
 * persistent places), the last session id from local storage. Never rejects.
 */
export async function clearSavedCredentials(): Promise<void> {
  removeLocal(SESSION_ID_KEY);
  removeLocal(TOKEN_IN_MESSAGE_KEY);
  const vault = getVault();
  await Promise.all([vault.remove(REFRESH_TOKEN_KEY), vault.remove(WS_URL_KEY)]);
}
