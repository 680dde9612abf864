// Class rules of the toolkit's components: what per-element styles cannot express (resets of
// native controls, pressed and focus states, key frames, hidden scroll bars, placeholders).
// Added once per page through injectStyleSheet, so the page's style nonce covers it.
import { injectStyleSheet } from './styleElements';

export const TOOLKIT_STYLE_ID = 'quorvex-ui-toolkit';

export const TOOLKIT_CSS = `
.q-view{display:flex;flex-direction:column;position:relative;box-sizing:border-box;min-width:0;min-height:0;flex-shrink:0;margin:0;padding:0;border:0 solid transparent}
.q-text{display:block;box-sizing:border-box;margin:0;padding:0;border:0 solid transparent;white-space:pre-wrap;overflow-wrap:break-word;font:inherit;color:inherit}
.q-text .q-text{display:inline}
.q-text.q-lines-1{white-space:nowrap;overflow:hidden;text-overflow:ellipsis}
.q-text.q-lines-n{display:-webkit-box;-webkit-box-orient:vertical;overflow:hidden}
.q-pressable{display:flex;flex-direction:column;position:relative;box-sizing:border-box;min-width:0;flex-shrink:0;margin:0;padding:0;border:0 solid transparent;background:transparent;color:inherit;font:inherit;text-align:inherit;cursor:pointer;user-select:none;-webkit-user-select:none;-webkit-tap-highlight-color:transparent;touch-action:manipulation;outline:none}
.q-pressable:focus-visible{outline:2px solid #39FF88;outline-offset:2px}
.q-pressable:disabled,.q-pressable[aria-disabled="true"]{cursor:default}
.q-scroll{display:flex;position:relative;box-sizing:border-box;min-width:0;min-height:0;flex-shrink:1;overflow:auto;-webkit-overflow-scrolling:touch;overscroll-behavior:contain}
.q-scroll-v{flex-direction:column;overflow-x:hidden}
.q-scroll-h{flex-direction:row;overflow-y:hidden}
.q-scroll-content{display:flex;box-sizing:border-box;flex-shrink:0}
.q-scroll-v>.q-scroll-content{flex-direction:column}
.q-scroll-h>.q-scroll-content{flex-direction:row}
.q-no-scrollbar{scrollbar-width:none}
.q-no-scrollbar::-webkit-scrollbar{display:none}
.q-modal{position:fixed;inset:0;z-index:1000;display:flex;flex-direction:column;align-items:center;justify-content:center;box-sizing:border-box;outline:none}
.q-modal-backdrop{position:absolute;inset:0}
.q-modal-content{position:relative;display:flex;flex-direction:column;align-items:center;justify-content:center;max-width:100%;max-height:100%;min-height:0;box-sizing:border-box}
.q-fade{animation:q-fade-in 180ms ease-out}
.q-slide>.q-modal-backdrop{animation:q-fade-in 220ms ease-out}
.q-slide>.q-modal-content{animation:q-slide-in 220ms ease-out}
@keyframes q-fade-in{from{opacity:0}to{opacity:1}}
@keyframes q-slide-in{from{transform:translateY(40px);opacity:0}to{transform:none;opacity:1}}
.q-spinner{box-sizing:border-box;border-style:solid;border-radius:50%;border-right-color:transparent!important;animation:q-spin 800ms linear infinite;flex-shrink:0}
@keyframes q-spin{to{transform:rotate(360deg)}}
.q-input{box-sizing:border-box;margin:0;min-width:0;border:0 solid transparent;background:transparent;color:inherit;font:inherit;outline:none;padding:0;resize:none}
.q-input:focus-visible{outline:2px solid #39FF88;outline-offset:2px}
.q-input::placeholder{color:var(--q-placeholder,#484f58);opacity:1}
.q-safe{padding-top:env(safe-area-inset-top);padding-right:env(safe-area-inset-right);padding-bottom:env(safe-area-inset-bottom);padding-left:env(safe-area-inset-left)}
@media (prefers-reduced-motion:reduce){.q-fade,.q-slide>.q-modal-backdrop,.q-slide>.q-modal-content{animation:none}.q-spinner{animation-duration:2400ms}}
`;

/** Adds the toolkit's class rules to the page once; a no-op outside a browser. */
export function ensureToolkitStyles(): void {
  if (typeof document === 'undefined') return;
  injectStyleSheet(TOOLKIT_STYLE_ID, TOOLKIT_CSS);
}
