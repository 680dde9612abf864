// Whether the WebGL renderer is worth using here. With a software WebGL implementation (no GPU:
// SwiftShader, llvmpipe) the terminal's WebGL renderer writes several times slower than its
// default DOM renderer, so only a hardware renderer counts.

const SOFTWARE_RENDERERS = /swiftshader|llvmpipe|softpipe|software|basic render|microsoft basic|mesa offscreen|lavapipe/i;

/** Whether a WebGL renderer name (from the debug renderer info) is a software implementation. */
export function isSoftwareRenderer(renderer: string): boolean {
  return SOFTWARE_RENDERERS.test(renderer);
}

/**
 * Whether a renderer name is WebKit's privacy stand-in rather than the real device: WebKit names
 * every GPU "Apple GPU", which only means an Apple GPU on an Apple device. Elsewhere (WebKitGTK,
 * often on a software renderer) the name proves nothing.
 */
export function isMaskedRenderer(renderer: string, userAgent: string): boolean {
  return /^apple gpu$/i.test(renderer) && !/Macintosh|iPhone|iPad/.test(userAgent);
}

let cached: boolean | undefined;

/** True when the page gets a WebGL 2 context backed by a hardware renderer. Checked once. */
export function hasHardwareWebgl(): boolean {
  if (cached !== undefined) return cached;
  cached = false;
  try {
    const canvas = document.createElement('canvas');
    const gl = canvas.getContext('webgl2');
    if (!gl) return cached;
    const info = gl.getExtension('WEBGL_debug_renderer_info');
    const renderer = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : String(gl.getParameter(gl.RENDERER));
    const userAgent = typeof navigator === 'undefined' ? '' : navigator.userAgent;
    cached = renderer !== '' && !isSoftwareRenderer(renderer) && !isMaskedRenderer(renderer, userAgent);
    gl.getExtension('WEBGL_lose_context')?.loseContext();
  } catch {
    cached = false;
  }
  return cached;
}
