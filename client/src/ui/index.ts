// The UI toolkit every screen draws with. Components take style objects (numbers are pixels; see
// style.ts), accessibility inputs that become ARIA attributes, and apply their class rules through
// a nonce-carrying style sheet so the desktop window's content security policy keeps them.
export { View, Text, SafeAreaView, type ViewProps, type TextProps } from './View';
export { Pressable, type PressableProps, type PressState } from './Pressable';
export { ScrollView, type ScrollViewProps } from './ScrollView';
export { Modal, type ModalProps } from './Modal';
export { Spinner, type SpinnerProps } from './Spinner';
export { TextInput, type TextInputProps } from './TextInput';
export { useWindowDimensions, type WindowDimensions } from './dimensions';
export { StyleSheet, toCss, withOpacity, type Style, type StyleProp } from './style';
export { injectStyleSheet, removeStyleSheet, pageStyleNonce } from './styleElements';
export type { AccessibilityProps, AccessibilityRole, AccessibilityState } from './accessibility';
