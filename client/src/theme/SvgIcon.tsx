// SvgIcon and BrandGlyph put their vector markup straight into their box (no component tree per
// path) and redo it only when the markup changes.
import { useLayoutEffect, useRef } from 'preact/hooks';
import { memo } from '../ui/kit';
import { View } from '../ui/View';
import type { AccessibilityProps } from '../ui/accessibility';
import type { StyleProp } from '../ui/style';
import { brandGlyphSvg, colorizeSvg } from './markup';

function useInnerMarkup(markup: string) {
  const box = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => {
    if (box.current && box.current.innerHTML !== markup) box.current.innerHTML = markup;
  }, [markup]);
  return box;
}

export interface SvgIconProps extends AccessibilityProps {
  /** Markup of the icon (an <svg> element); "currentColor" in it takes `color`. */
  svgInner: string;
  color: string;
  /** Width and height of the box; default 16. */
  size?: number;
  style?: StyleProp;
}

function SvgIconInner(props: SvgIconProps) {
  const size = props.size ?? 16;
  const box = useInnerMarkup(colorizeSvg(props.svgInner, props.color));
  return (
    <View
      {...props}
      ref={box}
      accessibilityElementsHidden={props.accessibilityLabel === undefined}
      accessibilityRole={props.accessibilityLabel === undefined ? undefined : 'image'}
      style={[{ width: size, height: size, alignItems: 'center', justifyContent: 'center' }, props.style]}
    />
  );
}

export const SvgIcon = memo(SvgIconInner);

export interface BrandGlyphProps extends AccessibilityProps {
  /** Width and height; default 32. */
  size?: number;
  style?: StyleProp;
}

function BrandGlyphInner(props: BrandGlyphProps) {
  const size = props.size ?? 32;
  const box = useInnerMarkup(brandGlyphSvg(size));
  return <View {...props} ref={box} style={[{ width: size, height: size }, props.style]} />;
}

export const BrandGlyph = memo(BrandGlyphInner);
