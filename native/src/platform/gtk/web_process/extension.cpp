// Loaded by WebKit into the window's web process (GtkPlatform::start names the folder): once a
// second it reads the process's CPU time and resident size, and when IdleCollection says so it
// asks JavaScriptCore to collect the garbage of every page the process shows. Nothing else runs
// here, and nothing reaches the pages. Measured under Xvfb after a 32 MiB `cat` in the client's
// terminal: the web process at 172-209 MiB PSS a few seconds after the stream, where without the
// collection it kept up to ~490 MiB (when the stream ended just before one of JavaScriptCore's
// own collections) for as long as the window sat idle.
#include <JavaScriptCore/JavaScript.h>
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

// JSGarbageCollect hastens a full collection, which JavaScriptCore then runs on its own timer
// (measured here: within a second), on this, the main thread.
void collect(const Watch& watch) {
  for (WebKitWebPage* page : watch.pages) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* frame = webkit_web_page_get_main_frame(page);
    JSGlobalContextRef context = frame ? webkit_frame_get_javascript_global_context(frame) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (context) JSGarbageCollect(context);
  }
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
