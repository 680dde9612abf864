#include "deep_link.hpp"

#include "deep_link_payload.hpp"

namespace quorvex::deep_link {
namespace {

constexpr const char* kMainWindow = "main";

class DeepLinkService final : public shell::PluginService {
 public:
  std::string_view name() const override { return "deep-link"; }

  Result<void> initialise(shell::Application& app) override {
    inbox_ = std::make_unique<DeepLinkInbox>([&app](const nlohmann::json& payload) {
      (void)app.emit(kDeepLinkEvent, payload);  // an emission error is dropped
    });
    app.on_listen([this](shell::Application&, const std::string& event) {
      if (event == kDeepLinkEvent) inbox_->set_listening(true);
    });
    return {};
  }

  // Main thread.
  void deliver(shell::Application& app, nlohmann::json payload) {
    inbox_->set_listening(app.has_listener(kDeepLinkEvent));
    inbox_->deliver(std::move(payload));
  }

 private:
  std::unique_ptr<DeepLinkInbox> inbox_;
};

}  // namespace

std::unique_ptr<shell::PluginService> make_deep_link_service() {
  return std::make_unique<DeepLinkService>();
}

void handle_deep_link_url(shell::Application& app, const std::string& link) {
  std::optional<nlohmann::json> payload = deep_link_payload(link);
  if (!payload) return;
  app.post([&app, payload = std::move(*payload)]() mutable {
    if (!app.has_window(kMainWindow)) return;
    auto* service = static_cast<DeepLinkService*>(app.plugin("deep-link"));
    service->deliver(app, std::move(payload));
  });
}

void subscribe(shell::Application& app) {
  app.on_open_urls([](shell::Application& app, const std::vector<std::string>& urls) {
    for (const std::string& url : urls) handle_deep_link_url(app, url);
  });
}

}  // namespace quorvex::deep_link
