#include "platform/backend.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "assets/lookup.hpp"
#include "platform/gtk/compat.hpp"
#include "platform/gtk/desktop.hpp"
#include "platform/gtk/page_scripts.hpp"
#include "shell/permissions.hpp"

namespace quorvex::platform::gtk {
namespace {

using shell::Json;

template <typename T>
struct GObjectDeleter {
  void operator()(T* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectDeleter<T>>;

bool starts_with(const char* text, std::string_view prefix) {
  return text != nullptr && std::string_view(text).starts_with(prefix);
}

// The folder of the module the web process loads (web_process/extension.cpp): "web-extensions"
// beside the executable in a build tree, ../lib/quorvex-terminal/web-extensions from an installed
// one. Empty when neither holds it: the application then runs without it.
std::string web_extensions_directory() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const std::filesystem::path here = program.parent_path();
  for (const std::filesystem::path& folder :
       {here / "web-extensions", here / ".." / "lib" / "quorvex-terminal" / "web-extensions"}) {
    if (std::filesystem::exists(folder / "quorvex-web-process.so", error)) return folder.string();
  }
  return {};
}

class GtkPlatform;

struct Window {
  GtkPlatform* platform = nullptr;
  std::string label;
  GtkWidget* widget = nullptr;  // owned by GTK; destroyed with the window
  WebKitWebView* view = nullptr;
  WebKitUserContentManager* content = nullptr;
  bool focused = false;
};

class GtkPlatform final : public shell::Platform {
 public:
  GtkPlatform(int argc, char** argv) : argc_(argc), argv_(argv) {}
  ~GtkPlatform() override;

  Result<void> start(const shell::Context& context, shell::PlatformCallbacks callbacks) override;
  int run(std::function<void()> on_ready) override;
  void quit(int exit_status) override;
  void post(std::function<void()> task) override;

  Result<void> create_window(const config::WindowConfig& config) override;
  bool has_window(const std::string& label) const override { return windows_.contains(label); }
  std::vector<std::string> window_labels() const override;
  Result<void> show_window(const std::string& label) override;
  Result<void> hide_window(const std::string& label) override;
  Result<void> focus_window(const std::string& label) override;
  Result<bool> is_window_focused(const std::string& label) const override;
  Result<bool> is_window_visible(const std::string& label) const override;
  void deliver_event(const std::string& label, const std::string& message_json) override;
  void open_external(const std::string& url) override;
  shell::Desktop* desktop() override { return desktop_.get(); }

 private:
  Window* find(const std::string& label) const;
  Result<Window*> require(const std::string& label) const;
  void activate();
  void serve(WebKitURISchemeRequest* request);
  void on_invoke(Window& window, JSCValue* message, WebKitScriptMessageReply* reply);
  gboolean decide_policy(Window& window, WebKitPolicyDecision* decision,
                         WebKitPolicyDecisionType type);
  void window_destroyed(Window* window);
  void open_elsewhere(Window& window, const std::string& address);
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                    gpointer self);

  int argc_;
  char** argv_;
  const shell::Context* context_ = nullptr;
  shell::PlatformCallbacks callbacks_;
  std::function<void()> on_ready_;
  bool activated_ = false;
  int exit_status_ = 0;
  GtkApplication* application_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  std::map<std::string, std::unique_ptr<Window>> windows_;
  assets::NonceSource nonces_ = assets::system_nonce_source();
  std::unique_ptr<shell::Desktop> desktop_ = make_desktop();
};

GtkPlatform::~GtkPlatform() {
  for (auto& [label, window] : windows_) {
    if (window->widget != nullptr) {
      g_signal_handlers_disconnect_by_data(window->widget, window.get());
      gtk_widget_destroy(window->widget);
    }
  }
  windows_.clear();
  if (web_context_ != nullptr) g_object_unref(web_context_);
  if (application_ != nullptr) g_object_unref(application_);
}

Result<void> GtkPlatform::start(const shell::Context& context, shell::PlatformCallbacks callbacks) {
  context_ = &context;
  callbacks_ = std::move(callbacks);
  // The window's WM_CLASS (instance and class) is the application's identifier, as the desktop
  // entry's StartupWMClass says: taskbars group the window with its launcher by it.
  // (GTK sets the class itself while it starts, from the program name with a capital letter.)
  g_set_prgname(context.config.identifier.c_str());
  if (!init_gtk_without_gl()) {
    return make_error("no-display", "open display: cannot connect to a display (is DISPLAY set?)");
  }
  gdk_set_program_class(context.config.identifier.c_str());
  const config::AppConfig& config = context.config;
  g_set_application_name(config.product_name.c_str());
  if (config.window.dark) {
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);
  }
  if (context.window_icon_rgba.size() == 32 * 32 * 4) {
    GBytes* bytes = g_bytes_new(context.window_icon_rgba.data(), context.window_icon_rgba.size());
    GdkPixbuf* icon = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, 32, 32, 32 * 4);
    g_bytes_unref(bytes);
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);
  }

  choose_renderer();
  // The page data (local storage, IndexedDB) persists under the user's data directory.
  const std::string data_dir =
      std::string(g_get_user_data_dir()) + "/" + config.package_name + "/webview";
  const std::string cache_dir =
      std::string(g_get_user_cache_dir()) + "/" + config.package_name + "/webview";
  GObjectPtr<WebKitWebsiteDataManager> data_manager(webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr));
  web_context_ = webkit_web_context_new_with_website_data_manager(data_manager.get());
  webkit_web_context_set_cache_model(web_context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  const std::string extensions = web_extensions_directory();
  if (!extensions.empty()) {
    webkit_web_context_set_web_extensions_directory(web_context_, extensions.c_str());
  } else {
    g_debug("no web process module beside %s: the page's idle memory is left to WebKit",
            g_get_prgname());
  }

  const std::string scheme(shell::kAppScheme);
  webkit_web_context_register_uri_scheme(
      web_context_, scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer self) {
        static_cast<GtkPlatform*>(self)->serve(request);
      },
      this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  if (context.automation) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started", G_CALLBACK(on_automation_started), this);
  }

  // A second launch hands its links to this instance over the session bus, also under
  // automation (a test opens links into the driven instance). Test sessions run on a private
  // bus, so they never reach (or become) the user's instance.
  GApplicationFlags flags = G_APPLICATION_HANDLES_OPEN;
  application_ = gtk_application_new(config.identifier.c_str(), flags);
  g_signal_connect(application_, "activate",
                   G_CALLBACK(+[](GApplication*, gpointer self) {
                     static_cast<GtkPlatform*>(self)->activate();
                   }),
                   this);
  g_signal_connect(application_, "open",
                   G_CALLBACK(+[](GApplication*, GFile** files, gint count, const gchar*,
                                  gpointer self) {
                     auto* platform = static_cast<GtkPlatform*>(self);
                     // A link starts the application when it is not running yet. A running one
                     // hands the link to the page and leaves the window as it is: a hidden
                     // window stays hidden. (A plain second launch, with no link, is "activate"
                     // and brings the window back.)
                     if (!platform->activated_) platform->activate();
                     std::vector<std::string> urls;
                     for (gint i = 0; i < count; ++i) {
                       gchar* uri = g_file_get_uri(files[i]);
                       urls.emplace_back(uri);
                       g_free(uri);
                     }
                     if (platform->callbacks_.open_urls) platform->callbacks_.open_urls(urls);
                   }),
                   this);

  // Linux has no application menu bar: the standard key combinations stand in for it. Quit is
  // Ctrl+Shift+Q, as in Linux terminals: a plain Ctrl+Q belongs to the shell (XON, or a line
  // editor's quoted insert). The web view itself answers the Edit combinations (undo, redo,
  // cut, copy, paste, select all) and offers them in its context menu.
  GSimpleAction* quit = g_simple_action_new("quit", nullptr);
  g_signal_connect(quit, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer self) {
                     static_cast<GtkPlatform*>(self)->quit(0);
                   }),
                   this);
  g_action_map_add_action(G_ACTION_MAP(application_), G_ACTION(quit));
  g_object_unref(quit);
  const char* quit_accels[] = {"<Control><Shift>q", nullptr};
  gtk_application_set_accels_for_action(application_, "app.quit", quit_accels);
  return {};
}

void GtkPlatform::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session,
                                        gpointer self) {
  auto* platform = static_cast<GtkPlatform*>(self);
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, platform->context_->config.package_name.c_str());
  const config::SemanticVersion& v = platform->context_->config.semantic_version;
  webkit_application_info_set_version(info, v.major, v.minor, v.patch);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // The session drives the main window's view, which was created for automation.
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                     auto* platform = static_cast<GtkPlatform*>(self);
                     Window* main = platform->find(platform->context_->config.window.label);
                     return main != nullptr ? main->view : nullptr;
                   }),
                   platform);
}

int GtkPlatform::run(std::function<void()> on_ready) {
  on_ready_ = std::move(on_ready);
  const int status = g_application_run(G_APPLICATION(application_), argc_, argv_);
  return exit_status_ != 0 ? exit_status_ : status;
}

void GtkPlatform::activate() {
  // Launched again from the desktop's launcher while running: the window comes forward.
  if (activated_) {
    if (Window* main = find(context_->config.window.label)) {
      gtk_window_present(GTK_WINDOW(main->widget));
    }
    return;
  }
  activated_ = true;
  // The application stays alive while the start-up hook runs, even before a window exists.
  g_application_hold(G_APPLICATION(application_));
  if (on_ready_) on_ready_();
  g_application_release(G_APPLICATION(application_));
}

void GtkPlatform::quit(int exit_status) {
  exit_status_ = exit_status;
  if (application_ != nullptr) g_application_quit(G_APPLICATION(application_));
}

void GtkPlatform::post(std::function<void()> task) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

Window* GtkPlatform::find(const std::string& label) const {
  const auto found = windows_.find(label);
  return found == windows_.end() ? nullptr : found->second.get();
}

Result<Window*> GtkPlatform::require(const std::string& label) const {
  if (Window* window = find(label)) return window;
  return make_error("no-window", "find window: no window labelled \"" + label + "\"");
}

std::vector<std::string> GtkPlatform::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& [label, window] : windows_) labels.push_back(label);
  return labels;
}

Result<void> GtkPlatform::show_window(const std::string& label) {
  Result<Window*> window = require(label);
  if (!window) return window.error();
  gtk_widget_show(window.value()->widget);
  gtk_window_deiconify(GTK_WINDOW(window.value()->widget));
  return {};
}

Result<void> GtkPlatform::hide_window(const std::string& label) {
  Result<Window*> window = require(label);
  if (!window) return window.error();
  gtk_widget_hide(window.value()->widget);
  return {};
}

Result<void> GtkPlatform::focus_window(const std::string& label) {
  Result<Window*> window = require(label);
  if (!window) return window.error();
  gtk_window_present(GTK_WINDOW(window.value()->widget));
  return {};
}

Result<bool> GtkPlatform::is_window_focused(const std::string& label) const {
  Result<Window*> window = require(label);
  if (!window) return window.error();
  return window.value()->focused;
}

Result<bool> GtkPlatform::is_window_visible(const std::string& label) const {
  Result<Window*> window = require(label);
  if (!window) return window.error();
  // A minimized window is mapped in GTK's eyes but not on screen: the user sees it as hidden.
  GtkWidget* widget = window.value()->widget;
  if (!gtk_widget_get_visible(widget)) return false;
  GdkWindow* surface = gtk_widget_get_window(widget);
  if (surface == nullptr) return false;
  return (gdk_window_get_state(surface) &
          (GDK_WINDOW_STATE_ICONIFIED | GDK_WINDOW_STATE_WITHDRAWN)) == 0;
}

Result<void> GtkPlatform::create_window(const config::WindowConfig& config) {
  if (has_window(config.label)) {
    return make_error("window-exists", "create window: \"" + config.label + "\" exists");
  }
  auto window = std::make_unique<Window>();
  window->platform = this;
  window->label = config.label;

  window->content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(
      window->content, kMessageHandler, kShellWorld);
  const std::string relay(kRelayScript);
  const std::string page_shell(kPageShellScript);
  WebKitUserScript* relay_script = webkit_user_script_new_for_world(
      relay.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      kShellWorld, nullptr, nullptr);
  WebKitUserScript* shell_script = webkit_user_script_new(
      page_shell.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(window->content, relay_script);
  webkit_user_content_manager_add_script(window->content, shell_script);
  webkit_user_script_unref(relay_script);
  webkit_user_script_unref(shell_script);
  const std::string signal = std::string("script-message-with-reply-received::") + kMessageHandler;
  g_signal_connect(window->content, signal.c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* message,
                                  WebKitScriptMessageReply* reply, gpointer data) -> gboolean {
                     auto* window = static_cast<Window*>(data);
                     window->platform->on_invoke(*window, message, reply);
                     return TRUE;
                   }),
                   window.get());

  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", TRUE,
      "enable-back-forward-navigation-gestures", FALSE, nullptr);
  choose_view_renderer(settings);
  window->view = WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager", window->content,
      "settings", settings, "is-controlled-by-automation", context_->automation ? TRUE : FALSE,
      nullptr));
  g_object_unref(settings);
  g_object_unref(window->content);  // the view holds it now

  g_signal_connect(window->view, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision,
                                  WebKitPolicyDecisionType type, gpointer data) -> gboolean {
                     auto* window = static_cast<Window*>(data);
                     return window->platform->decide_policy(*window, decision, type);
                   }),
                   window.get());
  // window.open: no page gets a window of its own; the address goes where a new-window link
  // would send it.
  g_signal_connect(window->view, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action,
                                  gpointer data) -> GtkWidget* {
                     auto* window = static_cast<Window*>(data);
                     const char* uri =
                         webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                     window->platform->open_elsewhere(*window, uri != nullptr ? uri : "");
                     return nullptr;
                   }),
                   window.get());
  g_signal_connect(window->view, "load-changed",
                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     auto* window = static_cast<Window*>(data);
                     if (event == WEBKIT_LOAD_COMMITTED && window->platform->callbacks_.page_committed) {
                       window->platform->callbacks_.page_committed(window->label);
                     }
                   }),
                   window.get());
  // An automation session ends by closing its view; the window goes with it.
  g_signal_connect(window->view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer data) {
                     auto* window = static_cast<Window*>(data);
                     if (window->widget != nullptr) gtk_widget_destroy(window->widget);
                   }),
                   window.get());

  window->widget = gtk_application_window_new(application_);
  GtkWindow* gtk_window = GTK_WINDOW(window->widget);
  gtk_window_set_title(gtk_window, config.title.c_str());
  gtk_window_set_default_size(gtk_window, config.width, config.height);
  GdkGeometry hints{};
  hints.min_width = config.min_width;
  hints.min_height = config.min_height;
  gtk_window_set_geometry_hints(gtk_window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_window_set_resizable(gtk_window, config.resizable);
  gtk_window_set_decorated(gtk_window, config.decorated);
  if (config.centred) gtk_window_set_position(gtk_window, GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window->widget), GTK_WIDGET(window->view));

  // Undo and redo: the page sees the keys first (a terminal wants Ctrl+Z for itself); a key it
  // leaves alone comes back to the window and becomes the editing command.
  g_signal_connect_after(
      window->widget, "key-press-event",
      G_CALLBACK(+[](GtkWidget*, GdkEventKey* event, gpointer data) -> gboolean {
        auto* window = static_cast<Window*>(data);
        const guint modifiers = event->state & gtk_accelerator_get_default_mod_mask();
        const guint key = gdk_keyval_to_lower(event->keyval);
        const char* command = nullptr;
        if (modifiers == GDK_CONTROL_MASK && key == GDK_KEY_z) {
          command = WEBKIT_EDITING_COMMAND_UNDO;
        } else if ((modifiers == (GDK_CONTROL_MASK | GDK_SHIFT_MASK) && key == GDK_KEY_z) ||
                   (modifiers == GDK_CONTROL_MASK && key == GDK_KEY_y)) {
          command = WEBKIT_EDITING_COMMAND_REDO;
        }
        if (command == nullptr) return FALSE;
        webkit_web_view_execute_editing_command(window->view, command);
        return TRUE;
      }),
      window.get());
  g_signal_connect(window->widget, "notify::is-active",
                   G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer data) {
                     auto* window = static_cast<Window*>(data);
                     const bool active = gtk_window_is_active(GTK_WINDOW(object));
                     if (active == window->focused) return;
                     window->focused = active;
                     if (window->platform->callbacks_.window_event) {
                       window->platform->callbacks_.window_event(
                           window->label,
                           {shell::WindowEvent::Kind::kFocusChanged, active});
                     }
                   }),
                   window.get());
  g_signal_connect(window->widget, "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* window = static_cast<Window*>(data);
                     if (window->platform->callbacks_.window_event) {
                       window->platform->callbacks_.window_event(
                           window->label, {shell::WindowEvent::Kind::kCloseRequested});
                     }
                     return FALSE;  // the default: close and destroy
                   }),
                   window.get());
  g_signal_connect(window->widget, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* window = static_cast<Window*>(data);
                     window->platform->window_destroyed(window);
                   }),
                   window.get());

  const std::string address = std::string(shell::kAppOrigin) + "/" + config.page;
  webkit_web_view_load_uri(window->view, address.c_str());
  gtk_widget_show_all(window->widget);
  gtk_window_present(gtk_window);
  windows_[config.label] = std::move(window);
  return {};
}

void GtkPlatform::window_destroyed(Window* window) {
  const std::string label = window->label;
  window->widget = nullptr;
  if (callbacks_.window_event) {
    callbacks_.window_event(label, {shell::WindowEvent::Kind::kDestroyed});
  }
  windows_.erase(label);  // GtkApplication ends the loop once its last window is gone
}

void GtkPlatform::serve(WebKitURISchemeRequest* request) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  const std::string origin_prefix = std::string(shell::kAppOrigin) + "/";
  if (!starts_with(uri, origin_prefix) && !(uri != nullptr && uri == shell::kAppOrigin)) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such host");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  Result<assets::Response> answer = assets::answer_request(
      *context_->assets, context_->config.content_security_policy, path != nullptr ? path : "",
      nonces_, [](std::string_view missing, std::string_view next) {
        g_debug("asset %.*s not found, trying %.*s", static_cast<int>(missing.size()),
                missing.data(), static_cast<int>(next.size()), next.data());
      });
  if (!answer) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s",
                                answer.error().message.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  assets::Response& response = answer.value();
  const gsize length = response.body.size();
  auto* body = new std::string(std::move(response.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  g_bytes_unref(bytes);
  WebKitURISchemeResponse* reply = webkit_uri_scheme_response_new(stream, static_cast<gint64>(length));
  g_object_unref(stream);
  const std::string content_type(response.content_type);
  webkit_uri_scheme_response_set_content_type(reply, content_type.c_str());
  webkit_uri_scheme_response_set_status(reply, 200, "OK");
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", content_type.c_str());
  if (response.content_security_policy) {
    soup_message_headers_append(headers, "Content-Security-Policy",
                                response.content_security_policy->c_str());
  }
  webkit_uri_scheme_response_set_http_headers(reply, headers);  // takes ownership
  webkit_uri_scheme_request_finish_with_response(request, reply);
  g_object_unref(reply);
}

void GtkPlatform::on_invoke(Window& window, JSCValue* message, WebKitScriptMessageReply* reply) {
  if (!jsc_value_is_string(message)) {
    webkit_script_message_reply_return_error_message(reply, "read invoke message: not a text");
    return;
  }
  gchar* text = jsc_value_to_string(message);
  const char* page = webkit_web_view_get_uri(window.view);
  shell::Caller caller{window.label, page != nullptr ? page : ""};
  Result<shell::InvokeRequest> request = shell::parse_invoke_message(text, std::move(caller));
  g_free(text);
  if (!request) {
    webkit_script_message_reply_return_error_message(reply, request.error().message.c_str());
    return;
  }
  // The reply and its script context stay alive until the answer is sent, on the main thread.
  webkit_script_message_reply_ref(reply);
  JSCContext* script_context = jsc_value_get_context(message);
  g_object_ref(script_context);
  auto replied = std::make_shared<bool>(false);
  shell::ReplyFn answer = [reply, script_context, replied](Result<Json> result) {
    if (*replied) return;
    *replied = true;
    if (result) {
      const std::string json = result.value().dump(-1, ' ', false, Json::error_handler_t::replace);
      JSCValue* value = jsc_value_new_string(script_context, json.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
    } else {
      webkit_script_message_reply_return_error_message(reply, result.error().message.c_str());
    }
    webkit_script_message_reply_unref(reply);
    g_object_unref(script_context);
  };
  callbacks_.invoke(std::move(request.value()), std::move(answer));
}

gboolean GtkPlatform::decide_policy(Window& window, WebKitPolicyDecision* decision,
                                    WebKitPolicyDecisionType type) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // Nothing is downloaded into the privileged window.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_mime_type_supported(response)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const std::string address = uri != nullptr ? uri : "";
  const bool local = shell::is_local_application_content(address) ||
                     address.starts_with(std::string("blob:") + std::string(shell::kAppOrigin) + "/");
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    open_elsewhere(window, address);
    return TRUE;
  }
  if (local || address == "about:blank" || address == "about:srcdoc") return FALSE;
  // The window never shows another origin. A link the user follows opens in the system browser;
  // any other navigation (a script, a frame) is refused.
  webkit_policy_decision_ignore(decision);
  const WebKitNavigationType kind = webkit_navigation_action_get_navigation_type(action);
  if (kind == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED || webkit_navigation_action_is_user_gesture(action)) {
    open_external(address);
  }
  return TRUE;
}

void GtkPlatform::open_elsewhere(Window& window, const std::string& address) {
  // No second window: the application's own pages open in this one, everything else in the
  // system browser.
  if (shell::is_local_application_content(address)) {
    webkit_web_view_load_uri(window.view, address.c_str());
  } else {
    open_external(address);
  }
}

void GtkPlatform::deliver_event(const std::string& label, const std::string& message_json) {
  Window* window = find(label);
  if (window == nullptr) return;
  const std::string script = "globalThis.__quorvexRelay?.deliver(" +
                             Json(message_json).dump(-1, ' ', false, Json::error_handler_t::replace) +
                             ")";
  webkit_web_view_evaluate_javascript(window->view, script.c_str(), -1, kShellWorld, nullptr,
                                      nullptr, nullptr, nullptr);
}

void GtkPlatform::open_external(const std::string& url) {
  if (!(url.starts_with("https://") || url.starts_with("http://") || url.starts_with("mailto:"))) {
    return;
  }
  g_app_info_launch_default_for_uri_async(url.c_str(), nullptr, nullptr, nullptr, nullptr);
}

}  // namespace

}  // namespace quorvex::platform::gtk

namespace quorvex::platform {

std::unique_ptr<shell::Platform> make_platform(int argc, char** argv) {
  return std::make_unique<gtk::GtkPlatform>(argc, argv);
}

}  // namespace quorvex::platform
