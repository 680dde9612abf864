import { describe, expect, it } from 'vitest';
import { answerLinkRequest, askBeforeOpening, currentLinkRequest, hidesTarget, rangeText } from './linkTargets';

describe('hidesTarget', () => {
  it.each([
    ['https://docs.python.org/3/', 'https://docs.python.org/3/', false],
    ['docs.python.org/3/', 'https://docs.python.org/3/', false],
    ['https://DOCS.python.org/3/', 'https://docs.python.org/3/', false],
    ['https://docs.python.org/3/', 'https://evil.example/3/', true],
    ['https://docs.python.org/3/', 'https://docs.python.org.evil.example/3/', true],
    ['docs', 'https://docs.python.org/', true],
    ['click here', 'https://example.com/', true],
    ['javascript:alert(1)', 'https://example.com/', true],
    ['', 'https://example.com/', true],
    ['https://example.com/', 'not a url', true],
  ])('%s shown for %s: %s', (shown, target, hidden) => {
    expect(hidesTarget(shown, target)).toBe(hidden);
  });
});

describe('rangeText', () => {
  it('reads a range that wraps over two rows', () => {
    const rows = ['see https://docs.py', 'thon.org/3/ now'];
    expect(rangeText({ start: { x: 5, y: 1 }, end: { x: 11, y: 2 } }, (row) => rows[row])).toBe('https://docs.python.org/3/');
  });
});

describe('askBeforeOpening', () => {
  it('opens only on a yes, once', () => {
    const opened: string[] = [];
    askBeforeOpening({ shown: 'a', target: 'https://b.example/' }, (target) => opened.push(target));
    expect(currentLinkRequest()?.target).toBe('https://b.example/');
    answerLinkRequest(false);
    answerLinkRequest(true);
    expect(opened).toEqual([]);
    askBeforeOpening({ shown: 'a', target: 'https://b.example/' }, (target) => opened.push(target));
    answerLinkRequest(true);
    expect(opened).toEqual(['https://b.example/']);
    expect(currentLinkRequest()).toBeNull();
  });
});
