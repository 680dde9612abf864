// Small adjustments to the WebKitGTK version and machine at hand, made before the web context
// and the web views exist.
#pragma once

#include <webkit2/webkit2.h>

namespace quorvex::platform::gtk {

// Without a DRM render node (no GPU: virtual machines, Xvfb) WebKitGTK's DMA-BUF renderer
// spends seconds before its first paint; the shared-memory path paints at once. Leaves an
// explicit WEBKIT_DISABLE_DMABUF_RENDERER setting alone.
void choose_renderer();

// Without a DRM render node nothing in this process draws with GL (the views composite on the
// CPU, see choose_view_renderer), yet GDK probes GLX when it opens the display and WebKit opens
// an EGL display before it starts a web process: each loads Mesa's software driver and LLVM,
// ~25 MiB of this process's memory for nothing. Opens GTK (gtk_init_check) so that this process
// loads no GL driver; the web process, started later with the environment as it was, still
// gets its EGL display. With a GPU it is gtk_init_check alone. Measured under Xvfb with the
// client's terminal up: this process 49 against 73 MiB PSS, all processes 222 against 238 MiB
// (the web process now counts alone the GL pages it shared with this one); start-up and output
// throughput unchanged.
bool init_gtk_without_gl();

// Without a DRM render node, GL in the web process is Mesa's software rasteriser: compositing
// through it costs the web process its GL libraries and contexts, and the page's WebGL could
// only be software, which the terminal refuses anyway (it draws with the DOM instead). Such a
// view composites on the CPU and offers no WebGL; with a GPU the settings stay as they are.
// Measured under Xvfb with the client's terminal up: ~15 MiB less PSS (web process 131 against
// 146 MiB), with start-up and output throughput unchanged.
void choose_view_renderer(WebKitSettings* settings);

}  // namespace quorvex::platform::gtk
