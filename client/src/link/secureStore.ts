// The secure credential store behind the vault: where a secret (the refresh token) survives a
// restart. Two implementations:
// - desktop window: the operating system's secret service (the keyring), reached through the
//   desktop shell's "secret-store" service, which only the main window's own content may call.
// - plain browser: there is no operating-system store, so each secret is kept in IndexedDB,
//   encrypted with AES-GCM under a key that WebCrypto generated as non-extractable. The key can
//   be used by this origin's pages but its bytes can never be read back, not even by script.
// Every operation rejects on failure; the vault swallows the rejection.
import { findDesktopShell, type DesktopShell } from './desktopShell';

export interface SecureStore {
  /** "browser" or "desktop", for log lines and tests. */
  readonly kind: 'browser' | 'desktop';
  /** Whether the store can hold secrets here; never rejects. */
  isAvailable(): Promise<boolean>;
  /** The secret, or null when none is stored. Rejects when the store fails. */
  get(name: string): Promise<string | null>;
  /** Stores the secret, replacing any earlier one. Rejects when the store fails. */
  set(name: string, value: string): Promise<void>;
  /** Deletes the secret; deleting a missing one succeeds. Rejects when the store fails. */
  remove(name: string): Promise<void>;
}

/** The store for this page: the desktop one inside the desktop shell, the browser one elsewhere. */
export function createDefaultSecureStore(scope: unknown = globalThis): SecureStore {
  const shell = findDesktopShell(scope);
  return shell ? createDesktopSecureStore(shell) : createBrowserSecureStore();
}

// ---- Desktop -----------------------------------------------------------------------------------

export class SecureStoreUnavailableError extends Error {
  constructor(kind: string) {
    super(`${kind} secure store is unavailable`);
    this.name = 'SecureStoreUnavailableError';
  }
}

// The native shell's secure credential store; see docs/desktop-integration.md.
const SecretStoreOperation = {
  get: 'plugin:secret-store|get',
  set: 'plugin:secret-store|set',
  remove: 'plugin:secret-store|remove',
} as const;

/** The desktop shell's secret service, reached through `shell.invoke`. */
export function createDesktopSecureStore(shell: DesktopShell): SecureStore {
  return {
    kind: 'desktop',
    isAvailable: () => Promise.resolve(true),
    async get(name) {
      const value = await shell.invoke(SecretStoreOperation.get, { name });
      if (value === null || typeof value === 'string') return value;
      throw new Error('desktop secure store answered something other than a text');
    },
    async set(name, value) {
      await shell.invoke(SecretStoreOperation.set, { name, value });
    },
    async remove(name) {
      await shell.invoke(SecretStoreOperation.remove, { name });
    },
  };
}

// ---- Browser -----------------------------------------------------------------------------------

const DATABASE_NAME = 'quorvex-secure-store';
const DATABASE_VERSION = 1;
const KEY_STORE = 'keys';
const SECRET_STORE = 'secrets';
const KEY_ID = 'secret-key';
// AES-GCM's recommended nonce size; a fresh random nonce per write.
const NONCE_BYTES = 12;

interface SealedSecret {
  nonce: Uint8Array;
  sealed: ArrayBuffer;
}

function requestResult<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error('IndexedDB request failed'));
  });
}

function transactionDone(transaction: IDBTransaction): Promise<void> {
  return new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    transaction.onerror = () => reject(transaction.error ?? new Error('IndexedDB transaction failed'));
    transaction.onabort = () => reject(transaction.error ?? new Error('IndexedDB transaction aborted'));
  });
}

export interface BrowserSecureStoreEnvironment {
  indexedDB?: IDBFactory;
  subtle?: SubtleCrypto;
  getRandomValues?: (array: Uint8Array<ArrayBuffer>) => Uint8Array<ArrayBuffer>;
}

function browserEnvironment(): BrowserSecureStoreEnvironment {
  const scope = globalThis as { indexedDB?: IDBFactory; crypto?: Crypto };
  try {
    return {
      indexedDB: scope.indexedDB,
      subtle: scope.crypto?.subtle,
      getRandomValues: scope.crypto ? (array) => scope.crypto!.getRandomValues(array) : undefined,
    };
  } catch {
    // Some browsers throw on touching indexedDB in a private window.
    return {};
  }
}

/** IndexedDB + non-extractable WebCrypto key. `environment` lets a test take parts away. */
export function createBrowserSecureStore(environment: BrowserSecureStoreEnvironment = browserEnvironment()): SecureStore {
  const { indexedDB: factory, subtle, getRandomValues } = environment;
  let database: Promise<IDBDatabase> | null = null;
  let key: Promise<CryptoKey | null> | null = null;

  const usable = () => Boolean(factory && subtle && getRandomValues);

  const openDatabase = (): Promise<IDBDatabase> => {
    if (!usable()) return Promise.reject(new SecureStoreUnavailableError('browser'));
    if (!database) {
      database = new Promise<IDBDatabase>((resolve, reject) => {
        const request = factory!.open(DATABASE_NAME, DATABASE_VERSION);
        request.onupgradeneeded = () => {
          const db = request.result;
          if (!db.objectStoreNames.contains(KEY_STORE)) db.createObjectStore(KEY_STORE);
          if (!db.objectStoreNames.contains(SECRET_STORE)) db.createObjectStore(SECRET_STORE);
        };
        request.onsuccess = () => {
          const db = request.result;
          // Another page upgrading or deleting the database: step aside and reopen next time.
          db.onversionchange = () => {
            db.close();
            database = null;
            key = null;
          };
          resolve(db);
        };
        request.onerror = () => reject(request.error ?? new Error('IndexedDB open failed'));
        request.onblocked = () => reject(new Error('IndexedDB open blocked'));
      });
      // A failed open is retried by the next operation.
      database.catch(() => {
        database = null;
      });
    }
    return database;
  };

  const readKey = async (db: IDBDatabase): Promise<CryptoKey | null> => {
    const transaction = db.transaction(KEY_STORE, 'readonly');
    const found = await requestResult(transaction.objectStore(KEY_STORE).get(KEY_ID));
    return found instanceof CryptoKey ? found : null;
  };

  const createKey = async (db: IDBDatabase): Promise<CryptoKey> => {
    const fresh = await subtle!.generateKey({ name: 'AES-GCM', length: 256 }, false, ['encrypt', 'decrypt']);
    try {
      const transaction = db.transaction(KEY_STORE, 'readwrite');
      // `add`, not `put`: when another tab stored a key first, keep theirs so that secrets it
      // sealed stay readable.
      transaction.objectStore(KEY_STORE).add(fresh, KEY_ID);
      await transactionDone(transaction);
      return fresh;
    } catch (error) {
      const existing = await readKey(db);
      if (existing) return existing;
      throw error;
    }
  };

  const secretKey = async (create: boolean): Promise<CryptoKey | null> => {
    const db = await openDatabase();
    if (!key) {
      key = readKey(db);
      key.catch(() => {
        key = null;
      });
    }
    const known = await key;
    if (known || !create) return known;
    key = createKey(db);
    key.catch(() => {
      key = null;
    });
    return key;
  };

  // The record name is bound into the seal, so a sealed value moved under another name fails.
  const label = (name: string) => new TextEncoder().encode(name);

  return {
    kind: 'browser',

    async isAvailable() {
      try {
        await openDatabase();
        return true;
      } catch {
        return false;
      }
    },

    async get(name) {
      const cryptoKey = await secretKey(false);
      if (!cryptoKey) return null;
      const db = await openDatabase();
      const transaction = db.transaction(SECRET_STORE, 'readonly');
      const record = (await requestResult(transaction.objectStore(SECRET_STORE).get(name))) as
        | SealedSecret
        | undefined;
      if (!record || !(record.nonce instanceof Uint8Array) || !(record.sealed instanceof ArrayBuffer)) return null;
      const plain = await subtle!.decrypt(
        { name: 'AES-GCM', iv: record.nonce as Uint8Array<ArrayBuffer>, additionalData: label(name) },
        cryptoKey,
        record.sealed,
      );
      return new TextDecoder().decode(plain);
    },

    async set(name, value) {
      const cryptoKey = (await secretKey(true)) as CryptoKey;
      const nonce = getRandomValues!(new Uint8Array(NONCE_BYTES));
      const sealed = await subtle!.encrypt(
        { name: 'AES-GCM', iv: nonce, additionalData: label(name) },
        cryptoKey,
        new TextEncoder().encode(value),
      );
      const db = await openDatabase();
      const transaction = db.transaction(SECRET_STORE, 'readwrite');
      transaction.objectStore(SECRET_STORE).put({ nonce, sealed } satisfies SealedSecret, name);
      await transactionDone(transaction);
    },

    async remove(name) {
      const db = await openDatabase();
      const transaction = db.transaction(SECRET_STORE, 'readwrite');
      transaction.objectStore(SECRET_STORE).delete(name);
      await transactionDone(transaction);
    },
  };
}
