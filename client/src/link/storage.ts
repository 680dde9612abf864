// The page's local storage, reached so that a missing, full or refusing storage never throws:
// a failed read counts as absent, a failed write or removal is ignored.

function localStore(): Storage | null {
  try {
    const storage = (globalThis as { localStorage?: Storage }).localStorage;
    return storage && typeof storage.getItem === 'function' ? storage : null;
  } catch {
    // Reading the property itself throws where storage is disabled.
    return null;
  }
}

/** The stored text, or null when absent or when storage fails. */
export function readLocal(key: string): string | null {
  try {
    return localStore()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Stores the text; returns false when storage is missing or refuses. */
export function writeLocal(key: string, value: string): boolean {
  try {
    const storage = localStore();
    if (!storage) return false;
    storage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

/** Removes the key; returns false when storage is missing or refuses. */
export function removeLocal(key: string): boolean {
  try {
    const storage = localStore();
    if (!storage) return false;
    storage.removeItem(key);
    return true;
  } catch {
    return false;
  }
}
