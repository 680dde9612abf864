#include "deep_link.hpp"

namespace quorvex::deep_link {
namespace {

class DeepLinkService final : public shell::PluginService {
 public:
  std::string_view name() const override { return "deep-link"; }
  Result<void> initialise(shell::Application&) override { return {}; }
};

}  // namespace

std::unique_ptr<shell::PluginService> make_deep_link_service() {
  return std::make_unique<DeepLinkService>();
}

// The links arrive through shell::Application::on_open_urls; the handler plugs in here.
void subscribe(shell::Application&) {}

}  // namespace quorvex::deep_link
