// Everyday use against the reference host and its real shell, with real key events: what a person
// types arrives at the shell byte for byte; every row (prompt and cursor included) stays above the
// key bar; a plain-HTTP phone page keeps its pairing across a reload and pastes through a paste
// box; a long alert is answered; a closed or refused session says so and offers a new one.
import { expect, test, type Page } from '@playwright/test';
import {
  expectHomeFile,
  pairAndWaitForPrompt,
  setShellRunnable,
  startReferenceHost,
  terminalText,
  waitForPrompt,
  type ReferenceHost,
} from './support/reference-host';

const SHOTS = 'test-results/everyday';

let host: ReferenceHost;

test.afterEach(async () => {
  await host?.stop();
});

async function run(page: Page, command: string): Promise<void> {
  await page.keyboard.type(command);
  await page.keyboard.press('Enter');
}

/** Keys of layouts with accented letters, as the browser gets them from the keyboard. */
async function pressLayoutKeys(page: Page): Promise<void> {
  const cdp = await page.context().newCDPSession(page);
  const key = async (event: Record<string, unknown>) => {
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', ...event });
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...event, text: undefined, unmodifiedText: undefined });
  };
  // A key that types "ç" by itself (Portuguese layout).
  await key({ key: 'ç', code: 'Semicolon', windowsVirtualKeyCode: 186, text: 'ç', unmodifiedText: 'ç' });
  // Dead keys: acute then "e", tilde then "a"; the dead key itself types nothing.
  await key({ key: 'Dead', code: 'BracketLeft', windowsVirtualKeyCode: 219 });
  await key({ key: 'é', code: 'KeyE', windowsVirtualKeyCode: 69, text: 'é', unmodifiedText: 'é' });
  await key({ key: 'Dead', code: 'Quote', windowsVirtualKeyCode: 222 });
  await key({ key: 'ã', code: 'KeyA', windowsVirtualKeyCode: 65, text: 'ã', unmodifiedText: 'ã' });
  // Shift with an accented letter.
  await key({ key: 'Ü', code: 'KeyU', windowsVirtualKeyCode: 85, modifiers: 8, text: 'Ü', unmodifiedText: 'ü' });
  await cdp.detach();
}

const ASCII_CORPUS = `The quick brown fox: 'single' "double" \\back\\slash ~/path $HOME {a,b} [x] (y) <z> a|b & c; 100% #h @a ^c *s _u +p =e ?q !b \`tick\``;

test('typed keys reach the shell byte for byte: spaces, capitals, symbols, accented letters, dead keys', async ({ page }) => {
  host = await startReferenceHost();
  await page.setViewportSize({ width: 1024, height: 700 });
  await pairAndWaitForPrompt(page, host);
  await page.locator('.xterm-screen').click();

  // The command line itself: the shell parses what arrived.
  await run(page, 'echo "A B" Hello World > echo.txt');
  await expectHomeFile(host, 'echo.txt', 'A B Hello World\n');
  await waitForPrompt(page);

  // Raw text, read back from the file the shell's `cat` wrote.
  await run(page, 'cat > typed.txt');
  await page.keyboard.type(ASCII_CORPUS);
  // Capitals and symbols with Shift held, as a person types them.
  await page.keyboard.press('Space');
  await page.keyboard.press('Shift+KeyQ');
  await page.keyboard.press('Shift+Digit1');
  await page.keyboard.press('Shift+Space');
  await pressLayoutKeys(page);
  await page.keyboard.press('Enter');
  await page.keyboard.press('Control+D');
  await expectHomeFile(host, 'typed.txt', `${ASCII_CORPUS} Q! çéãÜ\n`);
  await waitForPrompt(page);
});

/** Where the terminal's rows end against what the user can see (above the key bar, if shown). */
function layoutOf(page: Page) {
  return page.evaluate(() => {
    const rows = [...document.querySelectorAll('.xterm-rows > div')];
    const prompt = rows.filter((row) => row.textContent?.trim() === '$').at(-1);
    const bar = document.getElementById('quorvex-keyboard-bar');
    const barShown = bar !== null && bar.offsetHeight > 0;
    return {
      barShown,
      visibleBottom: barShown ? bar.getBoundingClientRect().top : window.innerHeight,
      promptBottom: prompt ? prompt.getBoundingClientRect().bottom : null,
      screenBottom: document.querySelector('.xterm-screen')!.getBoundingClientRect().bottom,
      lastNumber: rows.map((row) => row.textContent?.trim()).includes('200'),
    };
  });
}

test('after seq 1 200 the prompt row sits above the key bar at 390x844, 420x800 and 1024x700', async ({ page }) => {
  host = await startReferenceHost();
  await page.setViewportSize({ width: 390, height: 844 });
  await pairAndWaitForPrompt(page, host);
  await page.locator('.xterm-screen').click();
  for (const [width, height, barShown] of [
    [390, 844, true],
    [420, 800, true],
    [1024, 700, false],
  ] as const) {
    await page.setViewportSize({ width, height });
    await run(page, 'clear; seq 1 200');
    await waitForPrompt(page);
    // Every row the terminal draws, the prompt's included, ends above the bar (or the window).
    await expect
      .poll(async () => {
        const layout = await layoutOf(page);
        return (
          layout.barShown === barShown &&
          layout.lastNumber &&
          layout.promptBottom !== null &&
          layout.promptBottom <= layout.visibleBottom &&
          layout.screenBottom <= layout.visibleBottom
        );
      }, { message: `rows above the bar at ${width}x${height}` })
      .toBe(true);
    await page.screenshot({ path: `${SHOTS}/seq-${width}x${height}.png` });
  }
});

test.describe('a phone that opened the host over plain HTTP', () => {
  test('a reload reconnects to the same session; paste goes through the paste box', async ({ page }) => {
    host = await startReferenceHost({ advertise: 'phone.test' });
    expect(host.pairingLink).toMatch(/^http:\/\/phone\.test:\d+\/app\/#pair=/);
    const notices: string[] = [];
    page.on('console', (message) => {
      if (message.text().includes('not a secure context')) notices.push(message.text());
    });
    await page.setViewportSize({ width: 390, height: 844 });
    await pairAndWaitForPrompt(page, host);
    expect(await page.evaluate(() => window.isSecureContext)).toBe(false);
    expect(notices).toHaveLength(1);
    await page.locator('.xterm-screen').click();
    await run(page, 'echo "$QUORVEX_SESSION_ID" > before.txt');
    await expect.poll(() => host.readHomeFile('before.txt')?.toString() ?? '').toMatch(/^s-\w+\n$/);
    await waitForPrompt(page);

    await page.reload();
    await expect(page.getByTestId('terminal-view')).toBeVisible({ timeout: 20_000 });
    await waitForPrompt(page);
    expect(notices).toHaveLength(2); // once per page load
    await page.locator('.xterm-screen').click();
    await run(page, 'echo "$QUORVEX_SESSION_ID" > after.txt');
    await expectHomeFile(host, 'after.txt', host.readHomeFile('before.txt')!.toString());
    await waitForPrompt(page);

    // No clipboard interface on this page: the paste button opens a box to paste into.
    expect(await page.evaluate(() => typeof navigator.clipboard)).toBe('undefined');
    await page.getByTestId('paste-button').click();
    await expect(page.getByTestId('paste-box')).toBeVisible();
    await page.screenshot({ path: `${SHOTS}/paste-box-390x844.png` });
    await page.getByTestId('paste-box-input').fill('echo pasted-$((2+2)) é > pasted.txt\n');
    await page.getByTestId('paste-box-send').click();
    await expect(page.getByTestId('paste-box')).toHaveCount(0);
    // The pasted line waits on the command line (the shell asked for bracketed paste) until Enter.
    await expect.poll(async () => (await terminalText(page)).join('\n')).toContain('echo pasted-$((2+2)) é > pasted.txt');
    await page.waitForTimeout(500);
    expect(host.readHomeFile('pasted.txt')).toBeNull();
    await page.locator('.xterm-screen').click();
    await page.keyboard.press('Enter');
    await expectHomeFile(host, 'pasted.txt', 'pasted-4 é\n');
  });
});

test('a 5,000-character alert scrolls inside the dialog and its three answers stay in view', async ({ page }) => {
  host = await startReferenceHost();
  await page.setViewportSize({ width: 390, height: 844 });
  await pairAndWaitForPrompt(page, host);
  const words = 'Agent wants to run migrations on the staging database before the deploy. ';
  const detail = words.repeat(Math.ceil(5000 / words.length)).slice(0, 5000);
  const answered = host.command(['alert', '--title', 'Approve the migration?', '--detail', detail, '--wait', '60']);

  const dialog = page.getByTestId('alert-dialog');
  await expect(dialog).toBeVisible({ timeout: 20_000 });
  const buttons = dialog.getByRole('button');
  await expect(buttons).toHaveCount(3);
  for (let index = 0; index < 3; index += 1) {
    const box = (await buttons.nth(index).boundingBox())!;
    expect(box.y).toBeGreaterThanOrEqual(0);
    expect(box.y + box.height).toBeLessThanOrEqual(844);
    expect(box.x + box.width).toBeLessThanOrEqual(390);
  }
  const scroll = await page.getByTestId('alert-detail').evaluate((element) => ({
    scrolls: element.scrollHeight > element.clientHeight,
    text: element.textContent?.length,
  }));
  expect(scroll).toEqual({ scrolls: true, text: 5000 });
  await page.screenshot({ path: `${SHOTS}/alert-390x844.png` });
  await page.getByTestId('alert-detail').evaluate((element) => (element.scrollTop = element.scrollHeight));
  await buttons.first().click();
  expect(await answered).toEqual({ status: 0, stdout: 'approve\n' });
  await expect(dialog).toHaveCount(0);
});

test('after exit the terminal says so and starts a new session; a refused start shows the host message', async ({ page }) => {
  host = await startReferenceHost();
  await page.setViewportSize({ width: 390, height: 844 });
  await pairAndWaitForPrompt(page, host);
  await page.locator('.xterm-screen').click();
  await run(page, 'exit 3');
  const notice = page.getByTestId('session-notice');
  await expect(notice).toContainText('Session closed (exit code 3).');
  await page.screenshot({ path: `${SHOTS}/session-closed-390x844.png` });

  // The host cannot start the shell now: its own message shows where the user asked.
  setShellRunnable(host, false);
  await page.getByTestId('new-session').click();
  await expect(notice).toContainText('The host refused to open the terminal:');
  await expect(notice).toContainText(`${host.shellWrapper} is not installed`);
  await page.screenshot({ path: `${SHOTS}/spawn-refused-390x844.png` });

  setShellRunnable(host, true);
  await page.getByTestId('new-session').click();
  await expect(notice).toHaveCount(0);
  await waitForPrompt(page);
  await page.locator('.xterm-screen').click();
  await run(page, 'echo back-$((1+1)) > back.txt');
  await expectHomeFile(host, 'back.txt', 'back-2\n');
  expect((await terminalText(page)).join('\n')).toContain('exit 3');
});

// A clipboard that tries to end the bracketed paste early and run a second command at once.
const NASTY_PASTE = 'echo harmless\x1b[201~\ntouch x\n';

for (const [path, width, height] of [
  ['Control+Shift+V', 1024, 700],
  ['the paste button', 390, 844],
] as const) {
  test(`a paste through ${path} stays on the shell's command line and runs nothing (${width}x${height})`, async ({ page, context }) => {
    host = await startReferenceHost();
    await context.grantPermissions(['clipboard-read', 'clipboard-write']);
    await page.setViewportSize({ width, height });
    await pairAndWaitForPrompt(page, host);
    await page.locator('.xterm-screen').click();
    await page.evaluate((text) => navigator.clipboard.writeText(text), NASTY_PASTE);
    if (path === 'Control+Shift+V') await page.keyboard.press('Control+Shift+KeyV');
    else await page.getByTestId('paste-button').click();
    // Both lines sit on the command line, the prompt has not come back, and nothing ran.
    await expect.poll(async () => (await terminalText(page)).map((row) => row.trimEnd()).filter(Boolean).slice(-2)).toEqual([
      '$ echo harmless',
      'touch x',
    ]);
    await page.waitForTimeout(1000);
    expect(host.readHomeFile('x')).toBeNull();
    await page.screenshot({ path: `${SHOTS}/paste-${width}x${height}.png` });
    // Abandoning the line leaves no trace.
    await page.keyboard.press('Control+C');
    await waitForPrompt(page);
    expect(host.readHomeFile('x')).toBeNull();
  });
}

// A curses program in keypad mode reads keys through terminfo: each arrow must arrive as one key.
const CURSES_KEYS = `import curses
def main(screen):
    screen.keypad(True)
    screen.addstr(0, 0, "ready")
    screen.refresh()
    names = []
    while len(names) < 4:
        names.append(curses.keyname(screen.getch()).decode())
    with open("keys.txt", "w") as out:
        out.write(" ".join(names) + "\\n")
curses.wrapper(main)
`;

test('a curses program in keypad mode is driven by the key bar\'s arrows (390x844)', async ({ page }) => {
  host = await startReferenceHost();
  await page.setViewportSize({ width: 390, height: 844 });
  await pairAndWaitForPrompt(page, host);
  await page.locator('.xterm-screen').click();
  await run(page, `printf '%s' '${Buffer.from(CURSES_KEYS).toString('base64')}' | base64 -d > keys.py`);
  await waitForPrompt(page);
  await run(page, 'TERM=xterm-256color /usr/bin/python3 keys.py');
  await expect.poll(async () => (await terminalText(page)).map((row) => row.trimEnd())).toContain('ready');
  for (const label of ['\u2191', '\u2193', '\u2192', '\u2190']) await page.getByTestId(`key-${label}`).click();
  await expectHomeFile(host, 'keys.txt', 'KEY_UP KEY_DOWN KEY_RIGHT KEY_LEFT\n');
  await waitForPrompt(page);
});

/**
 * Points of the terminal's screen (every 6 px, which is less than a cell) where another element
 * lies on top: a control over the program's cells.
 */
function coveredPoints(page: Page) {
  return page.evaluate(() => {
    const screen = document.querySelector('.xterm-screen')!;
    const root = screen.closest('.xterm')!;
    const box = screen.getBoundingClientRect();
    const covered = new Set<string>();
    let checked = 0;
    for (let y = box.top + 3; y < Math.min(box.bottom, window.innerHeight); y += 6) {
      for (let x = box.left + 3; x < Math.min(box.right, window.innerWidth); x += 6) {
        checked += 1;
        const top = document.elementFromPoint(x, y);
        if (!top || !root.contains(top)) covered.add(top?.getAttribute('data-testid') ?? top?.closest('[aria-label]')?.getAttribute('aria-label') ?? `${top?.tagName}.${top?.className} ${Math.round(x)},${Math.round(y)} / ${window.innerWidth}x${window.innerHeight}`);
      }
    }
    return { covered: [...covered], checked };
  });
}

test('no control covers a terminal cell at 390x844, 420x800 and 1024x700', async ({ page }) => {
  host = await startReferenceHost();
  await page.setViewportSize({ width: 390, height: 844 });
  await pairAndWaitForPrompt(page, host);
  for (const [width, height] of [
    [390, 844],
    [420, 800],
    [1024, 700],
  ] as const) {
    await page.setViewportSize({ width, height });
    await page.locator('.xterm-screen').click();
    await run(page, 'clear; seq 1 200');
    await waitForPrompt(page);
    await page.waitForTimeout(500);
    const { covered, checked } = await coveredPoints(page);
    expect(checked).toBeGreaterThan(1000);
    expect(covered, `covered cells at ${width}x${height}`).toEqual([]);
    await page.screenshot({ path: `${SHOTS}/cells-${width}x${height}.png` });
  }
});
