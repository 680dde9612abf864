// Small adjustments to the WebKitGTK version and machine at hand, made before the web context
// exists.
#pragma once

namespace quorvex::platform::gtk {

// Without a DRM render node (no GPU: virtual machines, Xvfb) WebKitGTK's DMA-BUF renderer
// spends seconds before its first paint; the shared-memory path paints at once. Leaves an
// explicit WEBKIT_DISABLE_DMABUF_RENDERER setting alone.
void choose_renderer();

}  // namespace quorvex::platform::gtk
