// The credential vault in Debian's Chromium: the refresh token survives a reload sealed in
// IndexedDB under a non-extractable key, never in plain local storage; a token an older client
// left in local storage is moved; failing storage is swallowed.
//
// The vault is driven through a tiny test-only page (e2e/vault-page) that this spec builds with
// Vite into a temporary folder and serves from the scripted host; it is never part of the served
// tree, so the client's own entry point stays untouched.
import { test, expect, type Page } from '@playwright/test';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { startScriptedHost, type ScriptedHost } from './support/scripted-host';

const REFRESH = 'quorvex-refresh';
const WS_URL = 'quorvex-ws-url';

let host: ScriptedHost;
let pageRoot: string;

test.beforeAll(async () => {
  pageRoot = await mkdtemp(join(tmpdir(), 'quorvex-vault-page-'));
  await build({
    configFile: false,
    root: fileURLToPath(new URL('./vault-page', import.meta.url)),
    logLevel: 'warn',
    build: { outDir: pageRoot, emptyOutDir: true, target: 'es2022' },
  });
  host = await startScriptedHost({ root: pageRoot });
});

test.afterAll(async () => {
  await host?.close();
  if (pageRoot) await rm(pageRoot, { recursive: true, force: true });
});

async function openVaultPage(page: Page): Promise<void> {
  await page.goto(`${host.origin}/index.html`);
  await expect(page).toHaveTitle('vault ready');
}

/** What IndexedDB holds for the secure store, as the test can see it from the page. */
function readSecureRecords(page: Page) {
  return page.evaluate(async () => {
    const db = await new Promise<IDBDatabase>((resolve, reject) => {
      const request = indexedDB.open('quorvex-secure-store');
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(request.error);
    });
    const read = (store: string) =>
      new Promise<{ keys: IDBValidKey[]; values: unknown[] }>((resolve, reject) => {
        const transaction = db.transaction(store, 'readonly');
        const keys = transaction.objectStore(store).getAllKeys();
        const values = transaction.objectStore(store).getAll();
        transaction.oncomplete = () => resolve({ keys: keys.result, values: values.result });
        transaction.onerror = () => reject(transaction.error);
      });
    const secrets = await read('secrets');
    const keys = await read('keys');
    const key = keys.values[0] as CryptoKey;
    let exported = 'exported';
    try {
      await crypto.subtle.exportKey('raw', key);
    } catch {
      exported = 'refused';
    }
    const sealedText = secrets.values.map((value) => {
      const { nonce, sealed } = value as { nonce: Uint8Array; sealed: ArrayBuffer };
      return `${nonce.length}:${new TextDecoder('latin1').decode(sealed)}`;
    });
    db.close();
    return {
      secretNames: secrets.keys,
      sealedText,
      keyType: Object.prototype.toString.call(key),
      extractable: key.extractable,
      exported,
    };
  });
}

test('the refresh token and host URL survive a reload; other keys do not', async ({ page }) => {
  await openVaultPage(page);
  expect(await page.evaluate(() => window.testVault.kind)).toBe('browser');
  await page.evaluate(async () => {
    await window.testVault.set('quorvex-refresh', 'refresh.token-value-123');
    await window.testVault.set('quorvex-ws-url', 'ws://127.0.0.1:9/ws');
    await window.testVault.set('api-key-openrouter', 'sk-or-1');
  });
  await page.reload();
  await expect(page).toHaveTitle('vault ready');
  const after = await page.evaluate(async () => ({
    refresh: await window.testVault.get('quorvex-refresh'),
    url: await window.testVault.get('quorvex-ws-url'),
    apiKey: await window.testVault.get('api-key-openrouter'),
    local: { ...localStorage },
  }));
  expect(after).toEqual({
    refresh: 'refresh.token-value-123',
    url: 'ws://127.0.0.1:9/ws',
    apiKey: null,
    local: { [WS_URL]: 'ws://127.0.0.1:9/ws' },
  });

  const records = await readSecureRecords(page);
  expect(records.secretNames).toEqual([REFRESH]);
  expect(records.sealedText.join('')).not.toContain('token-value');
  expect(records.sealedText[0]).toMatch(/^12:/);
  expect(records).toMatchObject({ keyType: '[object CryptoKey]', extractable: false, exported: 'refused' });

  await page.evaluate(() => window.testVault.remove('quorvex-refresh'));
  await page.reload();
  await expect(page).toHaveTitle('vault ready');
  expect(await page.evaluate(() => window.testVault.get('quorvex-refresh'))).toBeNull();
});

test('a token left in local storage by an older client moves into the secure store', async ({ page }) => {
  await openVaultPage(page);
  await page.evaluate(() => localStorage.setItem('quorvex-refresh', 'legacy.refresh-token'));
  await page.reload();
  await expect(page).toHaveTitle('vault ready');
  expect(await page.evaluate(() => window.testVault.get('quorvex-refresh'))).toBe('legacy.refresh-token');
  expect(await page.evaluate(() => localStorage.getItem('quorvex-refresh'))).toBeNull();
  await page.reload();
  await expect(page).toHaveTitle('vault ready');
  expect(await page.evaluate(() => window.testVault.get('quorvex-refresh'))).toBe('legacy.refresh-token');
  expect((await readSecureRecords(page)).secretNames).toEqual([REFRESH]);
});

test('failing storage is swallowed and the vault works for the life of the page', async ({ page }) => {
  const problems: string[] = [];
  page.on('pageerror', (error) => problems.push(error.message));
  // Storage that refuses every call, as in a locked-down or full profile.
  await page.addInitScript(() => {
    const refuse = () => {
      throw new DOMException('refused', 'QuotaExceededError');
    };
    Storage.prototype.setItem = refuse;
    Storage.prototype.getItem = refuse;
    Storage.prototype.removeItem = refuse;
    IDBFactory.prototype.open = refuse as unknown as IDBFactory['open'];
  });
  await openVaultPage(page);
  const result = await page.evaluate(async () => {
    await window.testVault.set('quorvex-refresh', 'refresh.only-in-memory');
    await window.testVault.set('quorvex-ws-url', 'ws://127.0.0.1:9/ws');
    const during = [await window.testVault.get('quorvex-refresh'), await window.testVault.get('quorvex-ws-url')];
    await window.testVault.remove('quorvex-refresh');
    await window.testVault.remove('quorvex-ws-url');
    const removed = [await window.testVault.get('quorvex-refresh'), await window.testVault.get('quorvex-ws-url')];
    return { during, removed };
  });
  expect(result).toEqual({
    during: ['refresh.only-in-memory', 'ws://127.0.0.1:9/ws'],
    removed: [null, null],
  });
  expect(problems).toEqual([]);
});
