// TextInput: a one-line or multi-line text field; secureTextEntry hides what is typed.
import type { Ref } from 'preact';
import { ariaAttributes, type AccessibilityProps } from './accessibility';
import { toCss, type StyleProp } from './style';
import { ensureToolkitStyles } from './toolkitCss';

export interface TextInputProps extends AccessibilityProps {
  value?: string;
  defaultValue?: string;
  onChangeText?: (text: string) => void;
  /** Enter in a one-line field. */
  onSubmitEditing?: () => void;
  onFocus?: () => void;
  onBlur?: () => void;
  placeholder?: string;
  placeholderTextColor?: string;
  /** Hide the characters (passwords, API keys); also keeps password managers and spell checkers out. */
  secureTextEntry?: boolean;
  multiline?: boolean;
  /** Visible lines of a multi-line field. */
  numberOfLines?: number;
  /** Default true. */
  editable?: boolean;
  maxLength?: number;
  autoCapitalize?: 'none' | 'sentences' | 'words' | 'characters';
  autoCorrect?: boolean;
  spellCheck?: boolean;
  autoComplete?: string;
  autoFocus?: boolean;
  keyboardType?: 'default' | 'url' | 'email-address' | 'numeric';
  style?: StyleProp;
  ref?: Ref<HTMLInputElement | HTMLTextAreaElement>;
}

const INPUT_MODES: Record<NonNullable<TextInputProps['keyboardType']>, string> = {
  default: 'text',
  url: 'url',
  'email-address': 'email',
  numeric: 'numeric',
};

export function TextInput(props: TextInputProps) {
  ensureToolkitStyles();
  const secure = props.secureTextEntry === true;
  const css = toCss(props.style);
  const style = props.placeholderTextColor ? { ...css, '--q-placeholder': props.placeholderTextColor } : css;
  // Built as a plain record: several of these are attributes the JSX types spell differently.
  const common: Record<string, unknown> = {
    class: 'q-input',
    style,
    value: props.value,
    defaultValue: props.defaultValue,
    placeholder: props.placeholder,
    readOnly: props.editable === false,
    maxLength: props.maxLength,
    autoFocus: props.autoFocus,
    autocapitalize: secure ? 'off' : (props.autoCapitalize === 'none' ? 'off' : props.autoCapitalize),
    autocorrect: secure || props.autoCorrect === false ? 'off' : undefined,
    spellcheck: secure ? false : props.spellCheck ?? props.autoCorrect,
    autocomplete: props.autoComplete ?? (secure ? 'off' : undefined),
    inputMode: INPUT_MODES[props.keyboardType ?? 'default'],
    'data-lpignore': secure ? 'true' : undefined,
    onInput: (event: Event) => props.onChangeText?.((event.currentTarget as HTMLInputElement).value),
    onFocus: () => props.onFocus?.(),
    onBlur: () => props.onBlur?.(),
    ...ariaAttributes(props),
  };
  if (props.multiline) {
    return <textarea {...common} ref={props.ref as Ref<HTMLTextAreaElement>} rows={props.numberOfLines ?? 2} />;
  }
  return (
    <input
      {...common}
      ref={props.ref as Ref<HTMLInputElement>}
      type={(secure ? 'password' : props.keyboardType === 'email-address' ? 'email' : 'text') as 'text'}
      onKeyDown={(event) => {
        if (event.key === 'Enter' && !event.isComposing) props.onSubmitEditing?.();
      }}
    />
  );
}
