// Style objects in the shape every screen writes them: camel-cased CSS properties with plain
// numbers meaning pixels, plus a few shorthands (paddingHorizontal, shadowColor/Offset/Opacity/
// Radius, textShadow*, transform lists). `toCss` turns them into the CSS declarations that the
// components set through the CSS object model, which a content security policy never blocks
// (unlike style attributes written into markup). DOM-free.

type CssProperties = {
  [K in keyof CSSStyleDeclaration as CSSStyleDeclaration[K] extends string
    ? K extends `webkit${string}` | `Webkit${string}`
      ? never
      : K
    : never]?: string | number;
};

export interface ShadowOffset {
  width: number;
  height: number;
}

export type TransformStep =
  | { translateX: number | string }
  | { translateY: number | string }
  | { scale: number }
  | { scaleX: number }
  | { scaleY: number }
  | { rotate: string };

export interface Style extends Omit<CssProperties, 'transform'> {
  paddingHorizontal?: number | string;
  paddingVertical?: number | string;
  marginHorizontal?: number | string;
  marginVertical?: number | string;
  /** Drop shadow: colour, offset, opacity (0..1, multiplies the colour's alpha) and blur radius. */
  shadowColor?: string;
  shadowOffset?: ShadowOffset;
  shadowOpacity?: number;
  shadowRadius?: number;
  textShadowColor?: string;
  textShadowOffset?: ShadowOffset;
  textShadowRadius?: number;
  transform?: string | TransformStep[];
  /** Custom properties (for example the placeholder colour of text inputs). */
  [customProperty: `--${string}`]: string | number | undefined;
}

/** A style, a list of styles (later entries win), or nothing. */
export type StyleProp = Style | null | undefined | false | readonly StyleProp[];

/** CSS declarations ready for an element's style object: every value is a string. */
export type CssDeclarations = Record<string, string>;

// Properties whose plain numbers carry no unit.
const UNITLESS = new Set([
  'opacity',
  'flex',
  'flexGrow',
  'flexShrink',
  'zIndex',
  'fontWeight',
  'order',
  'aspectRatio',
  'zoom',
  'fillOpacity',
  'strokeOpacity',
  'strokeWidth',
  'scale',
  'columnCount',
  'orphans',
  'widows',
  'lineClamp',
]);

function cssValue(property: string, value: string | number): string {
  if (typeof value === 'string') return value;
  return UNITLESS.has(property) || property.startsWith('--') ? String(value) : `${value}px`;
}

function length(value: number | string): string {
  return typeof value === 'number' ? `${value}px` : value;
}

/**
 * A colour with its alpha multiplied by `opacity`. Understands #rgb, #rrggbb, #rrggbbaa and
 * rgb()/rgba(); any other colour is mixed with transparent by the browser.
 */
export function withOpacity(color: string, opacity: number): string {
  if (opacity >= 1) return color;
  const hex = /^#([0-9a-f]{3}|[0-9a-f]{6}|[0-9a-f]{8})$/i.exec(color);
  if (hex) {
    let digits = hex[1];
    if (digits.length === 3) digits = [...digits].map((d) => d + d).join('');
    const r = parseInt(digits.slice(0, 2), 16);
    const g = parseInt(digits.slice(2, 4), 16);
    const b = parseInt(digits.slice(4, 6), 16);
    const a = digits.length === 8 ? parseInt(digits.slice(6, 8), 16) / 255 : 1;
    return `rgba(${r}, ${g}, ${b}, ${round(a * opacity)})`;
  }
  const rgb = /^rgba?\(\s*([\d.]+)\s*,\s*([\d.]+)\s*,\s*([\d.]+)\s*(?:,\s*([\d.]+)\s*)?\)$/i.exec(color);
  if (rgb) {
    const a = rgb[4] === undefined ? 1 : Number(rgb[4]);
    return `rgba(${rgb[1]}, ${rgb[2]}, ${rgb[3]}, ${round(a * opacity)})`;
  }
  return `color-mix(in srgb, ${color} ${round(opacity * 100)}%, transparent)`;
}

function round(value: number): number {
  return Math.round(value * 1000) / 1000;
}

function transformText(steps: TransformStep[]): string {
  return steps
    .map((step) => {
      const [name, value] = Object.entries(step)[0] as [string, number | string];
      if (name.startsWith('translate')) return `${name}(${length(value)})`;
      return `${name}(${value})`;
    })
    .join(' ');
}

/** Merges a style prop into one style object; later entries win. */
export function flattenStyle(style: StyleProp): Style {
  if (!style) return {};
  if (!Array.isArray(style)) return style as Style;
  const merged: Style = {};
  for (const entry of style as readonly StyleProp[]) Object.assign(merged, flattenStyle(entry));
  return merged;
}

const SIDES = [
  'paddingLeft',
  'paddingRight',
  'paddingTop',
  'paddingBottom',
  'marginLeft',
  'marginRight',
  'marginTop',
  'marginBottom',
] as const;

// Static style objects (those of StyleSheet.create) are converted once.
const converted = new WeakMap<object, CssDeclarations>();

/** Converts a style prop into CSS declarations (camel-cased names, string values). */
export function toCss(style: StyleProp): CssDeclarations {
  if (!style) return {};
  const single = !Array.isArray(style);
  if (single) {
    const cached = converted.get(style as object);
    if (cached) return cached;
  }
  const flat = flattenStyle(style);
  const css: CssDeclarations = {};
  for (const [property, value] of Object.entries(flat)) {
    if (value === undefined || value === null || value === false) continue;
    switch (property) {
      case 'paddingHorizontal':
        css.paddingLeft = css.paddingRight = length(value as number | string);
        break;
      case 'paddingVertical':
        css.paddingTop = css.paddingBottom = length(value as number | string);
        break;
      case 'marginHorizontal':
        css.marginLeft = css.marginRight = length(value as number | string);
        break;
      case 'marginVertical':
        css.marginTop = css.marginBottom = length(value as number | string);
        break;
      case 'shadowColor':
      case 'shadowOffset':
      case 'shadowOpacity':
      case 'shadowRadius':
      case 'textShadowColor':
      case 'textShadowOffset':
      case 'textShadowRadius':
        break; // assembled below
      case 'transform':
        css.transform = typeof value === 'string' ? value : transformText(value as TransformStep[]);
        break;
      default:
        css[property] = cssValue(property, value as string | number);
    }
  }
  // A side written out (paddingLeft) wins over its shorthand (paddingHorizontal) in any order.
  for (const side of SIDES) {
    const value = flat[side];
    if (value !== undefined) css[side] = cssValue(side, value);
  }
  if (flat.shadowColor !== undefined && flat.boxShadow === undefined) {
    const offset = flat.shadowOffset ?? { width: 0, height: 0 };
    const color = withOpacity(flat.shadowColor, flat.shadowOpacity ?? 1);
    css.boxShadow = `${offset.width}px ${offset.height}px ${flat.shadowRadius ?? 0}px ${color}`;
  }
  if (flat.textShadowColor !== undefined && flat.textShadow === undefined) {
    const offset = flat.textShadowOffset ?? { width: 0, height: 0 };
    css.textShadow = `${offset.width}px ${offset.height}px ${flat.textShadowRadius ?? 0}px ${flat.textShadowColor}`;
  }
  if (single) converted.set(style as object, css);
  return css;
}

/** Style sheets: named static styles, built once per module from the theme tokens. */
export const StyleSheet = {
  create<T extends Record<string, Style>>(styles: T): T {
    for (const value of Object.values(styles)) Object.freeze(value);
    return styles;
  },
  flatten: flattenStyle,
  absoluteFill: Object.freeze({ position: 'absolute', top: 0, left: 0, right: 0, bottom: 0 }) as Style,
  hairlineWidth: 1,
};
