import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { APP_VERSION, LOCALES, getLocale, loadLocale, localeForLanguage, setLocale, t, translations } from './catalog';

const placeholders = (text: string) => (text.match(/\{\{\w+\}\}/g) ?? []).sort();

describe('catalog tables', () => {
  beforeAll(async () => {
    await Promise.all(LOCALES.map((locale) => loadLocale(locale)));
  });

  it('holds the same keys in every locale, none empty, with the Portuguese placeholders', () => {
    const keys = Object.keys(translations.pt);
    expect(keys.length).toBe(246);
    for (const locale of LOCALES) {
      expect(Object.keys(translations[locale]!)).toEqual(keys);
      for (const key of keys) {
        const text = translations[locale]![key];
        expect(text, `${locale} ${key}`).not.toBe('');
        expect(placeholders(text), `${locale} ${key}`).toEqual(placeholders(translations.pt[key]));
      }
    }
  });

  it('reads the life screen in the language of the page', () => {
    const lifeKeys = Object.keys(translations.pt).filter((key) => key === 'life_title' || key.startsWith('life.'));
    expect(lifeKeys.length).toBe(27);
    for (const key of lifeKeys) {
      expect(translations.en![key]).not.toBe(translations.pt[key]);
      expect(translations.zh![key]).not.toBe(translations.pt[key]);
    }
  });

  it('keeps the client version apart from the old catalog version', () => {
    expect(APP_VERSION).toBe('0.9.4');
    expect(translations.en!['app.version']).toBe('v0.7.0');
  });
});

describe('locale choice', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.resetModules();
  });

  it.each([
    ['fr-FR', 'pt', 'Voltar'],
    ['en-US', 'en', 'Back'],
    ['zh-CN', 'zh', '返回'],
    ['pt-PT', 'pt', 'Voltar'],
    ['', 'pt', 'Voltar'],
    [undefined, 'pt', 'Voltar'],
  ])('browser language %j selects %s at start-up', async (language, locale, back) => {
    vi.stubGlobal('navigator', { language });
    vi.resetModules();
    const fresh = await import('./catalog');
    expect(fresh.getLocale()).toBe(locale);
    // Until its table has arrived a locale reads Portuguese; the entry point waits for it.
    expect(fresh.t('back')).toBe('Voltar');
    await fresh.loadLocale();
    expect(fresh.t('back')).toBe(back);
  });

  it('maps language tags by their first two letters', () => {
    expect(localeForLanguage('zh-TW')).toBe('zh');
    expect(localeForLanguage('EN-gb')).toBe('en');
    expect(localeForLanguage('es')).toBe('pt');
    expect(localeForLanguage(null)).toBe('pt');
  });
});

describe('t', () => {
  beforeAll(async () => {
    await Promise.all(LOCALES.map((locale) => loadLocale(locale)));
  });
  afterEach(() => setLocale('pt'));

  it('returns a missing key itself, in every locale', () => {
    for (const locale of [...LOCALES, 'fr']) {
      setLocale(locale);
      expect(t('no.such.key')).toBe('no.such.key');
    }
  });

  it('falls back to Portuguese for a locale without a table', () => {
    setLocale('fr');
    expect(getLocale()).toBe('fr');
    expect(t('alert_approve')).toBe('Aprovar');
  });

  it('fills placeholders: first occurrence only, values literal, unknown ones left as written', () => {
    setLocale('en');
    expect(t('connect_error', { reason: 'refused' })).toBe('Connection error: refused');
    expect(t('connect_error', { reason: '$& $1' })).toBe('Connection error: $& $1');
    expect(t('connect_error')).toBe('Connection error: {{reason}}');
    expect(t('connect_error', { other: 'x' })).toBe('Connection error: {{reason}}');
    expect(t('cockpit_panel_label', { n: 3 })).toBe('Terminal 3');
    setLocale('zh');
    expect(t('voice_error', { error: 'no-speech' })).toBe('语音错误：no-speech');
  });

  it('does not treat object properties as keys', () => {
    expect(t('constructor')).toBe('constructor');
    expect(t('__proto__')).toBe('__proto__');
  });
});
