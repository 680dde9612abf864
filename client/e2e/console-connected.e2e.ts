// The console while connected, against the real reference host and its real shell: every console
// screen opened from the terminal's menu shows the host's data without ending the connection;
// the terminal keeps its lines behind them; cockpit panels show and drive their own sessions;
// the fleet's "Reattach" switches the terminal to another session; spawn refusals show in the
// new-session dialog; a session closed from the fleet ends its shell; busy output never makes the
// client send a `resize`.
import { expect, test, type Page, type WebSocket } from '@playwright/test';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { sessionProcesses, startReferenceHost, type ReferenceHost } from './support/reference-host';
import { readOutputFrame } from '../src/link/outputFrames';

let host: ReferenceHost;

const LIFE = {
  projects: [{ slug: 'orbit-lab', status: 'ativo', ambiente: 'staging', parceiro: 'Ana' }],
  tasks: [{ id: 'T-1', tarefa: 'Ship it', prioridade: 'alta', status: 'pendente', projeto: 'orbit-lab' }],
};

test.use({ locale: 'en-US' });

test.beforeEach(async ({ page }) => {
  host = await startReferenceHost({
    stateFiles: { 'life.json': LIFE, 'agents.json': { quick: ['/bin/sh', '-c', 'exit 0'] } },
  });
  // The web font comes from the network, which this machine does not have.
  await page.route(/fonts\.(googleapis|gstatic)\.com/, (route) => route.fulfill({ status: 200, contentType: 'text/css', body: '' }));
});

test.afterEach(async () => {
  await host.stop();
});

const SCREENSHOTS = process.env.QUORVEX_SCREENSHOT_DIR;
async function screenshot(page: Page, name: string): Promise<void> {
  if (SCREENSHOTS) await page.screenshot({ path: `${SCREENSHOTS}/${name}.png` });
}

/** Every protocol message on the page's socket, both ways, parsed. */
interface Traffic {
  sent: Array<Record<string, unknown>>;
  received: Array<Record<string, unknown>>;
}

function recordTraffic(page: Page): Traffic {
  const traffic: Traffic = { sent: [], received: [] };
  const parse = (payload: string | Buffer): Record<string, unknown> => {
    // Terminal output comes as binary frames: recorded as the message each stands for.
    if (typeof payload !== 'string') {
      const frame = readOutputFrame(payload.buffer.slice(payload.byteOffset, payload.byteOffset + payload.length) as ArrayBuffer);
      return frame ? { type: frame.type, session_id: frame.session_id, data: frame.data } : { type: '(not output)' };
    }
    try {
      return JSON.parse(payload) as Record<string, unknown>;
    } catch {
      return { type: '(not json)' };
    }
  };
  page.on('websocket', (socket: WebSocket) => {
    socket.on('framesent', (frame) => traffic.sent.push(parse(frame.payload)));
    socket.on('framereceived', (frame) => traffic.received.push(parse(frame.payload)));
  });
  return traffic;
}

const terminalView = (page: Page) => page.getByTestId('terminal-view');
const mainRows = (page: Page) => terminalView(page).locator('.xterm-rows');

async function pair(page: Page): Promise<void> {
  await page.goto(host.pairingLink);
  await expect(terminalView(page)).toBeVisible({ timeout: 20_000 });
  await expect(mainRows(page)).toContainText('$', { timeout: 15_000 });
}

/** Types a command with real key events into the terminal shown and presses Enter. */
async function run(page: Page, screen: ReturnType<Page['locator']>, command: string): Promise<void> {
  await screen.click();
  await page.keyboard.type(command);
  await page.keyboard.press('Enter');
}

async function openFromMenu(page: Page, item: string): Promise<void> {
  const menu = page.getByTestId('terminal-menu');
  if (!(await menu.isVisible())) await page.getByRole('button', { name: 'More actions' }).click();
  await menu.getByRole('menuitem', { name: item }).click();
}

async function back(page: Page): Promise<void> {
  await page.getByRole('button', { name: 'Back', exact: false }).first().click();
  await expect(terminalView(page)).toBeVisible();
}

/** Starts another session of this device from the fleet's dialog; the fleet stays open. */
async function spawnFromFleet(page: Page, cwd: string, cli: string): Promise<void> {
  await page.getByRole('button', { name: 'New session' }).first().click();
  await confirmSpawn(page, cwd, cli);
}

/** Fills the open new-session dialog and confirms it. */
async function confirmSpawn(page: Page, cwd: string, cli: string): Promise<void> {
  const dialog = page.getByRole('dialog');
  await dialog.getByLabel('Directory:').fill(cwd);
  await dialog.getByLabel('CLI:').fill(cli);
  await dialog.getByRole('button', { name: 'New session' }).click();
}

test('every console screen opened from the menu while connected shows the host data; the terminal keeps its lines', async ({ page }) => {
  await page.setViewportSize({ width: 390, height: 844 });
  const traffic = recordTraffic(page);
  await pair(page);
  await run(page, terminalView(page).locator('.xterm-screen'), 'echo marker-$((6 * 7))');
  await expect(mainRows(page)).toContainText('marker-42');
  await page.getByRole('button', { name: 'More actions' }).click();
  await screenshot(page, 'connected-menu-390');

  // The copy toast covers no control (the key bar's microphone, the QR button, the menu).
  await page.getByTestId('terminal-menu').getByRole('menuitem', { name: 'Copy terminal' }).click();
  const toast = page.getByTestId('toast');
  await expect(toast).toBeVisible();
  const toastBox = (await toast.boundingBox())!;
  const controls = await page.locator('[role="button"], [role="menuitem"], button').evaluateAll((elements) =>
    elements
      .map((element) => ({ name: element.getAttribute('aria-label') ?? element.textContent ?? '', box: element.getBoundingClientRect() }))
      .filter(({ box }) => box.width > 0 && box.height > 0)
      .map(({ name, box }) => ({ name, x: box.x, y: box.y, width: box.width, height: box.height })),
  );
  expect(controls.length).toBeGreaterThan(5);
  const overlaps = (a: { x: number; y: number; width: number; height: number }, b: typeof a) =>
    a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  expect(controls.filter((control) => overlaps(toastBox, control)).map((control) => control.name)).toEqual([]);
  await screenshot(page, 'connected-copy-toast-390');

  await openFromMenu(page, 'Workspaces');
  await expect(page.getByText('Home', { exact: true })).toBeVisible();
  await expect(page.getByText('No connection to Host')).toHaveCount(0);
  await screenshot(page, 'connected-workspaces-390');
  await back(page);

  await openFromMenu(page, 'Fleet Command');
  await expect(page.getByText('Current', { exact: true })).toBeVisible();
  await screenshot(page, 'connected-fleet-390');
  await back(page);

  await openFromMenu(page, 'Usage');
  await expect(page.getByText('Current session')).toBeVisible();
  await expect(page.getByText('No connection to Host')).toHaveCount(0);
  await expect.poll(() => traffic.received.filter((message) => message.type === 'usage_info').length).toBeGreaterThan(0);
  await screenshot(page, 'connected-usage-390');
  await back(page);

  await openFromMenu(page, 'Keys & Providers');
  const field = page.getByPlaceholder('Paste API key').nth(1);
  await field.fill('sk-or-test-1');
  await page.getByRole('button', { name: 'Save' }).nth(1).click();
  await page.getByRole('button', { name: 'Apply to CLI' }).click();
  const providers = join(host.stateDir, 'providers.json');
  await expect.poll(() => existsSync(providers) && readFileSync(providers, 'utf8').includes('openrouter')).toBe(true);
  await screenshot(page, 'connected-keys-390');
  await back(page);

  await openFromMenu(page, 'Life');
  await expect(page.getByText('orbit-lab')).toBeVisible();
  await screenshot(page, 'connected-life-390');
  await back(page);
  // The terminal was kept while hidden: the same lines, and it still types into the same shell,
  // straight away: the keyboard is the terminal's again, not the menu's (the menu stays open until
  // its button is pressed again).
  await expect(mainRows(page)).toContainText('marker-42');
  await expect(terminalView(page).locator('.xterm-helper-textarea')).toBeFocused();
  await page.keyboard.type('echo after-$((50 + 5))');
  await page.keyboard.press('Enter');
  await expect(mainRows(page)).toContainText('after-55');

  // An agent run that ends sends a share card; it is kept and opened from the menu.
  await openFromMenu(page, 'Fleet Command');
  await spawnFromFleet(page, '~', 'quick');
  await expect(page.getByRole('dialog')).toHaveCount(0);
  await expect.poll(() => traffic.received.filter((message) => message.type === 'viral_card').length).toBe(1);
  await back(page);
  await openFromMenu(page, 'Achievement unlocked!');
  await expect(page.getByRole('dialog')).toContainText('quick');
  await screenshot(page, 'connected-share-card-390');

  // Nothing above ended the connection, and no request was refused for want of authentication.
  expect(traffic.received.filter((message) => message.type === 'welcome')).toHaveLength(1);
  expect(traffic.received.filter((message) => message.code === 'UNAUTHENTICATED')).toEqual([]);
});

for (const viewport of [
  { width: 390, height: 844 },
  { width: 1024, height: 700 },
]) {
  test(`fleet spawn refusals show the host's message in the dialog (${viewport.width}x${viewport.height})`, async ({ page }) => {
    await page.setViewportSize(viewport);
    const traffic = recordTraffic(page);
    await pair(page);
    await openFromMenu(page, 'Fleet Command');
    const dialog = page.getByRole('dialog');
    const refusals = () => traffic.received.filter((message) => message.type === 'error');

    await page.getByRole('button', { name: 'New session' }).first().click();
    for (const [cwd, cli] of [
      ['/no/such/dir', 'shell'],
      ['~', 'nope'],
    ]) {
      const before = refusals().length;
      await confirmSpawn(page, cwd, cli);
      await expect.poll(() => refusals().length).toBe(before + 1);
      const message = String(refusals()[before].message);
      await expect(dialog.getByTestId('spawn-error')).toHaveText(message);
      // The dialog is on top and still open; its own controls are reachable.
      await expect(dialog.getByLabel('Directory:')).toBeVisible();
      await screenshot(page, `fleet-spawn-error-${cli}-${viewport.width}`);
    }
    await confirmSpawn(page, '~', 'shell');
    await expect(dialog).toHaveCount(0);
    await expect(page.getByText('Reattach')).toHaveCount(1);
  });
}

test('cockpit panels show and drive their own sessions; Reattach switches the terminal to another session', async ({ page }) => {
  await page.setViewportSize({ width: 1024, height: 700 });
  const traffic = recordTraffic(page);
  await pair(page);
  await openFromMenu(page, 'Fleet Command');
  await spawnFromFleet(page, '~', 'shell');
  await expect(page.getByText('Reattach')).toHaveCount(1);
  await back(page);

  await openFromMenu(page, 'Cockpit');
  const panels = page.locator('.cockpit-panel');
  const first = panels.nth(0).locator('.xterm-rows');
  const second = panels.nth(1).locator('.xterm-rows');
  await expect(second).toContainText('$');
  await run(page, panels.nth(1).locator('.xterm-screen'), 'echo two-$((1 + 1))');
  await expect(second).toContainText('two-2');
  await run(page, panels.nth(0).locator('.xterm-screen'), 'echo one-$((0 + 1))');
  await expect(first).toContainText('one-1');
  await expect(second).toContainText('two-2');
  await screenshot(page, 'cockpit-two-sessions-1024');
  await expect(first).not.toContainText('two-2');
  await expect(second).not.toContainText('one-1');

  // Back in the terminal: its own session's lines only.
  await page.getByRole('button', { name: /Back/ }).click();
  await expect(mainRows(page)).toContainText('one-1');
  await expect(mainRows(page)).not.toContainText('two-2');

  // Reattach: the terminal shows the other session, with its history, and types into it.
  const sessions = traffic.received.filter((message) => message.type === 'sessions_list').at(-1)!.sessions as Array<{ id: string }>;
  const welcome = traffic.received.find((message) => message.type === 'welcome')!.session_id as string;
  const other = sessions.map((session) => session.id).find((id) => id !== welcome)!;
  await openFromMenu(page, 'Fleet Command');
  await page.getByText('Reattach').click();
  await expect(terminalView(page)).toBeVisible();
  await expect(mainRows(page)).toContainText('two-2');
  await run(page, terminalView(page).locator('.xterm-screen'), 'echo id=$QUORVEX_SESSION_ID');
  await expect(mainRows(page)).toContainText(`id=${other}`);
  await expect(mainRows(page)).not.toContainText('one-1');
  await openFromMenu(page, 'Fleet Command');
  await expect(page.getByText('Current', { exact: true })).toBeVisible();
  await screenshot(page, 'fleet-after-reattach-1024');
});

test('a session closed from the fleet ends its shell; cancelling keeps it; the terminal goes on', async ({ page }) => {
  await page.setViewportSize({ width: 390, height: 844 });
  const traffic = recordTraffic(page);
  await pair(page);
  const own = traffic.received.find((message) => message.type === 'welcome')!.session_id as string;
  await openFromMenu(page, 'Fleet Command');
  await spawnFromFleet(page, '~', 'shell');
  const cards = page.getByTestId('fleet-card');
  await expect(cards).toHaveCount(2);
  const sessions = traffic.received.filter((message) => message.type === 'sessions_list').at(-1)!.sessions as Array<{ id: string }>;
  const other = sessions.map((session) => session.id).find((id) => id !== own)!;
  await expect.poll(() => sessionProcesses(other).length).toBeGreaterThan(0);
  const shells = sessionProcesses(other);
  const otherCard = cards.filter({ hasText: 'Reattach' });
  const closeOther = otherCard.getByRole('button', { name: /^Close session / });

  // Each row's close control fits beside its pill, inside the card and the window, at every size.
  for (const viewport of [
    { width: 390, height: 844 },
    { width: 420, height: 800 },
    { width: 1024, height: 700 },
  ]) {
    await page.setViewportSize(viewport);
    for (const card of [cards.nth(0), cards.nth(1)]) {
      const [box, close, pill] = await Promise.all([
        card.boundingBox(),
        card.locator('.fleet-close').boundingBox(),
        card.getByText(/^(Current|Reattach)$/).boundingBox(),
      ]);
      expect(close!.x + close!.width).toBeLessThanOrEqual(Math.min(box!.x + box!.width, viewport.width));
      expect(close!.height).toBeGreaterThanOrEqual(44);
      expect(pill!.x + pill!.width).toBeLessThanOrEqual(close!.x);
    }
    await screenshot(page, `fleet-close-controls-${viewport.width}`);
  }
  await page.setViewportSize({ width: 390, height: 844 });

  // By keyboard: the confirmation opens with the focus on Cancel; Escape keeps the session and
  // gives the focus back to the control that opened it.
  await closeOther.focus();
  await page.keyboard.press('Enter');
  const dialog = page.getByRole('dialog', { name: 'Close this session?' });
  await expect(dialog).toBeVisible();
  await expect(dialog.getByRole('button', { name: 'Cancel' })).toBeFocused();
  await screenshot(page, 'fleet-close-confirm-390');
  await page.keyboard.press('Escape');
  await expect(dialog).toHaveCount(0);
  await expect(closeOther).toBeFocused();
  expect(traffic.sent.filter((message) => message.type === 'close_session')).toEqual([]);
  expect(sessionProcesses(other)).toEqual(shells);

  // Confirmed (Tab to the close button, Enter): the row goes and the session's shell ends.
  await page.keyboard.press('Enter');
  await expect(dialog.getByRole('button', { name: 'Cancel' })).toBeFocused();
  await page.keyboard.press('Tab');
  await expect(dialog.getByRole('button', { name: 'Close session' })).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(dialog).toHaveCount(0);
  await expect(cards).toHaveCount(1);
  await expect(cards).toContainText('Current');
  expect(traffic.sent.filter((message) => message.type === 'close_session')).toEqual([{ type: 'close_session', session_id: other }]);
  await expect.poll(() => sessionProcesses(other)).toEqual([]);
  // Ended and reaped by the host: no process left behind, not even a zombie.
  await expect.poll(() => shells.filter((pid) => existsSync(`/proc/${pid}`))).toEqual([]);
  await screenshot(page, 'fleet-after-close-390');

  // The terminal's own session was left alone and still types.
  expect(sessionProcesses(own).length).toBeGreaterThan(0);
  await back(page);
  await run(page, terminalView(page).locator('.xterm-screen'), 'echo still-$((40 + 2))');
  await expect(mainRows(page)).toContainText('still-42');
  expect(traffic.received.filter((message) => message.type === 'error')).toEqual([]);
});

test('busy output sends no resize; a real size change sends each size once', async ({ page }) => {
  await page.setViewportSize({ width: 1024, height: 700 });
  const traffic = recordTraffic(page);
  await pair(page);
  await run(page, terminalView(page).locator('.xterm-screen'), 'echo ready-$((2 + 2))');
  await expect(mainRows(page)).toContainText('ready-4');
  const resizesBefore = traffic.sent.filter((message) => message.type === 'resize').length;
  const outputsBefore = traffic.received.filter((message) => message.type === 'output').length;

  // Lines 10 ms apart: the host reads each as it comes, so even a busy machine gets many frames.
  await run(page, terminalView(page).locator('.xterm-screen'), 'for i in $(seq 1 150); do echo line-$i; sleep 0.01; done; echo done-$((7 * 6))');
  await expect(mainRows(page)).toContainText('done-42', { timeout: 30_000 });
  const outputs = traffic.received.filter((message) => message.type === 'output').length - outputsBefore;
  expect(outputs).toBeGreaterThan(30);
  expect(traffic.sent.filter((message) => message.type === 'resize').length).toBe(resizesBefore);

  // A narrower window: new sizes go out, never the same size twice in a row.
  await page.setViewportSize({ width: 700, height: 700 });
  await expect.poll(() => traffic.sent.filter((message) => message.type === 'resize').length).toBeGreaterThan(resizesBefore);
  await run(page, terminalView(page).locator('.xterm-screen'), 'echo narrow-$((3 + 3))');
  await expect(mainRows(page)).toContainText('narrow-6');
  const resizes = traffic.sent.filter((message) => message.type === 'resize');
  const sizes = resizes.map((message) => `${String(message.cols)}x${String(message.rows)}:${String(message.mode)}`);
  for (let index = 1; index < sizes.length; index += 1) expect(sizes[index]).not.toBe(sizes[index - 1]);
});
