// The narrow interface between the shell framework and one windowing backend (one folder under
// platform/, chosen by platform/backend.hpp). The framework decides what happens; the backend only does what it is told and reports
// what the user and the pages do. Every method is called on the main thread except post().
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shell/context.hpp"
#include "shell/desktop.hpp"
#include "shell/invoke.hpp"
#include "shell/result.hpp"

namespace quorvex::shell {

struct WindowEvent {
  enum class Kind { kFocusChanged, kCloseRequested, kDestroyed };
  Kind kind;
  bool focused = false;  // for kFocusChanged
};

// What the backend reports back to the framework.
struct PlatformCallbacks {
  // A page called the invoke channel. The backend has already established the caller.
  std::function<void(InvokeRequest, ReplyFn)> invoke;
  std::function<void(const std::string& label, const WindowEvent&)> window_event;
  // A window's top frame committed a new page: its event subscriptions are gone.
  std::function<void(const std::string& label)> page_committed;
  // The operating system asked the application to open addresses (second launch, link click).
  std::function<void(const std::vector<std::string>& urls)> open_urls;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Starts the core services: display, web context, the application's private scheme serving
  // the context's assets. Fails when the display cannot be opened.
  virtual Result<void> start(const Context& context, PlatformCallbacks callbacks) = 0;
  // Runs the event loop until quit(); `on_ready` runs once when the loop is ready.
  virtual int run(std::function<void()> on_ready) = 0;
  virtual void quit(int exit_status) = 0;
  // Runs `task` on the main thread, soon. Safe from any thread.
  virtual void post(std::function<void()> task) = 0;

  virtual Result<void> create_window(const config::WindowConfig& window) = 0;
  virtual bool has_window(const std::string& label) const = 0;
  virtual std::vector<std::string> window_labels() const = 0;
  virtual Result<void> show_window(const std::string& label) = 0;
  virtual Result<void> hide_window(const std::string& label) = 0;
  virtual Result<void> focus_window(const std::string& label) = 0;
  virtual Result<bool> is_window_focused(const std::string& label) const = 0;
  // Whether the window is on screen: neither hidden nor minimized. A backend that cannot tell
  // fails.
  virtual Result<bool> is_window_visible(const std::string& label) const {
    return make_error("unsupported", "query window visibility of \"" + label + "\": unsupported");
  }

  // Hands one event, serialised as {"event":…,"payload":…}, to the pages of a window.
  virtual void deliver_event(const std::string& label, const std::string& message_json) = 0;
  // Opens an address with the desktop's default handler (the system browser for http and https).
  virtual void open_external(const std::string& url) = 0;

  // The tray, global shortcuts, notifications and credential store of this desktop; nullptr
  // for a backend that offers none (the framework's own test doubles).
  virtual Desktop* desktop() { return nullptr; }
};

}  // namespace quorvex::shell
