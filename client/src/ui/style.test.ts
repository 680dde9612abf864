import { describe, expect, it } from 'vitest';
import { neonBoxStyle, neonTextStyle } from '../theme/glow';
import { StyleSheet, toCss, withOpacity, type StyleProp } from './style';

describe('toCss', () => {
  it.each<[string, StyleProp, Record<string, string>]>([
    ['numbers are pixels', { width: 36, borderRadius: 6, fontSize: 12 }, { width: '36px', borderRadius: '6px', fontSize: '12px' }],
    ['unitless numbers stay bare', { flex: 1, opacity: 0.92, zIndex: 50, fontWeight: 600 }, { flex: '1', opacity: '0.92', zIndex: '50', fontWeight: '600' }],
    ['line height in pixels', { lineHeight: 12 }, { lineHeight: '12px' }],
    ['text values pass through', { width: '100%', color: '#fff' }, { width: '100%', color: '#fff' }],
    ['horizontal and vertical shorthands', { paddingHorizontal: 16, marginVertical: 8 }, { paddingLeft: '16px', paddingRight: '16px', marginTop: '8px', marginBottom: '8px' }],
    ['a written side beats its shorthand in any order', [{ paddingLeft: 4 }, { paddingHorizontal: 16 }], { paddingLeft: '4px', paddingRight: '16px' }],
    ['later styles win, falsy entries skipped', [{ color: 'red' }, false, null, [{ color: 'blue' }]], { color: 'blue' }],
    ['neon box glow', neonBoxStyle, { boxShadow: '0px 0px 12px rgba(57, 255, 136, 0.5)' }],
    ['neon text glow', neonTextStyle, { textShadow: '0px 0px 8px #39FF88' }],
    ['a caller text shadow beats the glow', [neonTextStyle, { textShadow: '1px 1px 0 red' }], { textShadow: '1px 1px 0 red' }],
    ['a caller shadow colour replaces the glow colour', [neonTextStyle, { textShadowColor: 'red' }], { textShadow: '0px 0px 8px red' }],
    ['transform lists', { transform: [{ translateY: 10 }, { scale: 0.94 }, { rotate: '45deg' }] }, { transform: 'translateY(10px) scale(0.94) rotate(45deg)' }],
    ['custom properties', { '--q-placeholder': '#484f58' }, { '--q-placeholder': '#484f58' }],
  ])('%s', (_name, style, expected) => {
    expect(toCss(style)).toEqual(expected);
  });

  it('converts a static style once', () => {
    const styles = StyleSheet.create({ box: { width: 10 } });
    expect(toCss(styles.box)).toBe(toCss(styles.box));
  });
});

describe('withOpacity', () => {
  it.each([
    ['#39FF88', 0.5, 'rgba(57, 255, 136, 0.5)'],
    ['#fff', 0.3, 'rgba(255, 255, 255, 0.3)'],
    ['#23863680', 0.5, 'rgba(35, 134, 54, 0.251)'],
    ['rgba(0,0,0,0.6)', 0.5, 'rgba(0, 0, 0, 0.3)'],
    ['rgb(1, 2, 3)', 1, 'rgb(1, 2, 3)'],
    ['green', 0.3, 'color-mix(in srgb, green 30%, transparent)'],
  ])('%s at %d', (color, opacity, expected) => {
    expect(withOpacity(color, opacity)).toBe(expected);
  });
});
