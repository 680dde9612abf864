import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DESKTOP_SHELL_GLOBAL } from './desktopShell';
import { createBrowserSecureStore, createDefaultSecureStore, type SecureStore } from './secureStore';
import {
  DEEP_LINK_KEY,
  REFRESH_TOKEN_KEY,
  SECURE_STORE_TIMEOUT_MS,
  SESSION_ID_KEY,
  WS_URL_KEY,
  WebVault,
  clearSavedCredentials,
  getVault,
  refreshTokenPlaceFor,
  refreshTokenWasNotKept,
  REFRESH_UNKEPT_KEY,
  setVaultForTesting,
  useVault,
} from './vault';
import { sleep } from './test-support/loopbackHost';
import { failingSecureStore, memorySecureStore, memoryStorage, refusingStorage, type MemorySecureStore } from './test-support/stores';

let secrets: MemorySecureStore;
let storage: Storage;

beforeEach(() => {
  secrets = memorySecureStore();
  storage = memoryStorage();
  vi.stubGlobal('localStorage', storage);
});
afterEach(() => {
  setVaultForTesting(null);
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe('persisted keys', () => {
  it('keeps the refresh token in the secure store, the URL in local storage, the rest in memory', async () => {
    const vault = new WebVault({ secureStore: secrets });
    await vault.set(REFRESH_TOKEN_KEY, 'r1');
    await vault.set(WS_URL_KEY, 'ws://h/ws');
    await vault.set(DEEP_LINK_KEY, '{"path":"/pair"}');
    await vault.set('api-key-openrouter', 'sk-1');
    expect(secrets.secrets.get(REFRESH_TOKEN_KEY)).toBe('r1');
    expect(storage.getItem(REFRESH_TOKEN_KEY)).toBeNull();
    expect(storage.getItem(WS_URL_KEY)).toBe('ws://h/ws');
    expect([...secrets.secrets.keys()]).toEqual([REFRESH_TOKEN_KEY]);
    expect(storage.length).toBe(1);

    // A reload: a new vault over the same persistent places.
    const reloaded = new WebVault({ secureStore: secrets });
    expect(await reloaded.get(REFRESH_TOKEN_KEY)).toBe('r1');
    expect(await reloaded.get(WS_URL_KEY)).toBe('ws://h/ws');
    expect(await reloaded.get(DEEP_LINK_KEY)).toBeNull();
    expect(await reloaded.get('api-key-openrouter')).toBeNull();
  });

  it('lets the persistent place win over memory, unless it holds the empty text', async () => {
    const vault = new WebVault({ secureStore: secrets });
    await vault.set(REFRESH_TOKEN_KEY, 'mine');
    await vault.set(WS_URL_KEY, 'ws://mine/ws');
    secrets.secrets.set(REFRESH_TOKEN_KEY, 'written elsewhere');
    storage.setItem(WS_URL_KEY, 'ws://elsewhere/ws');
    expect(await vault.get(REFRESH_TOKEN_KEY)).toBe('written elsewhere');
    expect(await vault.get(WS_URL_KEY)).toBe('ws://elsewhere/ws');
    secrets.secrets.set(REFRESH_TOKEN_KEY, '');
    storage.setItem(WS_URL_KEY, '');
    expect(await vault.get(REFRESH_TOKEN_KEY)).toBe('mine');
    expect(await vault.get(WS_URL_KEY)).toBe('ws://mine/ws');
  });

  it('removes a key from memory and from its persistent place', async () => {
    const vault = new WebVault({ secureStore: secrets });
    await vault.set(REFRESH_TOKEN_KEY, 'r1');
    await vault.set(WS_URL_KEY, 'ws://h/ws');
    await vault.remove(REFRESH_TOKEN_KEY);
    await vault.remove(WS_URL_KEY);
    expect(secrets.secrets.size).toBe(0);
    expect(storage.length).toBe(0);
    expect(await vault.get(REFRESH_TOKEN_KEY)).toBeNull();
    expect(await vault.get(WS_URL_KEY)).toBeNull();
  });

  it('orders secure-store work, so a get right after an un-awaited set sees the new token', async () => {
    const slow: SecureStore = {
      ...secrets,
      set: async (name, value) => {
        await sleep(30);
        secrets.secrets.set(name, value);
      },
    };
    secrets.secrets.set(REFRESH_TOKEN_KEY, 'old');
    const vault = new WebVault({ secureStore: slow });
    void vault.set(REFRESH_TOKEN_KEY, 'new');
    expect(await vault.get(REFRESH_TOKEN_KEY)).toBe('new');
    void vault.remove(REFRESH_TOKEN_KEY);
    expect(await vault.get(REFRESH_TOKEN_KEY)).toBeNull();
  });

  it('answers a get behind a write of the same key at once, with what the write leaves', async () => {
    // A store that has not opened yet (a fresh profile creating its database): every operation
    // waits until the test lets it go.
    let open: () => void = () => {};
    const opened = new Promise<void>((resolve) => (open = resolve));
    const slow: SecureStore = {
      ...secrets,
      get: async (name) => (await opened, secrets.get(name)),
      set: async (name, value) => (await opened, secrets.set(name, value)),
      remove: async (name) => (await opened, secrets.remove(name)),
    };
    secrets.secrets.set(REFRESH_TOKEN_KEY, 'old');
    const vault = new WebVault({ secureStore: slow });
    const earlier = vault.get(REFRESH_TOKEN_KEY);
    const removal = vault.remove(REFRESH_TOKEN_KEY);
    expect(await vault.get(REFRESH_TOKEN_KEY)).toBeNull();
    const write = vault.set(REFRESH_TOKEN_KEY, 'new');
    expect(await vault.get(REFRESH_TOKEN_KEY)).toBe('new');
    // The read issued before the writes still gets the stored value, in order.
    open();
    expect(await earlier).toBe('old');
    await Promise.all([removal, write]);
    expect(secrets.secrets.get(REFRESH_TOKEN_KEY)).toBe('new');
    // Once written, reads go to the store again (another tab may have written since).
    secrets.secrets.set(REFRESH_TOKEN_KEY, 'written elsewhere');
    expect(await vault.get(REFRESH_TOKEN_KEY)).toBe('written elsewhere');
  });

  it('does not let a stale stored token win after a write that failed', async () => {
    let broken = false;
    const flaky: SecureStore = {
      ...secrets,
      set: (name, value) => (broken ? Promise.reject(new Error('locked')) : secrets.set(name, value)),
      remove: (name) => (broken ? Promise.reject(new Error('locked')) : secrets.remove(name)),
    };
    const vault = new WebVault({ secureStore: flaky });
    await vault.set(REFRESH_TOKEN_KEY, 'old');
    broken = true;
    await vault.set(REFRESH_TOKEN_KEY, 'new');
    expect(await vault.get(REFRESH_TOKEN_KEY)).toBe('new');
    await vault.remove(REFRESH_TOKEN_KEY);
    expect(await vault.get(REFRESH_TOKEN_KEY)).toBeNull();
    broken = false;
    await vault.set(REFRESH_TOKEN_KEY, 'newest');
    secrets.secrets.set(REFRESH_TOKEN_KEY, 'written elsewhere');
    expect(await vault.get(REFRESH_TOKEN_KEY)).toBe('written elsewhere');
  });
});

describe('failing storage', () => {
  it.each([
    ['refusing', () => refusingStorage()],
    ['missing', () => undefined],
  ])('with %s local storage and a failing secure store, the vault still works for the page', async (_name, makeStorage) => {
    vi.stubGlobal('localStorage', makeStorage());
    const vault = new WebVault({ secureStore: failingSecureStore() });
    await expect(vault.set(REFRESH_TOKEN_KEY, 'r1')).resolves.toBeUndefined();
    await expect(vault.set(WS_URL_KEY, 'ws://h/ws')).resolves.toBeUndefined();
    expect(await vault.get(REFRESH_TOKEN_KEY)).toBe('r1');
    expect(await vault.get(WS_URL_KEY)).toBe('ws://h/ws');
    await expect(vault.remove(REFRESH_TOKEN_KEY)).resolves.toBeUndefined();
    await expect(vault.remove(WS_URL_KEY)).resolves.toBeUndefined();
    expect(await vault.get(REFRESH_TOKEN_KEY)).toBeNull();
    expect(await vault.get(WS_URL_KEY)).toBeNull();
  });
});

describe('token left in local storage by an older client', () => {
  it('moves it into the secure store on the first get', async () => {
    storage.setItem(REFRESH_TOKEN_KEY, 'legacy');
    const vault = new WebVault({ secureStore: secrets });
    expect(await vault.get(REFRESH_TOKEN_KEY)).toBe('legacy');
    expect(storage.getItem(REFRESH_TOKEN_KEY)).toBeNull();
    expect(secrets.secrets.get(REFRESH_TOKEN_KEY)).toBe('legacy');
    expect(await new WebVault({ secureStore: secrets }).get(REFRESH_TOKEN_KEY)).toBe('legacy');
  });

  it('still removes it from local storage when the secure store fails', async () => {
    storage.setItem(REFRESH_TOKEN_KEY, 'legacy');
    const vault = new WebVault({ secureStore: failingSecureStore() });
    expect(await vault.get(REFRESH_TOKEN_KEY)).toBe('legacy');
    expect(storage.getItem(REFRESH_TOKEN_KEY)).toBeNull();
    expect(await vault.get(REFRESH_TOKEN_KEY)).toBe('legacy');
  });

  it('leaves a newer token in the secure store alone and never brings a removed one back', async () => {
    secrets.secrets.set(REFRESH_TOKEN_KEY, 'current');
    storage.setItem(REFRESH_TOKEN_KEY, 'legacy');
    const vault = new WebVault({ secureStore: secrets });
    expect(await vault.get(REFRESH_TOKEN_KEY)).toBe('current');
    await vault.remove(REFRESH_TOKEN_KEY);
    expect(storage.getItem(REFRESH_TOKEN_KEY)).toBeNull();
    expect(await vault.get(REFRESH_TOKEN_KEY)).toBeNull();
  });
});

describe('page vault', () => {
  it('is one instance under both names, always available', () => {
    expect(getVault()).toBe(useVault());
    expect(getVault().available).toBe(true);
  });

  it('clearSavedCredentials forgets token, URL and session id, leaving nothing in memory', async () => {
    setVaultForTesting(new WebVault({ secureStore: secrets }));
    await getVault().set(REFRESH_TOKEN_KEY, 'r1');
    await getVault().set(WS_URL_KEY, 'ws://h/ws');
    storage.setItem(SESSION_ID_KEY, 's1');
    await clearSavedCredentials();
    expect(storage.length).toBe(0);
    expect(secrets.secrets.size).toBe(0);
    expect(await getVault().get(WS_URL_KEY)).toBeNull();
    expect(await getVault().get(REFRESH_TOKEN_KEY)).toBeNull();
  });
});

describe('secure store choice', () => {
  it('uses the desktop store inside the desktop shell; a refusing shell leaves secrets in memory', async () => {
    const shell = {
      invoke: async () => {
        throw new Error('unknown command');
      },
      listen: async () => () => {},
    };
    const store = createDefaultSecureStore({ [DESKTOP_SHELL_GLOBAL]: shell });
    expect(store.kind).toBe('desktop');
    const vault = new WebVault({ secureStore: store });
    await vault.set(REFRESH_TOKEN_KEY, 'r1');
    expect(await vault.get(REFRESH_TOKEN_KEY)).toBe('r1');
    expect(storage.getItem(REFRESH_TOKEN_KEY)).toBeNull();
  });

  it('uses the browser store elsewhere; without IndexedDB it reports itself unavailable', async () => {
    expect(createDefaultSecureStore({}).kind).toBe('browser');
    const store = createBrowserSecureStore({ subtle: globalThis.crypto.subtle });
    expect(await store.isAvailable()).toBe(false);
    await expect(store.get('k')).rejects.toThrow();
  });
});

describe('a page that is not a secure context', () => {
  it('is told apart: plain-HTTP pages keep the token locally, secure pages and the desktop shell seal it', () => {
    const shell = { invoke: async () => null, listen: async () => () => {} };
    expect(refreshTokenPlaceFor({ isSecureContext: false })).toBe('local');
    expect(refreshTokenPlaceFor({ isSecureContext: true })).toBe('secure');
    expect(refreshTokenPlaceFor({ isSecureContext: false, [DESKTOP_SHELL_GLOBAL]: shell })).toBe('secure');
    // Outside a browser (no such property) nothing says the page is insecure.
    expect(refreshTokenPlaceFor({})).toBe('secure');
  });

  it('keeps the refresh token in local storage across a reload, never in the sealed store, and says so once', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const vault = new WebVault({ secureStore: secrets, refreshTokenPlace: 'local' });
    expect(warn.mock.calls.filter((call) => String(call[0]).includes('not a secure context'))).toHaveLength(1);
    await vault.set(REFRESH_TOKEN_KEY, 'r1');
    await vault.set(WS_URL_KEY, 'ws://phone.test/ws');
    expect(storage.getItem(REFRESH_TOKEN_KEY)).toBe('r1');
    expect(secrets.secrets.size).toBe(0);

    const reloaded = new WebVault({ secureStore: secrets, refreshTokenPlace: 'local' });
    expect(await reloaded.get(REFRESH_TOKEN_KEY)).toBe('r1');
    await reloaded.set(REFRESH_TOKEN_KEY, 'r2');
    expect(await new WebVault({ secureStore: secrets, refreshTokenPlace: 'local' }).get(REFRESH_TOKEN_KEY)).toBe('r2');

    await reloaded.remove(REFRESH_TOKEN_KEY);
    expect(storage.getItem(REFRESH_TOKEN_KEY)).toBeNull();
    expect(await reloaded.get(REFRESH_TOKEN_KEY)).toBeNull();
  });

  it('still holds the token for the page when local storage refuses', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    vi.stubGlobal('localStorage', refusingStorage());
    const vault = new WebVault({ secureStore: secrets, refreshTokenPlace: 'local' });
    await vault.set(REFRESH_TOKEN_KEY, 'r1');
    expect(await vault.get(REFRESH_TOKEN_KEY)).toBe('r1');
  });
});

describe('a secure store that never answers', () => {
  it('counts a hung operation as failed and keeps later ones moving', async () => {
    vi.useFakeTimers();
    try {
      const hung: SecureStore = { ...secrets, get: () => new Promise<string | null>(() => {}) };
      const vault = new WebVault({ secureStore: hung });
      const first = vault.get(REFRESH_TOKEN_KEY);
      const second = vault.get(WS_URL_KEY);
      await vi.advanceTimersByTimeAsync(SECURE_STORE_TIMEOUT_MS - 1);
      expect(await Promise.race([first, Promise.resolve('pending')])).toBe('pending');
      expect(await second).toBeNull();
      await vi.advanceTimersByTimeAsync(1);
      expect(await first).toBeNull();
      await vault.set(REFRESH_TOKEN_KEY, 'r1');
      expect(secrets.secrets.get(REFRESH_TOKEN_KEY)).toBe('r1');
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('a refresh token the secure store did not keep', () => {
  it('is noted for the next start, and the note goes once a token is kept or found', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const refusing = new WebVault({ secureStore: { ...failingSecureStore(), kind: 'desktop' } });
    await refusing.set(REFRESH_TOKEN_KEY, 'r1');
    expect(await refusing.get(REFRESH_TOKEN_KEY)).toBe('r1'); // this session keeps it in memory
    expect(refreshTokenWasNotKept()).toBe(true);
    expect(storage.getItem(REFRESH_UNKEPT_KEY)).toBe('1'); // a mark, never the token
    expect(console.warn).toHaveBeenCalledWith(expect.stringContaining('[vault]'));

    // The next start: nothing in the store, so the pairing screen says why.
    const desktopSecrets: SecureStore = Object.assign(secrets, { kind: 'desktop' as const });
    const next = new WebVault({ secureStore: desktopSecrets });
    expect(await next.get(REFRESH_TOKEN_KEY)).toBeNull();
    expect(refreshTokenWasNotKept()).toBe(true);
    await next.set(REFRESH_TOKEN_KEY, 'r2');
    expect(refreshTokenWasNotKept()).toBe(false);

    // A store that answered late (a keyring prompt answered after the vault gave up) and kept the
    // token after all: finding it clears the note.
    storage.setItem(REFRESH_UNKEPT_KEY, '1');
    expect(await new WebVault({ secureStore: desktopSecrets }).get(REFRESH_TOKEN_KEY)).toBe('r2');
    expect(refreshTokenWasNotKept()).toBe(false);
  });

  it('is not noted for a browser store, which is no keyring', async () => {
    const vault = new WebVault({ secureStore: failingSecureStore() });
    await vault.set(REFRESH_TOKEN_KEY, 'r1');
    expect(refreshTokenWasNotKept()).toBe(false);
  });
});
