// Small adjustments to the WebKitGTK version and machine at hand, made before the web context
// and the web views exist.
#pragma once

#include <webkit2/webkit2.h>

namespace quorvex::platform::gtk {

// Without a DRM render node (no GPU: virtual machines, Xvfb) WebKitGTK's DMA-BUF renderer
// spends seconds before its first paint; the shared-memory path paints at once. Leaves an
// explicit WEBKIT_DISABLE_DMABUF_RENDERER setting alone.
void choose_renderer();

// Without a DRM render node, GL in the web process is Mesa's software rasteriser: compositing
// through it costs the web process its GL libraries and contexts, and the page's WebGL could
// only be software, which the terminal refuses anyway (it draws with the DOM instead). Such a
// view composites on the CPU and offers no WebGL; with a GPU the settings stay as they are.
// Measured under Xvfb with the client's terminal up: ~15 MiB less PSS (web process 131 against
// 146 MiB), with start-up and output throughput unchanged.
void choose_view_renderer(WebKitSettings* settings);

}  // namespace quorvex::platform::gtk
