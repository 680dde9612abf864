// Loaded by WebKit into the window's web process (GtkPlatform::start names the folder): once a
// second it reads the process's CPU time and resident size, and when IdleCollection says so it
// asks JavaScriptCore to collect the garbage of every page the process shows. Nothing else runs
// here, and nothing reaches the pages. Measured under Xvfb after a 32 MiB `cat` in the client's
// terminal: the web process at 169-172 MiB PSS two seconds after the stream, where without the
// collection it kept up to ~490 MiB (when the stream ended just before one of JavaScriptCore's
// own collections) for as long as the window sat idle.
#include <JavaScriptCore/JavaScript.h>
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/gtk/web_process/idle_collection.hpp"

namespace {

using quorvex::platform::gtk::IdleCollection;
using quorvex::platform::gtk::ProcessReading;

constexpr unsigned kIntervalSeconds = 1;

struct Watch {
  IdleCollection idle;
  // The pages of this process; each leaves the list when it is finalized.
  std::vector<WebKitWebPage*> pages;
};

std::optional<ProcessReading> read_process() {
  rusage usage{};
  if (getrusage(RUSAGE_SELF, &usage) != 0) return std::nullopt;
  std::ifstream statm("/proc/self/statm");
  std::uint64_t size = 0;
  std::uint64_t resident_pages = 0;
  if (!(statm >> size >> resident_pages)) return std::nullopt;
  const auto seconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
  };
  return ProcessReading{seconds(usage.ru_utime) + seconds(usage.ru_stime),
                        resident_pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE))};
}

// JavaScriptCore's synchronous full collection (and sweep), looked up once: WebKitGTK's library
// exports it, with no public header. Where it is missing, the public JSGarbageCollect, which only
// hastens JavaScriptCore's next full collection: measured here, when JavaScriptCore had run a
// collection of its own as the output ended, that hastened one freed nothing more within 10 s,
// and the web process kept 25-40 MiB more than after a full collection.
using CollectFunction = void (*)(JSContextRef);

CollectFunction full_collection() {
  static const CollectFunction function = [] {
    void* symbol = dlsym(RTLD_DEFAULT, "JSSynchronousGarbageCollectForDebugging");
    return symbol ? reinterpret_cast<CollectFunction>(symbol) : &JSGarbageCollect;
  }();
  return function;
}

void collect(const Watch& watch) {
  const gint64 started = g_get_monotonic_time();
  for (WebKitWebPage* page : watch.pages) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* frame = webkit_web_page_get_main_frame(page);
    JSGlobalContextRef context =
        frame ? webkit_frame_get_javascript_global_context(frame) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (context) full_collection()(context);
  }
  g_debug("web process idle: collected the garbage of %zu page(s) in %.1f ms", watch.pages.size(),
          static_cast<double>(g_get_monotonic_time() - started) / 1000.0);
}

gboolean on_tick(gpointer data) {
  auto* watch = static_cast<Watch*>(data);
  if (std::optional<ProcessReading> reading = read_process()) {
    if (watch->idle.take(*reading, kIntervalSeconds)) collect(*watch);
  }
  return G_SOURCE_CONTINUE;
}

void on_page_gone(gpointer data, GObject* page) {
  auto& pages = static_cast<Watch*>(data)->pages;
  pages.erase(std::remove(pages.begin(), pages.end(), reinterpret_cast<WebKitWebPage*>(page)),
              pages.end());
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer data) {
  static_cast<Watch*>(data)->pages.push_back(page);
  g_object_weak_ref(G_OBJECT(page), on_page_gone, data);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  // Lives as long as the process.
  auto* watch = new Watch();
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), watch);
  g_timeout_add_seconds(kIntervalSeconds, on_tick, watch);
}
