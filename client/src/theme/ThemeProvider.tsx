// Provides the theme through a context. There is one theme; the context exists so components can
// read it without importing it, and its default value is the theme itself, so useTheme works
// outside a provider too.
import { createContext, type ComponentChildren } from 'preact';
import { useContext } from 'preact/hooks';
import { theme, type Theme } from './tokens';

const ThemeContext = createContext<Theme>(theme);

export function ThemeProvider(props: { children?: ComponentChildren }) {
  return <ThemeContext.Provider value={theme}>{props.children}</ThemeContext.Provider>;
}

export function useTheme(): Theme {
  return useContext(ThemeContext);
}
