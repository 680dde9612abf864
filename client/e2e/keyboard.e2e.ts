import { expect, test, type Page } from '@playwright/test';
import type { ScriptedHost } from './support/scripted-host';
import { inputsOf, openTerminal, sendOutput, startHarnessHost } from './support/terminal-harness';

let host: ScriptedHost;
test.beforeAll(async () => {
  host = await startHarnessHost();
});
test.afterAll(async () => {
  await host.close();
});

// A phone-sized window: the bar shows because it is narrower than 768 px.
test.use({ viewport: { width: 700, height: 800 } });

// Stands in for the browser's speech recognition, which needs a microphone and a network service.
const FAKE_RECOGNITION = () => {
  type Listener = ((event?: unknown) => void) | null;
  class FakeRecognition {
    lang = '';
    continuous = false;
    interimResults = false;
    maxAlternatives = 0;
    onstart: Listener = null;
    onresult: Listener = null;
    onerror: Listener = null;
    onend: Listener = null;
    running = false;
    starts: boolean[] = [];
    stops = 0;
    aborted = false;
    constructor() {
      (window as unknown as { recognizers: FakeRecognition[] }).recognizers.push(this);
    }
    start() {
      if (this.running) throw new Error('already started');
      this.running = true;
      this.starts.push(this.continuous);
      setTimeout(() => this.onstart?.(), 0);
    }
    stop() {
      this.stops++;
      if (!this.running) return;
      this.running = false;
      setTimeout(() => this.onend?.(), 0);
    }
    abort() {
      this.aborted = true;
      this.running = false;
    }
    emit(results: Array<[string, boolean]>, resultIndex = 0) {
      this.onresult?.({
        resultIndex,
        results: results.map(([transcript, isFinal]) => Object.assign([{ transcript }], { isFinal })),
      });
    }
    fail(error: string) {
      this.onerror?.({ error });
      this.running = false;
      setTimeout(() => this.onend?.(), 0);
    }
  }
  (window as unknown as { recognizers: unknown[] }).recognizers = [];
  const scope = window as unknown as Record<string, unknown>;
  scope.SpeechRecognition = FakeRecognition;
  delete scope.webkitSpeechRecognition;
};

const recognizer = (page: Page, run: string) =>
  page.evaluate((body) => {
    const fake = (window as unknown as { recognizers: Array<Record<string, unknown>> }).recognizers[0];
    return new Function('fake', body)(fake) as unknown;
  }, run);

test('main-row keys send their sequences, modifiers send nothing themselves', async ({ page }) => {
  const connection = await openTerminal(page, host);
  for (const label of ['Esc', 'Tab', '↑', '↓', '←', '→', '/', '|', '~', 'C-c', 'C-l', 'C-d']) {
    await page.getByTestId(`key-${label}`).click();
  }
  await expect
    .poll(() => inputsOf(connection))
    .toEqual(['\x1b', '\t', '\x1b[A', '\x1b[B', '\x1b[D', '\x1b[C', '/', '|', '~', '\x03', '\x0c', '\x04']);
});

test('Ctrl and Alt open their pickers; a pick sends once, dismissing sends nothing', async ({ page }) => {
  const connection = await openTerminal(page, host);
  const ctrl = page.getByTestId('key-Ctrl');
  const picker = page.getByRole('dialog');

  await ctrl.click();
  await expect(picker).toHaveAttribute('aria-label', 'Ctrl+');
  await expect(ctrl).toHaveAttribute('aria-pressed', 'true');
  await expect(ctrl).toHaveCSS('background-color', 'rgb(31, 111, 235)');
  await page.getByTestId('pick-C-w').click();
  await expect(picker).toHaveCount(0);
  await expect(ctrl).toHaveAttribute('aria-pressed', 'false');

  // Dismissed by the backdrop and by Escape: nothing sent, Ctrl off.
  await ctrl.click();
  await page.locator('.q-modal-backdrop').click({ position: { x: 5, y: 5 } });
  await expect(picker).toHaveCount(0);
  await ctrl.click();
  await page.keyboard.press('Escape');
  await expect(picker).toHaveCount(0);
  await expect(ctrl).toHaveAttribute('aria-pressed', 'false');

  // Alt pressed while Ctrl is active switches Ctrl off and opens the Alt picker.
  await ctrl.click();
  await page.getByTestId('key-Alt').dispatchEvent('click');
  await expect(picker).toHaveAttribute('aria-label', 'Alt+');
  await expect(ctrl).toHaveAttribute('aria-pressed', 'false');
  await page.getByTestId('pick-M-.').click();

  await expect.poll(() => inputsOf(connection)).toEqual(['\x17', '\x1b.']);
});

test('Escape right after the press that opened a picker closes it', async ({ page }) => {
  await openTerminal(page, host);
  // Both in one task: no frame is drawn between the press and the key.
  const open = await page.evaluate(async () => {
    (document.querySelector('[data-testid="key-Ctrl"]') as HTMLElement).click();
    await new Promise((resolve) => setTimeout(resolve, 0));
    const opened = document.querySelector('[role="dialog"]') !== null;
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    return opened;
  });
  expect(open).toBe(true);
  await expect(page.getByRole('dialog')).toHaveCount(0);
  await expect(page.getByTestId('key-Ctrl')).toHaveAttribute('aria-pressed', 'false');
});

test('the bar shows on narrow or touch windows only and follows window resizes', async ({ browser }) => {
  const desktop = await browser.newContext({ viewport: { width: 1024, height: 700 } });
  const page = await desktop.newPage();
  await openTerminal(page, host);
  await expect(page.locator('#quorvex-keyboard-bar')).toHaveCount(0);
  await page.setViewportSize({ width: 700, height: 700 });
  await expect(page.locator('#quorvex-keyboard-bar')).toBeVisible();
  await desktop.close();

  const touch = await browser.newContext({ viewport: { width: 1024, height: 700 }, hasTouch: true });
  const touchPage = await touch.newPage();
  await openTerminal(touchPage, host);
  await expect(touchPage.locator('#quorvex-keyboard-bar')).toBeVisible();
  await touch.close();
});

test('paste sends the clipboard as one input; copy puts the terminal text on the clipboard', async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  const connection = await openTerminal(page, host);
  await page.evaluate(() => navigator.clipboard.writeText('echo "pasted"\n'));
  await page.getByTestId('paste-button').click();
  await expect.poll(() => inputsOf(connection)).toEqual(['echo "pasted"\r']);

  await page.evaluate(() => navigator.clipboard.writeText(''));
  await page.getByTestId('paste-button').click();

  sendOutput(connection, 'build ok\r\n$ ');
  await expect.poll(() => page.locator('.xterm-rows').innerText()).toContain('build ok');
  await page.getByTestId('copy-button').click();
  await expect.poll(() => page.evaluate(() => navigator.clipboard.readText())).toMatch(/^build ok\s*\n\$/);
  expect(inputsOf(connection)).toEqual(['echo "pasted"\r']);
});

// A clipboard that tries to end a bracketed paste early and run a second command.
const NASTY = 'echo harmless\x1b[201~\ntouch x\n';

test('every paste path sends the text without escapes, bracketed when the program asked for it', async ({ page, context }) => {
  await context.grantPermissions(['clipboard-read', 'clipboard-write']);
  const connection = await openTerminal(page, host);
  await page.evaluate((text) => navigator.clipboard.writeText(text), NASTY);
  const bracketed = '\x1b[200~echo harmless\rtouch x\r\x1b[201~';
  const sent = async (path: string, act: () => Promise<void>, expected: string) => {
    const before = inputsOf(connection).length;
    await act();
    await expect.poll(() => JSON.stringify(inputsOf(connection).slice(before)), { message: path }).toEqual(JSON.stringify([expected]));
  };
  sendOutput(connection, '\x1b[?2004h$ ');
  await expect.poll(() => page.evaluate(() => window.harness.terminal()!.terminal.modes.bracketedPasteMode)).toBe(true);

  await page.locator('.xterm-screen').click();
  await sent('Control+Shift+V', () => page.keyboard.press('Control+Shift+KeyV'), bracketed);
  // Control+V stays the program's (quoted insert), as in xterm.
  await sent('Control+V', () => page.keyboard.press('Control+KeyV'), '\x16');
  await sent('paste button', () => page.getByTestId('paste-button').click(), bracketed);

  // A middle click pastes the terminal's selection.
  sendOutput(connection, 'picked text\r\n$ ');
  await expect.poll(() => page.locator('.xterm-rows').innerText()).toContain('picked text');
  const row = await page.evaluate(() => window.harness.terminal()!.terminal.buffer.active.cursorY - 1);
  await page.evaluate((y) => window.harness.terminal()!.terminal.select(2, y, 11), row);
  const box = (await page.locator('.xterm-screen').boundingBox())!;
  await sent('middle click', () => page.mouse.click(box.x + 40, box.y + 10, { button: 'middle' }), '\x1b[200~picked text\x1b[201~');

  // Without bracketed paste the lines go as typed lines, still without the escape.
  sendOutput(connection, '\x1b[?2004l');
  await expect.poll(() => page.evaluate(() => window.harness.terminal()!.terminal.modes.bracketedPasteMode)).toBe(false);
  await sent('paste button, unbracketed', () => page.getByTestId('paste-button').click(), 'echo harmless\rtouch x\r');

  // The paste box of a page without clipboard access.
  sendOutput(connection, '\x1b[?2004h');
  await expect.poll(() => page.evaluate(() => window.harness.terminal()!.terminal.modes.bracketedPasteMode)).toBe(true);
  await page.evaluate(() => Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true }));
  await page.getByTestId('paste-button').click();
  await page.getByTestId('paste-box-input').fill(NASTY);
  await sent('paste box', () => page.getByTestId('paste-box-send').click(), bracketed);
  // Nothing else went out: no input holds an end marker before its own end.
  for (const data of inputsOf(connection)) expect(data.indexOf('\x1b[201~') === -1 || data.indexOf('\x1b[201~') === data.length - 6).toBe(true);
});

test('the bar\'s arrows follow the program\'s cursor key mode', async ({ page }) => {
  const connection = await openTerminal(page, host);
  const arrows = ['\u2191', '\u2193', '\u2192', '\u2190'];
  const press = async () => {
    const before = inputsOf(connection).length;
    for (const label of arrows) await page.getByTestId(`key-${label}`).click();
    await expect.poll(() => inputsOf(connection).length).toBe(before + arrows.length);
    return inputsOf(connection).slice(before);
  };
  expect(await press()).toEqual(['\x1b[A', '\x1b[B', '\x1b[C', '\x1b[D']);
  sendOutput(connection, '\x1b[?1h\x1b=');
  await expect.poll(() => page.evaluate(() => window.harness.terminal()!.terminal.modes.applicationCursorKeysMode)).toBe(true);
  expect(await press()).toEqual(['\x1bOA', '\x1bOB', '\x1bOC', '\x1bOD']);
  sendOutput(connection, '\x1b[?1l\x1b>');
  await expect.poll(() => page.evaluate(() => window.harness.terminal()!.terminal.modes.applicationCursorKeysMode)).toBe(false);
  expect(await press()).toEqual(['\x1b[A', '\x1b[B', '\x1b[C', '\x1b[D']);
});

test('without an onInput the bar sends through the session store', async ({ page }) => {
  const connection = await openTerminal(page, host, { query: { barInput: 'store' } });
  await page.getByTestId('key-Tab').click();
  await expect.poll(() => inputsOf(connection)).toEqual(['\t']);
});

test.describe('voice input', () => {
  test.beforeEach(async ({ page }) => {
    await page.addInitScript(FAKE_RECOGNITION);
  });

  test('a spoken phrase is sent once with a carriage return; interim text is only shown', async ({ page }) => {
    const connection = await openTerminal(page, host);
    const mic = page.getByTestId('mic-button');
    await expect(mic).toHaveAttribute('aria-label', 'Start voice dictation');
    expect(await recognizer(page, 'return [fake.lang, fake.interimResults, fake.maxAlternatives]')).toEqual(['pt-BR', true, 1]);

    await mic.click();
    await expect(mic).toHaveAttribute('aria-label', 'Stop voice dictation');
    await recognizer(page, "fake.emit([['l', false]])");
    await expect(page.getByTestId('voice-interim')).toHaveText('l');
    await recognizer(page, "fake.emit([['ls', true]])");
    await expect.poll(() => inputsOf(connection)).toEqual(['ls\r']);

    // A second press while listening stops dictation.
    await mic.click();
    await expect(mic).toHaveAttribute('aria-label', 'Start voice dictation');
    await expect(page.getByTestId('voice-interim')).toHaveCount(0);
    expect(await recognizer(page, 'return [fake.starts, fake.stops]')).toEqual([[false], 1]);
    expect(inputsOf(connection)).toEqual(['ls\r']);
  });

  test('a long press dictates continuously, sending each new phrase once', async ({ page }) => {
    const connection = await openTerminal(page, host);
    const box = (await page.getByTestId('mic-button').boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.waitForTimeout(700);
    await page.mouse.up();
    await expect(page.getByTestId('mic-button')).toHaveAttribute('aria-label', 'Stop voice dictation');
    await recognizer(page, "fake.emit([['git status', true]])");
    await recognizer(page, "fake.emit([['git status', true], ['git diff', true]], 1)");
    await expect.poll(() => inputsOf(connection)).toEqual(['git status\r', 'git diff\r']);
    expect(await recognizer(page, 'return fake.starts')).toEqual([true]);
  });

  test('a recognition error shows a toast until the next start', async ({ page }) => {
    await openTerminal(page, host);
    await page.getByTestId('mic-button').click();
    // The recognizer fails once it has been started, not before.
    await expect(page.getByTestId('mic-button')).toHaveAttribute('aria-label', 'Stop voice dictation');
    await recognizer(page, "fake.fail('not-allowed')");
    const toast = page.getByTestId('voice-toast');
    await expect(toast).toHaveText('Voice error: not-allowed');
    await expect(toast.locator('.q-text')).toHaveCSS('color', 'rgb(248, 81, 73)');
    await page.getByTestId('mic-button').click();
    await expect(toast).toHaveCount(0);
  });

  test.describe('with a Portuguese browser', () => {
    test.use({ locale: 'pt-PT' });
    test('recognises in the browser language', async ({ page }) => {
      await openTerminal(page, host);
      expect(await recognizer(page, 'return fake.lang')).toBe('pt-PT');
    });
  });
});

test('without speech recognition the microphone is hidden and a toast says why', async ({ page }) => {
  await page.addInitScript(() => {
    const scope = window as unknown as Record<string, unknown>;
    delete scope.SpeechRecognition;
    delete scope.webkitSpeechRecognition;
  });
  await openTerminal(page, host);
  await expect(page.getByTestId('voice-toast')).toHaveText('Speech recognition not supported in this browser');
  await expect(page.getByTestId('mic-button')).toHaveCount(0);
});

for (const [locale, paste, copy] of [
  ['fr-FR', 'Colar no terminal', 'Copiar terminal'],
  ['en-US', 'Paste into the terminal', 'Copy terminal'],
  ['zh-CN', '粘贴到终端', '复制终端'],
]) {
  test.describe(`browser language ${locale}`, () => {
    test.use({ locale });
    test('names the buttons by what they do, from the catalog', async ({ page }) => {
      await openTerminal(page, host);
      await expect(page.getByTestId('paste-button')).toHaveAttribute('aria-label', paste);
      await expect(page.getByTestId('copy-button')).toHaveAttribute('aria-label', copy);
    });
  });
}

test('the terminal keeps its last rows above the bar, also once an on-screen keyboard opens', async ({ browser }) => {
  const phone = await browser.newContext({ viewport: { width: 390, height: 844 }, hasTouch: true });
  const page = await phone.newPage();
  // Stands in for the visual viewport, which shrinks when a phone's on-screen keyboard opens.
  await page.addInitScript(() => {
    const viewport = new EventTarget() as EventTarget & { height: number; width: number; offsetTop: number; offsetLeft: number };
    let keyboard = 0;
    Object.defineProperty(viewport, 'height', { get: () => window.innerHeight - keyboard });
    Object.defineProperty(viewport, 'width', { get: () => window.innerWidth });
    Object.assign(viewport, { offsetTop: 0, offsetLeft: 0, scale: 1 });
    Object.defineProperty(window, 'visualViewport', { value: viewport, configurable: true });
    (window as unknown as { openKeyboard: (height: number) => void }).openKeyboard = (height) => {
      keyboard = height;
      viewport.dispatchEvent(new Event('resize'));
    };
  });
  const connection = await openTerminal(page, host);
  sendOutput(connection, Array.from({ length: 120 }, (_, index) => `row ${index}\r\n`).join('') + '$ ');
  const layout = () =>
    page.evaluate(() => {
      const bar = document.getElementById('quorvex-keyboard-bar')!.getBoundingClientRect();
      const cursorRow = document.querySelector('.xterm-rows .xterm-cursor')?.closest('.xterm-rows > div');
      return {
        barBottom: Math.round(window.innerHeight - bar.bottom),
        screenFits: document.querySelector('.xterm-screen')!.getBoundingClientRect().bottom <= bar.top,
        promptFits: (cursorRow?.getBoundingClientRect().bottom ?? Infinity) <= bar.top,
        prompt: cursorRow?.textContent?.trim(),
      };
    });
  await expect.poll(layout).toEqual({ barBottom: 0, screenFits: true, promptFits: true, prompt: '$' });
  await page.evaluate(() => (window as unknown as { openKeyboard: (height: number) => void }).openKeyboard(320));
  await expect.poll(layout).toEqual({ barBottom: 320, screenFits: true, promptFits: true, prompt: '$' });
  await page.screenshot({ path: 'test-results/keyboard-open-390x844.png' });
  await phone.close();
});
