#include "shell/application.hpp"

#include <gtest/gtest.h>

#include <deque>

namespace quorvex::shell {
namespace {

// A platform that runs everything inline and records what the framework asked of it. It stands
// in for the windowing system only; the GTK backend is exercised by the application tests.
class FakePlatform final : public Platform {
 public:
  explicit FakePlatform(std::vector<std::string>& journal) : journal_(journal) {}

  Result<void> start(const Context&, PlatformCallbacks callbacks) override {
    journal_.push_back("core services");
    callbacks_ = std::move(callbacks);
    return {};
  }
  int run(std::function<void()> on_ready) override {
    on_ready();
    drain();
    return exit_status_;
  }
  void quit(int exit_status) override { exit_status_ = exit_status; }
  void post(std::function<void()> task) override { queue_.push_back(std::move(task)); }
  Result<void> create_window(const config::WindowConfig& window) override {
    journal_.push_back("window " + window.label);
    windows_.push_back(window.label);
    return {};
  }
  bool has_window(const std::string& label) const override {
    return std::find(windows_.begin(), windows_.end(), label) != windows_.end();
  }
  std::vector<std::string> window_labels() const override { return windows_; }
  Result<void> show_window(const std::string& label) override { return act("show", label); }
  Result<void> hide_window(const std::string& label) override { return act("hide", label); }
  Result<void> focus_window(const std::string& label) override { return act("focus", label); }
  Result<bool> is_window_focused(const std::string&) const override { return false; }
  void deliver_event(const std::string& label, const std::string& message) override {
    delivered.push_back(label + " " + message);
  }
  void open_external(const std::string&) override {}

  void drain() {
    while (!queue_.empty()) {
      auto task = std::move(queue_.front());
      queue_.pop_front();
      task();
    }
  }

  PlatformCallbacks callbacks_;
  std::vector<std::string> delivered;

 private:
  Result<void> act(const std::string& what, const std::string& label) {
    if (!has_window(label)) return make_error("no-window", "no window " + label);
    journal_.push_back(what + " " + label);
    return {};
  }
  std::vector<std::string>& journal_;
  std::vector<std::string> windows_;
  std::deque<std::function<void()>> queue_;
  int exit_status_ = 0;
};

class RecordingPlugin final : public PluginService {
 public:
  RecordingPlugin(std::string name, std::vector<std::string>& journal, bool fail = false)
      : name_(std::move(name)), journal_(journal), fail_(fail) {}
  std::string_view name() const override { return name_; }
  Result<void> initialise(Application&) override {
    journal_.push_back("plugin " + name_);
    if (fail_) return make_error("broken", "no bus");
    return {};
  }

 private:
  std::string name_;
  std::vector<std::string>& journal_;
  bool fail_;
};

Context test_context() {
  Context context;
  context.config = config::build_app_config().value();
  return context;
}

struct Fixture {
  std::vector<std::string> journal;
  FakePlatform* platform = nullptr;
  std::unique_ptr<Application> app;

  void build(Builder& builder) {
    auto owned = std::make_unique<FakePlatform>(journal);
    platform = owned.get();
    auto built = builder.build(test_context(), std::move(owned));
    ASSERT_TRUE(built.ok()) << built.error().message;
    app = std::move(built.value());
  }

  // Calls the invoke channel as a page of `label` at `url` would, and returns the answer.
  Result<Json> invoke(const std::string& name, Json args, const std::string& label = "main",
                      const std::string& url = "quorvex-app://app/app/") {
    std::optional<Result<Json>> answer;
    platform->callbacks_.invoke(InvokeRequest{name, std::move(args), {label, url}},
                                [&](Result<Json> result) { answer = std::move(result); });
    platform->drain();
    if (!answer) return make_error("no-answer", "no answer");
    return *answer;
  }
};

TEST(Application, StartsInTheFixedOrder) {
  Fixture fixture;
  Builder builder;
  for (const char* name : {"notification", "deep-link", "global-shortcut", "updater"}) {
    builder.plugin(std::make_unique<RecordingPlugin>(name, fixture.journal));
  }
  builder.setup([&](Application& app) -> Result<void> {
    fixture.journal.push_back(app.has_window("main") ? "hook sees main" : "hook without window");
    return {};
  });
  fixture.build(builder);
  EXPECT_EQ(fixture.app->run(), kExitSuccess);
  EXPECT_EQ(fixture.journal,
            (std::vector<std::string>{"core services", "plugin notification", "plugin deep-link",
                                      "plugin global-shortcut", "plugin updater", "window main",
                                      "hook sees main"}));
}

TEST(Application, FailingPluginStopsTheBuild) {
  std::vector<std::string> journal;
  Builder builder;
  builder.plugin(std::make_unique<RecordingPlugin>("notification", journal, true))
      .plugin(std::make_unique<RecordingPlugin>("deep-link", journal));
  auto built = builder.build(test_context(), std::make_unique<FakePlatform>(journal));
  ASSERT_FALSE(built.ok());
  EXPECT_EQ(built.error().message, "initialise plug-in notification: no bus");
  EXPECT_EQ(journal, (std::vector<std::string>{"core services", "plugin notification"}));
}

TEST(Application, FailingStartupHookExitsWith101) {
  Fixture fixture;
  Builder builder;
  builder.setup([](Application&) -> Result<void> {
    return make_error("tray", "create tray: no status notifier host");
  });
  fixture.build(builder);
  testing::internal::CaptureStderr();
  EXPECT_EQ(fixture.app->run(), kExitStartupFailed);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Failed to setup app: create tray: no status notifier host\n");
}

TEST(Application, RoutesCallsThroughThePermissionCheck) {
  Fixture fixture;
  Builder builder;
  builder.invoke_handler([](Application&, InvokeRequest& request, ReplyFn& reply) {
    if (request.name != "echo") return false;
    reply(request.args);
    return true;
  });
  fixture.build(builder);
  fixture.app->run();

  EXPECT_EQ(fixture.invoke("echo", {{"a", 1}}).value(), Json({{"a", 1}}));
  EXPECT_EQ(fixture.invoke("plugin:app|version", {}).value(), "0.24.0");
  EXPECT_EQ(fixture.invoke("Echo", {}).error().message, "command Echo not found");
  EXPECT_EQ(fixture.invoke("minimize_to_tray", {}).error().code, "not-found");
  EXPECT_EQ(fixture.invoke("plugin:opener|open_url", {{"url", "https://x"}}).error().code,
            "permission-denied");
  // Granted but provided by no service.
  EXPECT_EQ(fixture.invoke("plugin:menu|new", {}).error().code, "not-found");
  // Other window, other origin.
  EXPECT_EQ(fixture.invoke("plugin:window|show", {}, "second").error().code, "permission-denied");
  EXPECT_EQ(fixture.invoke("plugin:window|show", {}, "main", "https://example.com/").error().code,
            "permission-denied");
  EXPECT_EQ(fixture.invoke("echo", {}, "main", "http://127.0.0.1/").error().code,
            "permission-denied");

  EXPECT_TRUE(fixture.invoke("plugin:window|hide", {}).ok());
  EXPECT_TRUE(fixture.invoke("plugin:window|set_focus", {}).ok());
  EXPECT_EQ(fixture.invoke("plugin:window|show", {{"label", "gone"}}).error().code, "no-window");
  EXPECT_EQ(fixture.journal.back(), "focus main");
}

TEST(Application, DeliversEventsToSubscribedPagesOnly) {
  Fixture fixture;
  Builder builder;
  fixture.build(builder);
  fixture.app->run();

  EXPECT_TRUE(fixture.app->emit("window-focus-changed", true).ok());
  EXPECT_TRUE(fixture.platform->delivered.empty());  // nobody listens: nothing sent, no error

  EXPECT_EQ(fixture.invoke("plugin:event|listen", {{"event", "deep-link-received"}, {"handler", 4}})
                .value(),
            4);
  EXPECT_EQ(fixture.invoke("plugin:event|listen", {{"event", "bad name"}, {"handler", 5}})
                .error()
                .code,
            "invalid-event");
  EXPECT_EQ(fixture.invoke("plugin:event|listen", {{"event", "x"}}).error().code,
            "invalid-argument");
  fixture.app->emit("deep-link-received", {{"path", "/pair"}});
  fixture.app->emit("other-event", 1);
  EXPECT_EQ(fixture.platform->delivered,
            (std::vector<std::string>{
                R"(main {"event":"deep-link-received","payload":{"path":"/pair"}})"}));

  // A page emits to everyone; an unsubscribed or reloaded page hears nothing more.
  EXPECT_TRUE(
      fixture.invoke("plugin:event|emit", {{"event", "deep-link-received"}, {"payload", 2}}).ok());
  EXPECT_EQ(fixture.platform->delivered.size(), 2u);
  fixture.invoke("plugin:event|unlisten", {{"event", "deep-link-received"}, {"eventId", 4}});
  fixture.app->emit("deep-link-received", 3);
  EXPECT_EQ(fixture.platform->delivered.size(), 2u);
  fixture.invoke("plugin:event|listen", {{"event", "e"}, {"handler", 6}});
  fixture.platform->callbacks_.page_committed("main");
  fixture.app->emit("e", 3);
  EXPECT_EQ(fixture.platform->delivered.size(), 2u);
  EXPECT_FALSE(fixture.app->emit("bad\"name", 1).ok());
}

TEST(Application, HandsOpenedLinksToTheListenerOnceItSubscribes) {
  Fixture fixture;
  Builder builder;
  fixture.build(builder);
  fixture.platform->callbacks_.open_urls({"quorvex://pair?code=1"});
  std::vector<std::string> seen;
  fixture.app->on_open_urls([&](Application&, const std::vector<std::string>& urls) {
    seen.insert(seen.end(), urls.begin(), urls.end());
  });
  fixture.platform->callbacks_.open_urls({"quorvex://open"});
  EXPECT_EQ(seen, (std::vector<std::string>{"quorvex://pair?code=1", "quorvex://open"}));
}

}  // namespace
}  // namespace quorvex::shell
