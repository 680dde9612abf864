// The client's one dark theme. Every screen's style sheet reads these tokens directly; nothing
// switches them at run time. DOM-free so that Node tests and plain modules can import it.

const colors = {
  bg: '#0A0A0A',
  bg2: '#0D110D',
  neon: '#39FF88',
  neonDim: '#1d7a44',
  magenta: '#FF2D78',
  cyan: '#35F2FF',
  amber: '#FFB000',
  text: '#C9D6CD',
  textDim: '#5A6B60',
  line: 'rgba(57, 255, 136, 0.16)',
} as const;

const fonts = {
  mono: "'JetBrains Mono', ui-monospace, monospace",
} as const;

const fontWeights = {
  light: '300',
  regular: '400',
  semiBold: '600',
  extraBold: '800',
} as const;

const radii = { sm: 8, md: 12 } as const;

/** Density-independent pixels. */
const spacing = { xs: 4, sm: 8, md: 16, lg: 24, xl: 32 } as const;

const effects = {
  scanlineColor: 'rgba(0, 0, 0, 0.18)',
  /** Distance between scanlines, in pixels. */
  scanlinePeriod: 4,
  vignetteColor: 'rgba(0, 0, 0, 0.55)',
  /** Distance between grid lines, in pixels. */
  gridSize: 56,
  gridColor: 'rgba(57, 255, 136, 0.16)',
  glowColor: '#39FF88',
} as const;

/** The older neutral palette most screens still draw their surfaces, borders and text with. */
const legacy = {
  bgCanvas: '#0d1117',
  surface: '#161b22',
  surfaceRaised: '#21262d',
  surfaceBrand: '#11151B',
  surfaceBrandAlt: '#151B24',
  surfaceDark: '#141414',
  blueSurface: '#1a2332',
  border: '#30363d',
  borderBrand: '#232B3A',
  borderDark: '#1C1C1C',
  blue: '#58a6ff',
  blueBtn: '#1f6feb',
  red: '#f85149',
  redBtn: '#da3633',
  redSurface: '#3d1010',
  redBorder: '#8b2929',
  redSoft: '#ff6b6b',
  redLife: '#FF4444',
  green: '#238636',
  greenBright: '#3fb950',
  orange: '#d29922',
  orangeLife: '#FF9944',
  coral: '#f78166',
  purple: '#8A2EFF',
  gold: '#FFD700',
  muted: '#8b949e',
  mutedBrand: '#8B96A8',
  textBright: '#E6EDF3',
  textWhite: '#f0f6fc',
  textSecondary: '#C9D1D9',
  white: '#FFFFFF',
  black: '#000000',
  placeholder: '#484f58',
  gray: '#888888',
  grayDark: '#666666',
  grayLight: '#AAAAAA',
  overlay: 'rgba(0,0,0,0.6)',
  overlayStrong: 'rgba(0,0,0,0.7)',
  overlayDebug: 'rgba(0,0,0,0.85)',
} as const;

export const theme = Object.freeze({ colors, fonts, fontWeights, radii, spacing, effects, legacy });

/** The same object as `theme`. */
export const tokens = theme;

export type Theme = typeof theme;

/** Vignette frames of the atmosphere, outermost first: inset from the edges and border alpha. */
export const VIGNETTE_FRAMES: ReadonlyArray<{ inset: number; alpha: number }> = [
  { inset: 0, alpha: 0.2 },
  { inset: 28, alpha: 0.14 },
  { inset: 56, alpha: 0.1 },
  { inset: 84, alpha: 0.07 },
  { inset: 112, alpha: 0.04 },
];
