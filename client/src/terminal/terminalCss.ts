// The base style sheet the terminal component needs to lay itself out (the component ships it as a
// separate CSS file; we add it as one style element per page so it carries the page's nonce).
import { theme } from '../theme/tokens';
import { CURSOR_OFF_ATTRIBUTE } from './cursorBlink';

export const TERMINAL_BASE_STYLE_ID = 'quorvex-terminal-base';

export const TERMINAL_BASE_CSS = `
.xterm{cursor:text;position:relative;user-select:none;-ms-user-select:none;-webkit-user-select:none}
.xterm.focus,.xterm:focus{outline:none}
.xterm .xterm-helpers{position:absolute;top:0;z-index:5}
.xterm .xterm-helper-textarea{padding:0;border:0;margin:0;position:absolute;opacity:0;left:-9999em;top:0;width:0;height:0;z-index:-5;white-space:nowrap;overflow:hidden;resize:none}
.xterm .composition-view{background:#000;color:#FFF;display:none;position:absolute;white-space:nowrap;z-index:1}
.xterm .composition-view.active{display:block}
.xterm .xterm-viewport{background-color:#000;overflow-y:scroll;overscroll-behavior:contain;cursor:default;position:absolute;right:0;left:0;top:0;bottom:0}
.xterm .xterm-screen{position:relative}
.xterm .xterm-screen canvas{position:absolute;left:0;top:0}
.xterm .xterm-scroll-area{visibility:hidden}
.xterm-char-measure-element{display:inline-block;visibility:hidden;position:absolute;top:0;left:-9999em;line-height:normal}
.xterm.enable-mouse-events{cursor:default}
.xterm.xterm-cursor-pointer,.xterm .xterm-cursor-pointer{cursor:pointer}
.xterm.column-select.focus{cursor:crosshair}
.xterm .xterm-accessibility:not(.debug),.xterm .xterm-message{position:absolute;left:0;top:0;bottom:0;right:0;z-index:10;color:transparent;pointer-events:none}
.xterm .xterm-accessibility-tree:not(.debug) *::selection{color:transparent}
.xterm .xterm-accessibility-tree{font-family:monospace;user-select:text;white-space:pre}
.xterm .xterm-accessibility-tree>div{transform-origin:left;width:fit-content}
.xterm .live-region{position:absolute;left:-9999px;width:1px;height:1px;overflow:hidden}
.xterm-dim{opacity:1!important}
.xterm-underline-1{text-decoration:underline}
.xterm-underline-2{text-decoration:double underline}
.xterm-underline-3{text-decoration:wavy underline}
.xterm-underline-4{text-decoration:dotted underline}
.xterm-underline-5{text-decoration:dashed underline}
.xterm-overline{text-decoration:overline}
.xterm-overline.xterm-underline-1{text-decoration:overline underline}
.xterm-overline.xterm-underline-2{text-decoration:overline double underline}
.xterm-overline.xterm-underline-3{text-decoration:overline wavy underline}
.xterm-overline.xterm-underline-4{text-decoration:overline dotted underline}
.xterm-overline.xterm-underline-5{text-decoration:overline dashed underline}
.xterm-strikethrough{text-decoration:line-through}
.xterm-screen .xterm-decoration-container .xterm-decoration{z-index:6;position:absolute}
.xterm-screen .xterm-decoration-container .xterm-decoration.xterm-decoration-top-layer{z-index:7}
.xterm-decoration-overview-ruler{z-index:8;position:absolute;top:0;right:0;pointer-events:none}
.xterm-decoration-top{z-index:2;position:relative}
.xterm .xterm-scrollable-element>.scrollbar{cursor:default}
.xterm .xterm-scrollable-element>.scrollbar>.scra{cursor:pointer;font-size:11px!important}
.xterm .xterm-scrollable-element>.visible{opacity:1;background:rgba(0,0,0,0);transition:opacity 100ms linear;z-index:11}
.xterm .xterm-scrollable-element>.invisible{opacity:0;pointer-events:none}
.xterm .xterm-scrollable-element>.invisible.fade{transition:opacity 800ms linear}
.xterm .xterm-scrollable-element>.shadow{position:absolute;display:none}
.xterm .xterm-rows .xterm-cursor.xterm-cursor-blink{animation:none!important}
[${CURSOR_OFF_ATTRIBUTE}] .xterm .xterm-rows.xterm-focus .xterm-cursor.xterm-cursor-blink.xterm-cursor-block{background-color:inherit!important;color:${theme.legacy.textBright}!important}
[${CURSOR_OFF_ATTRIBUTE}] .xterm .xterm-rows.xterm-focus .xterm-cursor.xterm-cursor-blink.xterm-cursor-bar{box-shadow:none!important}
[${CURSOR_OFF_ATTRIBUTE}] .xterm .xterm-rows.xterm-focus .xterm-cursor.xterm-cursor-blink.xterm-cursor-underline{border-bottom-style:hidden!important}
`;
