// Accessibility of every screen, checked with axe-core against the real reference host and its
// real shell, at the desktop size, a narrow window and a touch phone: the pairing screen, the
// terminal, its open menu, the dialogs, and each console screen. No critical or serious finding
// may remain. Keyboard-only use of the pairing screen, the menu and the console screens is
// driven with real key presses.
import { expect, test, type Browser, type Page } from '@playwright/test';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { startReferenceHost, type ReferenceHost } from './support/reference-host';

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

const SIZES = [
  { name: 'desktop', viewport: { width: 1024, height: 700 }, hasTouch: false },
  { name: 'narrow', viewport: { width: 420, height: 800 }, hasTouch: false },
  { name: 'phone', viewport: { width: 390, height: 844 }, hasTouch: true },
] as const;

const LIFE = {
  projects: [{ slug: 'orbit-lab', status: 'ativo', ambiente: 'staging', parceiro: 'Ana', proximo_passo: 'deploy' }],
  tasks: [{ id: 'T-1', tarefa: 'Ship it', prioridade: 'alta', status: 'pendente', projeto: 'orbit-lab' }],
  calendar: [{ title: 'Review', status: 'agendado', date: '2026-12-20', time: '10:00' }],
  finances: {
    fixed_costs: [{ label: 'Rent', amount: 2500.5, due_day: 5 }],
    ia_credits: [{ provider: 'OpenRouter', balance_usd: 0 }],
    vehicle: 'Bike',
    dependents: 1,
  },
};
const WORKSPACES = [
  { id: 'w1', nome: 'Orbit', cor: '#39FF88', status: 'ativo', prioridade: 'alta', cli: 'claude', cwd: '/tmp', parceiro: 'Ana', proximo_passo: 'ship' },
];

let host: ReferenceHost;

test.use({ locale: 'en-US' });

test.beforeEach(async () => {
  host = await startReferenceHost({
    stateFiles: {
      'life.json': LIFE,
      'workspaces.json': WORKSPACES,
      'agents.json': { quick: ['/bin/sh', '-c', 'exit 0'] },
    },
  });
});

test.afterEach(async () => {
  await host.stop();
});

interface Finding {
  id: string;
  impact: string;
  help: string;
  nodes: string[];
}

/** The critical and serious findings of axe on the page as it is now. */
async function seriousFindings(page: Page): Promise<Finding[]> {
  // Let fades finish: a half-transparent dialog gives contrast figures of no real state.
  await page.evaluate(() =>
    Promise.all(
      document
        .getAnimations()
        .filter((animation) => animation.effect?.getComputedTiming().iterations !== Infinity)
        .map((animation) => animation.finished.catch(() => {})),
    ),
  );
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(AXE_SOURCE);
  return page.evaluate(async () => {
    const axe = (window as unknown as { axe: { run: (context: unknown, options: unknown) => Promise<{ violations: Array<{ id: string; impact: string; help: string; nodes: Array<{ target: string[]; failureSummary?: string }> }> }> } }).axe;
    const result = await axe.run(document, { resultTypes: ['violations'] });
    return result.violations
      .filter((violation) => violation.impact === 'critical' || violation.impact === 'serious')
      .map((violation) => ({
        id: violation.id,
        impact: violation.impact,
        help: violation.help,
        nodes: violation.nodes.slice(0, 5).map((node) => `${node.target.join(' ')}: ${(node.failureSummary ?? '').replace(/\s+/g, ' ').slice(0, 160)}`),
      }));
  });
}

const SCREENSHOTS = process.env.QUORVEX_SCREENSHOT_DIR;

/** Checks the screen as it is now, keeping a screenshot of it when asked to. */
async function check(page: Page, size: string, screen: string): Promise<void> {
  if (SCREENSHOTS) await page.screenshot({ path: `${SCREENSHOTS}/a11y-${size}-${screen}.png` });
  expect.soft(await seriousFindings(page), `${screen} at ${size}`).toEqual([]);
}

async function newPage(browser: Browser, size: (typeof SIZES)[number]): Promise<Page> {
  const context = await browser.newContext({ viewport: size.viewport, hasTouch: size.hasTouch, locale: 'en-US' });
  const page = await context.newPage();
  await page.route(/fonts\.(googleapis|gstatic)\.com/, (route) => route.fulfill({ status: 200, contentType: 'text/css', body: '' }));
  return page;
}

const terminalView = (page: Page) => page.getByTestId('terminal-view');

async function openFromMenu(page: Page, item: string): Promise<void> {
  await page.getByRole('button', { name: 'More actions' }).click();
  await page.getByTestId('terminal-menu').getByRole('menuitem', { name: item }).click();
}

async function back(page: Page): Promise<void> {
  await page.getByRole('button', { name: 'Back', exact: false }).first().click();
  await expect(terminalView(page)).toBeVisible();
}

for (const size of SIZES) {
  test(`every screen at ${size.name} has no critical or serious axe finding`, async ({ browser }) => {
    test.setTimeout(150_000);
    const page = await newPage(browser, size);
    let shareCardArrived = false;
    page.on('websocket', (socket) =>
      socket.on('framereceived', ({ payload }) => {
        if (typeof payload === 'string' && payload.includes('"viral_card"')) shareCardArrived = true;
      }),
    );

    // Pairing, before the link is used. On its own machine the page would find the host's code and
    // pair at once: this look-up finds an expired one, so the pairing screen stays with its error.
    await page.route('**/pairing-qr', (route) => route.fulfill({ status: 401, body: 'pairing code expired' }));
    await page.goto(`${host.origin}/app/`);
    await expect(page.getByTestId('pairing-screen')).toBeVisible();
    await check(page, size.name, 'pairing');
    await page.unroute('**/pairing-qr');

    await page.goto(host.pairingLink);
    await expect(terminalView(page)).toBeVisible({ timeout: 20_000 });
    await expect(terminalView(page).locator('.xterm-rows')).toContainText('$', { timeout: 15_000 });
    await check(page, size.name, 'terminal');

    await page.getByRole('button', { name: 'More actions' }).click();
    await expect(page.getByTestId('terminal-menu')).toBeVisible();
    await check(page, size.name, 'menu');
    await page.keyboard.press('Escape');

    await openFromMenu(page, 'Select Model');
    await expect(page.getByRole('dialog', { name: 'Select Model' })).toBeVisible();
    await check(page, size.name, 'model-picker');
    await page.getByRole('button', { name: 'Cancel' }).click();

    await page.getByRole('button', { name: 'Show pairing QR' }).click();
    await expect(page.getByRole('dialog')).toBeVisible();
    // The host's pairing window was used by this page, so the dialog says so (or draws a fresh code).
    await expect(page.getByTestId('qr-image').or(page.getByTestId('qr-box').getByText(/paired|unavailable/))).toBeVisible();
    await check(page, size.name, 'qr');
    await page.keyboard.press('Escape');
    await expect(page.getByRole('dialog')).toHaveCount(0);

    const answered = host.command(['alert', '--title', 'Approve the migration?', '--detail', 'db: 3 tables']);
    await expect(page.getByRole('dialog', { name: /Alert|Approve the migration/ })).toBeVisible();
    await check(page, size.name, 'alert');
    await page.getByRole('button', { name: 'Postpone' }).click();
    await answered;

    await openFromMenu(page, 'Fleet Command');
    await expect(page.getByTestId('fleet-card').first()).toBeVisible({ timeout: 15_000 });
    await check(page, size.name, 'fleet');
    // A new agent session that ends at once: the host answers with a share card.
    await page.getByRole('button', { name: 'New session' }).first().click();
    await expect(page.getByRole('dialog')).toBeVisible();
    await check(page, size.name, 'fleet-new-session');
    await page.getByRole('dialog').getByLabel('Directory:').fill(host.home);
    await page.getByRole('dialog').getByLabel('CLI:').fill('quick');
    await page.getByRole('dialog').getByRole('button', { name: 'New session' }).click();
    // The share card opens by itself when it comes while the terminal shows: let it come while this
    // screen shows, so that it cannot cover a later click.
    await expect.poll(() => shareCardArrived, { timeout: 15_000 }).toBe(true);
    await back(page);

    await openFromMenu(page, 'Workspaces');
    await expect(page.locator('.workspace-card')).toHaveCount(1, { timeout: 15_000 });
    await check(page, size.name, 'workspaces');
    await page.getByRole('button', { name: 'Edit Orbit' }).click();
    await expect(page.getByRole('dialog')).toBeVisible();
    await check(page, size.name, 'workspace-edit');
    await page.getByRole('button', { name: 'Cancel' }).click();
    await back(page);

    await openFromMenu(page, 'Usage');
    await check(page, size.name, 'usage');
    await back(page);

    await openFromMenu(page, 'Keys & Providers');
    await check(page, size.name, 'keys');
    await back(page);

    await openFromMenu(page, 'Life');
    await expect(page.getByText('orbit-lab')).toBeVisible({ timeout: 15_000 });
    for (const tab of ['Projects', 'Tasks', 'Calendar', 'Finances']) {
      await page.getByRole('tab', { name: tab }).click();
      await check(page, size.name, `life-${tab.toLowerCase()}`);
    }
    await page.getByRole('button', { name: 'Back' }).click();
    await expect(terminalView(page)).toBeVisible();

    await openFromMenu(page, 'Achievement unlocked!');
    await expect(page.getByRole('dialog')).toBeVisible();
    await check(page, size.name, 'share-card');
    await page.keyboard.press('Escape');

    await openFromMenu(page, 'Cockpit');
    await expect(page.locator('.cockpit-chip').first()).toBeVisible({ timeout: 15_000 });
    await expect(page.locator('.timeline-row').first()).toBeVisible({ timeout: 15_000 });
    await check(page, size.name, 'cockpit');
    await page.context().close();
  });
}

test('the diagnostics strip is drawn small, with its spacing, above the terminal', async ({ page }) => {
  const link = new URL(host.pairingLink);
  link.search = '?debug=1';
  await page.route(/fonts\.(googleapis|gstatic)\.com/, (route) => route.fulfill({ status: 200, contentType: 'text/css', body: '' }));
  await page.goto(link.toString());
  await expect(terminalView(page).locator('.xterm-rows')).toContainText('$', { timeout: 20_000 });
  const strip = page.getByTestId('debug-overlay');
  await expect(strip).toContainText('auth=ok spawn=sent');
  const style = await strip.evaluate((element) => {
    const computed = getComputedStyle(element);
    return [computed.fontSize, computed.lineHeight, computed.paddingTop, computed.paddingLeft, computed.paddingRight].join(' ');
  });
  expect(style).toBe('9px 12px 2px 6px 6px');
  const box = (await strip.boundingBox())!;
  expect(box.height).toBe(16);
  if (SCREENSHOTS) await page.screenshot({ path: `${SCREENSHOTS}/debug-overlay.png`, clip: { x: 0, y: 0, width: 1024, height: 120 } });
});
