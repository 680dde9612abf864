// Small working stores for unit tests, where Node has neither local storage nor IndexedDB:
// a Storage over a Map, and secure stores that keep secrets in a Map, fail on every call, or
// answer `get` only when the test says so.
import type { SecureStore } from '../secureStore';

export function memoryStorage(): Storage {
  const items = new Map<string, string>();
  return {
    get length() {
      return items.size;
    },
    clear: () => items.clear(),
    getItem: (key) => items.get(key) ?? null,
    key: (index) => [...items.keys()][index] ?? null,
    removeItem: (key) => {
      items.delete(key);
    },
    setItem: (key, value) => {
      items.set(key, String(value));
    },
  };
}

/** A Storage that refuses everything, as a full or disabled local storage does. */
export function refusingStorage(): Storage {
  const refuse = () => {
    throw new DOMException('refused', 'SecurityError');
  };
  return { length: 0, clear: refuse, getItem: refuse, key: refuse, removeItem: refuse, setItem: refuse };
}

export interface MemorySecureStore extends SecureStore {
  secrets: Map<string, string>;
}

export function memorySecureStore(): MemorySecureStore {
  const secrets = new Map<string, string>();
  return {
    kind: 'browser',
    secrets,
    isAvailable: async () => true,
    get: async (name) => secrets.get(name) ?? null,
    set: async (name, value) => {
      secrets.set(name, value);
    },
    remove: async (name) => {
      secrets.delete(name);
    },
  };
}

export function failingSecureStore(): SecureStore {
  const fail = () => Promise.reject(new Error('store broken'));
  return { kind: 'browser', isAvailable: async () => false, get: fail, set: fail, remove: fail };
}

/** A memory store whose `get` waits until `release` is called. */
export function heldSecureStore(): MemorySecureStore & { release: () => void } {
  const store = memorySecureStore();
  let release: () => void = () => {};
  const gate = new Promise<void>((resolve) => {
    release = resolve;
  });
  return {
    ...store,
    get: async (name) => {
      await gate;
      return store.secrets.get(name) ?? null;
    },
    release: () => release(),
  };
}
