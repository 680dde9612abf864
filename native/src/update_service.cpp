#include "update_service.hpp"

#include <nlohmann/json.hpp>

namespace quorvex::update_service {
namespace {

class UpdateService final : public shell::PluginService {
 public:
  std::string_view name() const override { return "updater"; }

  Result<void> initialise(shell::Application& app) override {
    const auto block = nlohmann::json::parse(app.context().config.updater_block, nullptr, false);
    if (block.is_discarded() || !block.contains("endpoints") || !block.contains("pubkey")) {
      return make_error("bad-config", "read updater block: endpoints or pubkey missing");
    }
    return {};
  }
};

}  // namespace

std::unique_ptr<shell::PluginService> make_update_service() {
  return std::make_unique<UpdateService>();
}

}  // namespace quorvex::update_service
