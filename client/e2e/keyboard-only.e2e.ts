// The action menu and the screens used by keyboard alone, and the menu with the pointer, against
// the real reference host and its shell: the menu floats over the terminal (no resize), takes
// arrow keys, closes on Escape, and hands the keyboard back to the terminal, so the next command
// typed reaches the shell; Ctrl+Shift+H leaves the terminal for the header while Tab still goes
// to the shell.
import { expect, test, type Page, type WebSocket } from '@playwright/test';
import { startReferenceHost, type ReferenceHost } from './support/reference-host';

let host: ReferenceHost;

test.use({ locale: 'en-US', viewport: { width: 1024, height: 700 } });

test.beforeEach(async ({ page }) => {
  host = await startReferenceHost({ stateFiles: { 'life.json': { projects: [], tasks: [] } } });
  await page.route(/fonts\.(googleapis|gstatic)\.com/, (route) => route.fulfill({ status: 200, contentType: 'text/css', body: '' }));
});

test.afterEach(async () => {
  await host.stop();
});

const terminalView = (page: Page) => page.getByTestId('terminal-view');
const rows = (page: Page) => terminalView(page).locator('.xterm-rows');
const menu = (page: Page) => page.getByTestId('terminal-menu');
const moreButton = (page: Page) => page.getByRole('button', { name: 'More actions' });

/** The `resize` messages the page sent. */
function recordResizes(page: Page): Array<Record<string, unknown>> {
  const resizes: Array<Record<string, unknown>> = [];
  page.on('websocket', (socket: WebSocket) => {
    socket.on('framesent', (frame) => {
      try {
        const message = JSON.parse(String(frame.payload)) as Record<string, unknown>;
        if (message.type === 'resize') resizes.push(message);
      } catch {
        // not a protocol frame
      }
    });
  });
  return resizes;
}

async function pair(page: Page): Promise<void> {
  await page.goto(host.pairingLink);
  await expect(terminalView(page)).toBeVisible({ timeout: 20_000 });
  await expect(rows(page)).toContainText('$', { timeout: 15_000 });
}

const focusedIsTerminal = (page: Page) =>
  page.evaluate(() => document.activeElement?.classList.contains('xterm-helper-textarea') ?? false);
const focusedName = (page: Page) =>
  page.evaluate(() => document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.textContent ?? '');

test('the menu with the pointer: it floats over the terminal, and the next command reaches the shell', async ({ page }) => {
  const resizes = recordResizes(page);
  await pair(page);
  await terminalView(page).locator('.xterm-screen').click();
  const rowCount = await rows(page).locator(':scope > div').count();
  const before = resizes.length;

  await moreButton(page).click();
  await expect(menu(page)).toBeVisible();
  await page.waitForTimeout(400); // past the terminal's resize debounce
  expect(await rows(page).locator(':scope > div').count()).toBe(rowCount);
  expect(resizes.length).toBe(before);

  // An item closes the menu and the terminal has the keyboard again.
  await menu(page).getByRole('menuitem', { name: 'Copy terminal' }).click();
  await expect(menu(page)).toHaveCount(0);
  await expect.poll(() => focusedIsTerminal(page)).toBe(true);
  await page.keyboard.type('echo "Menu Ação $((6*7))"');
  await page.keyboard.press('Enter');
  await expect(rows(page)).toContainText('Menu Ação 42');

  // Closed with its button, too.
  await moreButton(page).click();
  await expect(menu(page)).toBeVisible();
  await moreButton(page).click();
  await expect(menu(page)).toHaveCount(0);
  await expect.poll(() => focusedIsTerminal(page)).toBe(true);
  await page.keyboard.type('echo again-$((1+1))');
  await page.keyboard.press('Enter');
  await expect(rows(page)).toContainText('again-2');
});

test('keyboard alone: out of the terminal to the header, through the menu with arrows, Escape, and back', async ({ page }) => {
  await pair(page);
  await terminalView(page).locator('.xterm-screen').click();
  // Tab belongs to the shell: completion of a unique command prefix.
  await page.keyboard.type('ech');
  await page.keyboard.press('Tab');
  await page.keyboard.type(' tabbed-$((2+3))');
  await page.keyboard.press('Enter');
  await expect(rows(page)).toContainText('tabbed-5');
  expect(await focusedIsTerminal(page)).toBe(true);

  await page.keyboard.press('Control+Shift+H');
  // The header's first control is the pairing QR; a landscape window starts in real width, so the
  // width toggle after it offers fit.
  expect(await focusedName(page)).toBe('Show pairing QR');
  await page.keyboard.press('Tab');
  expect(await focusedName(page)).toBe('Fit to screen');
  await page.keyboard.press('Tab');
  expect(await focusedName(page)).toBe('More actions');
  await page.keyboard.press('Enter');
  await expect(menu(page)).toBeVisible();
  expect(await focusedName(page)).toBe('Copy terminal');
  await page.keyboard.press('ArrowRight');
  expect(await focusedName(page)).toBe('Select Model');
  await page.keyboard.press('ArrowLeft');
  await page.keyboard.press('ArrowLeft');
  expect(await focusedName(page)).toBe('Disconnect');
  await page.keyboard.press('Home');
  await page.keyboard.press('ArrowDown');
  expect(await focusedName(page)).toBe('Select Model');
  await page.keyboard.press('Escape');
  await expect(menu(page)).toHaveCount(0);
  expect(await focusedName(page)).toBe('More actions');

  // Into a console screen and back by keys alone.
  await page.keyboard.press('Enter');
  for (let step = 0; step < 6; step += 1) await page.keyboard.press('ArrowRight');
  expect(await focusedName(page)).toBe('Life');
  await page.keyboard.press('Enter');
  await expect(page.getByRole('heading', { name: 'Life' })).toBeVisible();
  await page.keyboard.press('Tab');
  expect(await focusedName(page)).toBe('Back');
  await page.keyboard.press('Tab');
  expect(await focusedName(page)).toBe('Projects');
  await page.keyboard.press('Tab');
  await page.keyboard.press('Enter');
  await expect(page.getByRole('tab', { name: 'Tasks' })).toHaveAttribute('aria-selected', 'true');
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Shift+Tab');
  await page.keyboard.press('Enter');
  await expect(terminalView(page)).toBeVisible();

  // The header is reachable again and the terminal takes a click and typing as before.
  await terminalView(page).locator('.xterm-screen').click();
  await page.keyboard.type('echo back-$((3*3))');
  await page.keyboard.press('Enter');
  await expect(rows(page)).toContainText('back-9');
});

test('pairing by keyboard: the payload field shows its focus and Tab walks on to the buttons', async ({ page }) => {
  // Without the host's automatic look-up, the page stays on pairing and the user pastes.
  await page.route(/\/pairing-qr/, (route) => route.fulfill({ status: 404, body: '' }));
  await page.goto(`${host.origin}/app/`);
  await expect(page.getByTestId('pairing-screen')).toBeVisible();
  const field = page.getByRole('textbox', { name: /JSON/ });
  await field.focus();
  const outline = await field.evaluate((element) => {
    const style = getComputedStyle(element);
    return `${style.outlineStyle} ${style.outlineWidth}`;
  });
  expect(outline).toBe('solid 2px');
  await page.keyboard.type('{"ws_url": "x"}');
  await page.keyboard.press('Tab');
  // The buttons are named by the fixed texts they show.
  expect(await focusedName(page)).toMatch(/^(Colar da Área de Transferência|Conectar)$/);
});
