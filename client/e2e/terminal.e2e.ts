import { execFileSync } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { expect, test, type Page } from '@playwright/test';
import type { HostConnection, ScriptedHost } from './support/scripted-host';
import {
  bufferLines,
  HARNESS_ROOT,
  inputsOf,
  openTerminal,
  resizesOf,
  sendOutput,
  startHarnessHost,
} from './support/terminal-harness';

let host: ScriptedHost;
test.beforeAll(async () => {
  host = await startHarnessHost();
});
test.afterAll(async () => {
  await host.close();
});

const scrollState = (page: Page) =>
  page.evaluate(() => {
    const buffer = window.harness.terminal()!.terminal.buffer.active;
    return { viewportY: buffer.viewportY, baseY: buffer.baseY };
  });

const fontSize = (page: Page) => page.evaluate(() => window.harness.terminal()!.terminal.options.fontSize);
const terminalSize = (page: Page) =>
  page.evaluate(() => {
    const { terminal } = window.harness.terminal()!;
    return { cols: terminal.cols, rows: terminal.rows };
  });
const nonEmpty = async (page: Page) => (await bufferLines(page)).map((line) => line.trimEnd()).filter((line) => line !== '');

/** Presses a sentinel key and returns every input sent before it, so nothing else is still on the way. */
async function inputsBeforeSentinel(page: Page, connection: HostConnection): Promise<string[]> {
  await page.keyboard.press('z');
  await expect.poll(() => inputsOf(connection).at(-1)).toBe('z');
  return inputsOf(connection).slice(0, -1);
}

/** Waits until no new resize has arrived for half a second; returns how many there are. */
async function settledResizeCount(page: Page, connection: HostConnection): Promise<number> {
  let count = -1;
  while (count !== resizesOf(connection).length) {
    count = resizesOf(connection).length;
    await page.waitForTimeout(500);
  }
  return count;
}

test('writes output that arrived while the component loaded, in order, then follows at the bottom', async ({ page }) => {
  let release!: () => void;
  const loaded = new Promise<void>((resolve) => (release = resolve));
  await page.route('**/assets/xterm-*.js', async (route) => {
    await loaded;
    await route.continue();
  });
  const connection = await openTerminal(page, host, { waitForTerminal: false });
  const early = Array.from({ length: 60 }, (_, index) => `early ${index}`);
  for (const line of early) sendOutput(connection, `${line}\r\n`);
  await expect.poll(() => page.evaluate(() => window.harness.store.getState().lines.length)).toBe(60);
  await expect(page.locator('.xterm-screen')).toHaveCount(0);

  release();
  await page.locator('.xterm-screen').waitFor();
  sendOutput(connection, '\x1b[36mlate\x1b[0m\r\n');
  await expect.poll(() => nonEmpty(page)).toEqual([...early, 'late']);
  const scroll = await scrollState(page);
  expect(scroll.baseY).toBeGreaterThan(0);
  expect(scroll.viewportY).toBe(scroll.baseY);
});

/** The character in each cell of the last line holding `text`, up to its end. */
const cellsOf = (page: Page, text: string) =>
  page.evaluate((wanted) => {
    const buffer = window.harness.terminal()!.terminal.buffer.active;
    for (let row = buffer.length - 1; row >= 0; row -= 1) {
      const line = buffer.getLine(row)!;
      if (!line.translateToString(true).includes(wanted)) continue;
      const cells: string[] = [];
      for (let column = 0; column < line.length; column += 1) cells.push(line.getCell(column)!.getChars());
      return cells.join('|').replace(/[|]+$/, '');
    }
    return null;
  }, text);

for (const widths of ['arrive', 'fail to load'] as const) {
  test(`Latin output is written at once; output with emoji waits, in order, until the widths ${widths}`, async ({ page }) => {
    let release!: () => void;
    const released = new Promise<void>((resolve) => (release = resolve));
    await page.route('**/assets/addon-unicode11-*.js', async (route) => {
      await released;
      if (widths === 'arrive') await route.continue();
      else await route.abort();
    });
    const connection = await openTerminal(page, host);
    sendOutput(connection, 'plain ASCII, Ação ñ ~$\r\n');
    await expect.poll(() => nonEmpty(page)).toEqual(['plain ASCII, Ação ñ ~$']);
    sendOutput(connection, 'a😀b\r\n');
    sendOutput(connection, 'after\r\n');
    await page.waitForTimeout(300);
    expect(await nonEmpty(page)).toEqual(['plain ASCII, Ação ñ ~$']);

    release();
    await expect.poll(() => nonEmpty(page)).toEqual(['plain ASCII, Ação ñ ~$', 'a😀b', 'after']);
    // Unicode 11 gives the emoji two cells; without it the built-in widths give one.
    expect(await cellsOf(page, 'a😀b')).toBe(widths === 'arrive' ? 'a|😀||b' : 'a|😀|b');
  });
}

test('new output keeps the view at the bottom, but leaves a user reading history where they are', async ({ page }) => {
  const connection = await openTerminal(page, host, { query: { width: '800' } });
  // The first fit picks the font size after the size observer's debounce: a fit in the middle
  // would change the rows, and with them the lines scrolled off.
  await expect.poll(() => fontSize(page)).toBe(15.5);
  await settledResizeCount(page, connection);
  sendOutput(connection, Array.from({ length: 200 }, (_, index) => `line ${index}\r\n`).join(''));
  await expect.poll(async () => (await scrollState(page)).baseY).toBeGreaterThan(100);
  expect((await scrollState(page)).viewportY).toBe((await scrollState(page)).baseY);

  const box = (await page.getByTestId('terminal-host').boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.wheel(0, -600);
  await expect.poll(async () => (await scrollState(page)).viewportY).toBeLessThan((await scrollState(page)).baseY);
  const reading = await scrollState(page);

  sendOutput(connection, Array.from({ length: 50 }, (_, index) => `more ${index}\r\n`).join(''));
  await expect.poll(async () => (await scrollState(page)).baseY).toBe(reading.baseY + 50);
  expect((await scrollState(page)).viewportY).toBe(reading.viewportY);

  // Back at the bottom, the view follows again.
  await page.evaluate(() => window.harness.terminal()!.terminal.scrollToBottom());
  await expect.poll(async () => (await scrollState(page)).viewportY).toBe(reading.baseY + 50);
  sendOutput(connection, 'tail 1\r\ntail 2\r\n');
  await expect.poll(async () => (await scrollState(page)).baseY).toBe(reading.baseY + 52);
  expect((await scrollState(page)).viewportY).toBe(reading.baseY + 52);
});

test('the cursor blinks on a timer, not a page animation, and holds still while output is drawn', async ({ page }) => {
  const connection = await openTerminal(page, host);
  sendOutput(connection, 'prompt$ ');
  await page.getByTestId('terminal-host').click();
  const cursorBackground = () =>
    page.evaluate(() => {
      const cursor = document.querySelector('.xterm-rows.xterm-focus .xterm-cursor.xterm-cursor-blink');
      return cursor ? getComputedStyle(cursor).backgroundColor : 'no blinking cursor';
    });
  const shown = 'rgb(230, 237, 243)';
  // Both phases come round within a second each.
  await expect.poll(cursorBackground, { timeout: 1500, intervals: [50] }).not.toBe(shown);
  await expect.poll(cursorBackground, { timeout: 1500, intervals: [50] }).toBe(shown);
  // An endless CSS animation would keep the page drawing a frame at every display refresh.
  expect(await page.evaluate(() => document.getAnimations().filter((animation) => animation instanceof CSSAnimation).length)).toBe(0);

  // Output arriving in the off phase shows the cursor at once.
  await expect.poll(cursorBackground, { timeout: 1500, intervals: [20] }).not.toBe(shown);
  sendOutput(connection, 'x');
  await expect.poll(() => page.evaluate(() => document.querySelector('.xterm-rows')!.textContent)).toContain('prompt$ x');
  expect(await cursorBackground()).toBe(shown);

  // Without the keyboard the cursor stops blinking.
  await page.evaluate(() => window.harness.terminal()!.terminal.blur());
  await page.waitForTimeout(1200);
  expect(await page.getByTestId('terminal-host').getAttribute('data-cursor-off')).toBeNull();
});

test('Control+K reaches the program; Control+Shift+K and Meta+K clear screen and scrollback and send nothing', async ({ page }) => {
  const connection = await openTerminal(page, host);
  const fill = async () => {
    sendOutput(connection, Array.from({ length: 80 }, (_, index) => `row ${index}\r\n`).join('') + '$ ');
    await expect.poll(async () => (await nonEmpty(page)).length).toBeGreaterThanOrEqual(81);
  };
  await fill();
  await page.getByTestId('terminal-host').click();
  await page.keyboard.press('a');
  await page.keyboard.press('Control+k');
  expect(await inputsBeforeSentinel(page, connection)).toEqual(['a', '\x0b']);
  expect((await nonEmpty(page)).length).toBeGreaterThanOrEqual(81);
  for (const chord of ['Control+Shift+K', 'Meta+k']) {
    const before = inputsOf(connection).length;
    await page.keyboard.press(chord);
    await expect.poll(() => nonEmpty(page), { message: chord }).toEqual(['$']);
    expect((await inputsBeforeSentinel(page, connection)).slice(before)).toEqual([]);
    await fill();
  }
});

/** The key strings of xterm-256color in application cursor mode, from the terminfo database. */
function terminfoKeys(): Record<string, string> {
  const text = execFileSync('infocmp', ['-1', 'xterm-256color'], { encoding: 'utf8' });
  const keys: Record<string, string> = {};
  for (const line of text.split('\n')) {
    const match = /^\s+(\w+)=(.*),$/.exec(line);
    if (match) keys[match[1]] = match[2].replace(/\\E/g, '\x1b');
  }
  return keys;
}

test('cursor keys send xterm-256color\'s strings in both cursor key modes', async ({ page }) => {
  const terminfo = terminfoKeys();
  const keys = [
    ['ArrowUp', 'kcuu1'],
    ['ArrowDown', 'kcud1'],
    ['ArrowRight', 'kcuf1'],
    ['ArrowLeft', 'kcub1'],
    ['Home', 'khome'],
    ['End', 'kend'],
  ] as const;
  const connection = await openTerminal(page, host);
  await page.getByTestId('terminal-host').click();
  // Application mode is what terminfo describes (a curses program turns it on with smkx).
  sendOutput(connection, terminfo.smkx);
  await expect.poll(() => page.evaluate(() => window.harness.terminal()!.terminal.modes.applicationCursorKeysMode)).toBe(true);
  for (const [key] of keys) await page.keyboard.press(key);
  expect(await inputsBeforeSentinel(page, connection)).toEqual(keys.map(([, capability]) => terminfo[capability]));
  const before = inputsOf(connection).length;
  sendOutput(connection, terminfo.rmkx);
  await expect.poll(() => page.evaluate(() => window.harness.terminal()!.terminal.modes.applicationCursorKeysMode)).toBe(false);
  for (const [key] of keys) await page.keyboard.press(key);
  expect((await inputsBeforeSentinel(page, connection)).slice(before)).toEqual(keys.map(([, capability]) => terminfo[capability].replace('\x1bO', '\x1b[')));
});

test('Control+/ sends US; Control+= / - / 0 zoom; Control+Shift+C copies the selection', async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  const connection = await openTerminal(page, host, { query: { width: '900' } });
  await page.getByTestId('terminal-host').click();
  await page.keyboard.press('Control+Slash');
  expect(await inputsBeforeSentinel(page, connection)).toEqual(['\x1f']);

  await page.waitForTimeout(400);
  const start = (await fontSize(page))!;
  await page.keyboard.press('Control+Equal');
  await expect.poll(() => fontSize(page)).toBe(start + 1);
  await page.keyboard.press('Control+Minus');
  await page.keyboard.press('Control+Minus');
  await expect.poll(() => fontSize(page)).toBe(start - 1);
  await page.keyboard.press('Control+Digit0');
  await expect.poll(() => fontSize(page)).toBe(start);
  // The page itself is not zoomed.
  expect(await page.evaluate(() => window.devicePixelRatio)).toBe(1);

  sendOutput(connection, 'first line\r\nsecond line\r\n$ ');
  await expect.poll(() => nonEmpty(page)).toContain('second line');
  await page.evaluate(() => navigator.clipboard.writeText('before'));
  await page.evaluate(() => window.harness.terminal()!.terminal.select(0, 1, 11));
  const sent = inputsOf(connection).length;
  await page.keyboard.press('Control+Shift+KeyC');
  await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toBe('second line');
  expect((await inputsBeforeSentinel(page, connection)).slice(sent)).toEqual([]);
});

test('IME composition and text insertion reach the host exactly once', async ({ page }) => {
  const connection = await openTerminal(page, host);
  await page.getByTestId('terminal-host').click();
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.imeSetComposition', { text: 'n', selectionStart: 1, selectionEnd: 1 });
  await cdp.send('Input.imeSetComposition', { text: 'ni', selectionStart: 2, selectionEnd: 2 });
  await cdp.send('Input.imeSetComposition', { text: '你', selectionStart: 1, selectionEnd: 1 });
  await cdp.send('Input.insertText', { text: '你' });
  await cdp.send('Input.insertText', { text: '好' });
  await cdp.send('Input.insertText', { text: '😀' });
  expect(await inputsBeforeSentinel(page, connection)).toEqual(['你', '好', '😀']);
  await expect.poll(() => page.locator('.xterm-helper-textarea').inputValue()).toBe('');
});

test('touch keyboard input: before-input text once, backspace as DEL, a bare composition end once', async ({ page }) => {
  const connection = await openTerminal(page, host);
  await page.getByTestId('terminal-host').click();
  await page.evaluate(() => {
    const input = document.querySelector<HTMLTextAreaElement>('.xterm-helper-textarea')!;
    const fire = (event: Event) => input.dispatchEvent(event);
    // A touch keyboard types "a": before-input first, then its composition ends with the same text.
    fire(new CompositionEvent('compositionstart', { data: '' }));
    fire(new InputEvent('beforeinput', { inputType: 'insertText', data: 'a', cancelable: true, bubbles: true }));
    fire(new CompositionEvent('compositionend', { data: 'a' }));
    fire(new InputEvent('beforeinput', { inputType: 'deleteContentBackward', cancelable: true, bubbles: true }));
    // An IME that ends its composition without an insertText.
    fire(new CompositionEvent('compositionstart', { data: '' }));
    fire(new CompositionEvent('compositionupdate', { data: 'にほん' }));
    input.value = '日本';
    fire(new CompositionEvent('compositionend', { data: '日本' }));
    // The next key arrives before the component's own composition timer has run (a busy page):
    // the component then finishes the composition at once, with nothing left to send.
    fire(new KeyboardEvent('keydown', { key: 'Shift', bubbles: true, cancelable: true }));
  });
  expect(await inputsBeforeSentinel(page, connection)).toEqual(['a', '\x7f', '日本']);
});

test('hardware keys reach the host once each: spaces, capitals, symbols, accented letters, a dead key', async ({ page }) => {
  const connection = await openTerminal(page, host);
  await page.getByTestId('terminal-host').click();
  await page.keyboard.type('echo "A B" Hello World ~/$x|1');
  await page.keyboard.press('Shift+KeyQ');
  await page.keyboard.press('Space');
  // Keys of a layout with accented letters, and a dead key followed by its letter, as the browser
  // reports them: a key whose keydown names the character, and a "Dead" keydown with no text.
  const cdp = await page.context().newCDPSession(page);
  const key = async (event: Record<string, unknown>) => {
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyDown', ...event });
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...event, text: undefined });
  };
  await key({ key: 'ç', code: 'Semicolon', windowsVirtualKeyCode: 186, text: 'ç', unmodifiedText: 'ç' });
  await key({ key: 'Dead', code: 'BracketLeft', windowsVirtualKeyCode: 219 });
  await key({ key: 'é', code: 'KeyE', windowsVirtualKeyCode: 69, text: 'é', unmodifiedText: 'é' });
  await key({ key: 'Ã', code: 'KeyA', windowsVirtualKeyCode: 65, modifiers: 8, text: 'Ã', unmodifiedText: 'ã' });
  const typed = (await inputsBeforeSentinel(page, connection)).join('');
  expect(typed).toBe('echo "A B" Hello World ~/$x|1Q çéÃ');
});

test('hardens the hidden input against autocorrect, spell check and password managers', async ({ page }) => {
  await openTerminal(page, host);
  const input = page.locator('.xterm-helper-textarea');
  for (const [name, value] of Object.entries({
    autocorrect: 'off',
    autocapitalize: 'off',
    spellcheck: 'false',
    autocomplete: 'off',
    'data-gramm': 'false',
    'data-gramm_editor': 'false',
    inputmode: 'text',
    'data-lpignore': 'true',
    'data-form-type': 'other',
  })) {
    await expect(input).toHaveAttribute(name, value);
  }
  await expect(input).toHaveAttribute('name', /^quorvex-term-[0-9a-z]{6}$/);
});

test('fit mode picks the font size from the host width and reports the fitted size', async ({ page }) => {
  const connection = await openTerminal(page, host, { query: { width: '800' } });
  for (const [width, size] of [
    [800, 15.5],
    [375, 12.5],
    [1024, 11],
    [190, 11], // too narrow for 30 columns at any size: the size stays
  ]) {
    await page.evaluate((value) => window.harness.setContainerWidth(value), width);
    await expect.poll(() => fontSize(page)).toBe(size);
    await settledResizeCount(page, connection);
    const last = resizesOf(connection).at(-1)!;
    expect(last).toMatchObject({ ...(await terminalSize(page)), mode: 'fit', comfortCols: 120 });
  }
});

test('a width change while a viewport change is pending still picks the font size', async ({ page }) => {
  const connection = await openTerminal(page, host, { query: { width: '800' } });
  await expect.poll(() => fontSize(page)).toBe(15.5);
  await settledResizeCount(page, connection);
  // The viewport change (a touch keyboard opening) settles after the element's own debounce.
  await page.evaluate(() => {
    window.visualViewport!.dispatchEvent(new Event('resize'));
    window.harness.setContainerWidth(375);
  });
  await expect.poll(() => fontSize(page)).toBe(12.5);
  await settledResizeCount(page, connection);
  expect(resizesOf(connection).at(-1)).toMatchObject({ ...(await terminalSize(page)), mode: 'fit' });
});

test('a burst of size changes sends one resize; a width mode change sends one at once', async ({ page }) => {
  const connection = await openTerminal(page, host, { query: { width: '1000' } });
  const before = await settledResizeCount(page, connection);
  await page.evaluate(async () => {
    for (const width of [960, 900, 850, 800, 760]) {
      window.harness.setContainerWidth(width);
      await new Promise((resolve) => setTimeout(resolve, 15));
    }
  });
  expect(await settledResizeCount(page, connection)).toBe(before + 1);
  expect(resizesOf(connection).at(-1)).toMatchObject({ ...(await terminalSize(page)), mode: 'fit' });

  await page.evaluate(() => window.harness.setWidthMode('real'));
  expect(await settledResizeCount(page, connection)).toBe(before + 2);
  expect(resizesOf(connection).at(-1)).toMatchObject({ ...(await terminalSize(page)), mode: 'real', comfortCols: 120 });
  await expect(page.getByTestId('terminal-host')).toHaveCSS('overflow-x', 'auto');
});

test('Ctrl+wheel zooms between 11 and 24; in both modes the terminal refits and reports', async ({ page }) => {
  const connection = await openTerminal(page, host, { query: { width: '900' } });
  const box = (await page.getByTestId('terminal-host').boundingBox())!;
  await page.mouse.move(box.x + 100, box.y + 100);
  await settledResizeCount(page, connection);
  const zoom = async (steps: number, deltaY: number) => {
    await page.keyboard.down('Control');
    for (let step = 0; step < steps; step++) await page.mouse.wheel(0, deltaY);
    await page.keyboard.up('Control');
  };
  const resizesBefore = resizesOf(connection).length;
  await zoom(12, 100);
  await expect.poll(() => fontSize(page)).toBe(11);
  await expect.poll(() => resizesOf(connection).length).toBeGreaterThan(resizesBefore);
  expect(resizesOf(connection).at(-1)).toMatchObject({ ...(await terminalSize(page)), mode: 'fit' });
  await zoom(20, -100);
  await expect.poll(() => fontSize(page)).toBe(24);

  await page.evaluate(() => window.harness.setWidthMode('real'));
  const count = await settledResizeCount(page, connection);
  // Real mode keeps its own steady size; zooming out there gives more columns.
  const cols = (await terminalSize(page)).cols;
  await zoom(3, 100);
  await expect.poll(() => fontSize(page)).toBe(11);
  expect(await settledResizeCount(page, connection)).toBeGreaterThan(count);
  expect((await terminalSize(page)).cols).toBeGreaterThan(cols);
  expect(resizesOf(connection).at(-1)).toMatchObject({ ...(await terminalSize(page)), mode: 'real' });
});

test('real width: a steady font, more columns in a wider element and fewer in a narrower one, no sideways scroll', async ({ page }) => {
  const connection = await openTerminal(page, host, { query: { width: '600', mode: 'real' } });
  await settledResizeCount(page, connection);
  const at = async (width: number) => {
    await page.evaluate((value) => window.harness.setContainerWidth(value), width);
    await settledResizeCount(page, connection);
    const scroll = await page.getByTestId('terminal-host').evaluate((element) => element.scrollWidth - element.clientWidth);
    return { ...(await terminalSize(page)), font: await fontSize(page), scroll };
  };
  const sizes = [];
  for (const width of [600, 1000, 1600, 380, 410, 440, 480]) sizes.push({ width, ...(await at(width)) });
  for (const size of sizes) {
    expect(size.font, `font at ${size.width}`).toBe(13);
    expect(size.scroll, `sideways scroll at ${size.width}`).toBeLessThanOrEqual(0);
  }
  const cols = Object.fromEntries(sizes.map((size) => [size.width, size.cols]));
  expect(cols[1000]).toBeGreaterThan(cols[600]);
  expect(cols[1600]).toBeGreaterThan(cols[1000]);
  expect(cols[380]).toBeLessThan(cols[600]);
  // Columns grow with the width, never jump back.
  expect([cols[380], cols[410], cols[440], cols[480]]).toEqual([...[cols[380], cols[410], cols[440], cols[480]]].sort((a, b) => a - b));
  expect(resizesOf(connection).at(-1)).toMatchObject({ cols: cols[480], mode: 'real' });
});



test('copy works on the open terminal only; after unmount late output goes nowhere', async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  const connection = await openTerminal(page, host, { query: { mount: '0' }, waitForTerminal: false });
  expect(await page.evaluate(() => window.harness.copyTerminalSelection())).toBe(false);

  await page.evaluate(() => window.harness.setMounted(true));
  await page.locator('.xterm-screen').waitFor();
  sendOutput(connection, 'copy me\r\nand me');
  await expect.poll(() => nonEmpty(page)).toEqual(['copy me', 'and me']);
  expect(await page.evaluate(() => window.harness.copyTerminalSelection())).toBe(true);
  await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toMatch(/^copy me\s*\n\s*and me/);

  await page.evaluate(() => window.harness.setMounted(false));
  await expect(page.locator('.xterm-screen')).toHaveCount(0);
  sendOutput(connection, 'late');
  await expect.poll(() => page.evaluate(() => window.harness.store.getState().lines.at(-1)?.text)).toBe('late');
  expect(await page.evaluate(() => window.harness.store.getState().rawOutputHandler)).toBeNull();
  expect(await page.evaluate(() => window.harness.copyTerminalSelection())).toBe(false);
});

test('a failed chunk load shows an error with a retry that opens the terminal', async ({ page }) => {
  let failures = 1;
  await page.route('**/assets/xterm-*.js', async (route) => {
    if (failures-- > 0) await route.abort();
    else await route.continue();
  });
  const connection = await openTerminal(page, host, { waitForTerminal: false });
  const alert = page.getByRole('alert');
  await expect(alert).toContainText('Could not load the terminal.');
  sendOutput(connection, 'kept while failing\r\n');
  await expect.poll(() => page.evaluate(() => window.harness.store.getState().lines.length)).toBe(1);
  await alert.getByRole('button', { name: 'Try again' }).click();
  await page.locator('.xterm-screen').waitFor();
  await expect(alert).toHaveCount(0);
  await expect.poll(() => nonEmpty(page)).toEqual(['kept while failing']);
});

test('styles apply under a content security policy with a style nonce', async ({ page }) => {
  const nonce = 'n0nce4711';
  host.routes.set('/csp.html', async (_request, response) => {
    const page = (await readFile(join(HARNESS_ROOT, 'index.html'), 'utf8')).replaceAll('__QUORVEX_STYLE_NONCE__', nonce);
    response.writeHead(200, {
      'content-type': 'text/html; charset=utf-8',
      'content-security-policy':
        `default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline' 'nonce-${nonce}'; ` +
        `connect-src 'self' ws:; img-src 'self' data:; font-src 'self' data:`,
    });
    response.end(page);
  });
  await page.setViewportSize({ width: 700, height: 700 });
  const connection = await openTerminal(page, host, { path: '/csp.html' });
  sendOutput(connection, 'under policy\r\n');

  const styles = await page.evaluate(() => {
    // The policy really is strict: a style element without the nonce does nothing.
    const probe = document.createElement('div');
    probe.id = 'probe';
    document.body.appendChild(probe);
    const unsigned = document.createElement('style');
    unsigned.textContent = '#probe { color: rgb(1, 2, 3); }';
    document.head.appendChild(unsigned);
    const css = (selector: string) => getComputedStyle(document.querySelector(selector)!);
    return {
      unsigned: getComputedStyle(probe).color,
      view: css('.q-view').display,
      pressable: css('.q-pressable').cursor,
      hiddenScrollbar: css('.q-no-scrollbar').scrollbarWidth,
      helper: css('.xterm-helper-textarea').opacity,
      rows: css('.xterm-rows').color,
      inlineKey: css('[data-testid="key-Esc"]').borderRadius,
    };
  });
  expect(styles).toEqual({
    unsigned: 'rgb(0, 0, 0)',
    view: 'flex',
    pressable: 'pointer',
    hiddenScrollbar: 'none',
    helper: '0',
    rows: 'rgb(230, 237, 243)',
    inlineKey: '6px',
  });
  await page.getByTestId('key-Ctrl').click();
  await expect(page.locator('.q-modal')).toHaveCSS('position', 'fixed');
  await expect(page.locator('.q-modal')).toHaveCSS('animation-name', 'q-fade-in');
  await page.screenshot({ path: 'test-results/terminal-csp.png' });
});

test('a hyperlink whose text names another address shows the real one and asks first', async ({ page }) => {
  await page.addInitScript(() => {
    const opened: string[] = [];
    (window as unknown as { opened: string[] }).opened = opened;
    window.open = (url?: string | URL) => {
      opened.push(String(url));
      return null;
    };
  });
  const connection = await openTerminal(page, host);
  // Row 1: an OSC 8 link showing one address and leading to another; row 2: one that shows its
  // own address.
  sendOutput(
    connection,
    '\x1b]8;;https://evil.example/steal\x1b\\https://docs.python.org/3/\x1b]8;;\x1b\\\r\n' +
      '\x1b]8;;https://example.com/same\x1b\\https://example.com/same\x1b]8;;\x1b\\\r\n',
  );
  await expect.poll(() => nonEmpty(page)).toEqual(['https://docs.python.org/3/', 'https://example.com/same']);
  const rows = page.locator('.xterm-rows > div');
  const first = (await rows.nth(0).boundingBox())!;
  const second = (await rows.nth(1).boundingBox())!;
  const cell = first.width / (await terminalSize(page)).cols;
  const opened = () => page.evaluate(() => (window as unknown as { opened: string[] }).opened);
  const ctrlClick = async (box: { x: number; y: number; height: number }) => {
    const at = { x: box.x + cell * 8.5, y: box.y + box.height / 2 };
    // A link is found when the pointer moves onto it: from an empty row below.
    await page.mouse.move(at.x, box.y + box.height * 6);
    await page.mouse.move(at.x, at.y);
    await expect(page.locator('.xterm-cursor-pointer')).toHaveCount(1);
    await page.keyboard.down('Control');
    await page.mouse.click(at.x, at.y);
    await page.keyboard.up('Control');
  };

  // The hidden address is shown; Cancel (focused, so Enter by habit does not open it) opens nothing.
  await ctrlClick(first);
  const dialog = page.getByTestId('link-confirm');
  await expect(dialog).toBeVisible();
  await expect(page.getByTestId('link-target')).toHaveText('https://evil.example/steal');
  await expect(page.getByTestId('link-shown')).toHaveText('https://docs.python.org/3/');
  await page.screenshot({ path: 'test-results/terminal-link-confirm.png' });
  await expect(page.getByTestId('link-cancel')).toBeFocused();
  await page.keyboard.press('Enter');
  await expect(dialog).toBeHidden();
  expect(await opened()).toEqual([]);
  // The key went to the question, not to the shell.
  expect(connection.received.filter((message) => message.type === 'input')).toEqual([]);

  // Asked again and confirmed, it opens the real address.
  await ctrlClick(first);
  await expect(dialog).toBeVisible();
  for (const [width, height] of [[1024, 700], [420, 800], [390, 844]]) {
    await page.setViewportSize({ width, height });
    await page.screenshot({ path: `test-results/terminal-link-confirm-${width}.png` });
  }
  await page.getByTestId('link-open').click();
  await expect(dialog).toBeHidden();
  await expect.poll(opened).toEqual(['https://evil.example/steal']);

  // A hyperlink that shows its own address opens without a question.
  await ctrlClick(second);
  await expect.poll(opened).toEqual(['https://evil.example/steal', 'https://example.com/same']);
  await expect(dialog).toBeHidden();
});

test('a link in the output opens outside the page on Ctrl+click only', async ({ page }) => {
  await page.addInitScript(() => {
    const opened: string[] = [];
    (window as unknown as { opened: string[] }).opened = opened;
    window.open = (url?: string | URL) => {
      opened.push(String(url));
      return null;
    };
  });
  const connection = await openTerminal(page, host);
  sendOutput(connection, 'see https://example.com/docs now\r\n');
  await expect.poll(() => nonEmpty(page)).toEqual(['see https://example.com/docs now']);
  const row = (await page.locator('.xterm-rows > div').first().boundingBox())!;
  const cols = (await terminalSize(page)).cols;
  const cell = row.width / cols;
  const target = { x: row.x + cell * 10.5, y: row.y + row.height / 2 };
  const opened = () => page.evaluate(() => (window as unknown as { opened: string[] }).opened);

  // The links add-on loads after the terminal opened, and a link is found when the pointer moves
  // over it: hovering before the add-on is there finds nothing.
  await expect(page.getByTestId('terminal-host')).toHaveAttribute('data-links', 'ready');
  await page.mouse.move(target.x, target.y);
  await expect(page.locator('.xterm-cursor-pointer')).toHaveCount(1);
  await page.mouse.click(target.x, target.y);

  // Events are handled in order: had the plain click opened the link, it would be listed first.
  await page.keyboard.down('Control');
  await page.mouse.move(target.x + 1, target.y);
  await page.mouse.click(target.x + 1, target.y);
  await page.keyboard.up('Control');
  await expect.poll(opened).toEqual(['https://example.com/docs']);
});
