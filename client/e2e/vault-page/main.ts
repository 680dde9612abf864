// Test-only page for client/e2e/vault.e2e.ts: exposes the page's credential vault to the test.
// Built by vault.e2e.ts into a temporary folder; never part of the served tree.
import { getVault } from '../../src/link/vault';

declare global {
  interface Window {
    testVault: {
      get(key: string): Promise<string | null>;
      set(key: string, value: string): Promise<void>;
      remove(key: string): Promise<void>;
      kind: string;
    };
  }
}

const vault = getVault();
window.testVault = {
  get: (key) => vault.get(key),
  set: (key, value) => vault.set(key, value),
  remove: (key) => vault.remove(key),
  kind: vault.secureStore.kind,
};
document.title = 'vault ready';
