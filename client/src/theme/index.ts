// The theme and the presentation components drawn with it.
export { theme, tokens, VIGNETTE_FRAMES, type Theme } from './tokens';
export { ThemeProvider, useTheme } from './ThemeProvider';
export { Atmosphere } from './Atmosphere';
export { BrandGlyph, SvgIcon, type BrandGlyphProps, type SvgIconProps } from './SvgIcon';
export { GlowText } from './GlowText';
export { neonTextStyle, neonBoxStyle } from './glow';
export { colorizeSvg, atmosphereLayout } from './markup';
export { coverAtmosphereFrom } from './atmosphereCover';
