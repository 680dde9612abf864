#include "secret_store_service.hpp"

#include "shell/desktop.hpp"

namespace quorvex::secret_store {
namespace {

Result<std::string> text_argument(const shell::InvokeRequest& request, const char* key) {
  const auto found = request.args.find(key);
  if (found == request.args.end() || !found->is_string()) {
    return make_error("invalid-argument",
                      request.name + ": argument " + key + " is missing or not a text");
  }
  return found->get<std::string>();
}

// Only names the client keeps in the secure store; anything else is refused, so the page cannot
// use the keyring as general storage or read other items.
Result<std::string> secret_name(const shell::InvokeRequest& request) {
  Result<std::string> name = text_argument(request, "name");
  if (!name) return name;
  if (name.value() != kRefreshTokenName) {
    return make_error("invalid-argument", request.name + ": no secret may be kept under \"" +
                                              name.value() + "\"");
  }
  return name;
}

class SecretStoreService final : public shell::PluginService {
 public:
  std::string_view name() const override { return "secret-store"; }

  Result<void> initialise(shell::Application& app) override {
    const config::AppConfig& config = app.context().config;
    shell::Desktop* desktop = app.desktop();
    if (desktop == nullptr) return make_error("secret-store", "no credential store");
    store_ = desktop->create_secret_store(config.identifier, config.product_name + ": ");
    // The secret service answers over D-Bus and may take a moment (or ask the user to unlock
    // the keyring), so each operation runs with the blocking work, off the command workers.
    app.register_operation("plugin:secret-store|get", [this](shell::Application& app,
                                                             const shell::InvokeRequest& request,
                                                             shell::ReplyFn reply) {
      Result<std::string> key = secret_name(request);
      if (!key) return reply(key.error());
      app.runtime().spawn_blocking([this, key = key.value(), reply = std::move(reply)] {
        Result<std::optional<std::string>> found = store_->lookup(key);
        if (!found) return reply(found.error());
        reply(found.value() ? shell::Json(*found.value()) : shell::Json(nullptr));
      });
    });
    app.register_operation("plugin:secret-store|set", [this](shell::Application& app,
                                                             const shell::InvokeRequest& request,
                                                             shell::ReplyFn reply) {
      Result<std::string> key = secret_name(request);
      if (!key) return reply(key.error());
      Result<std::string> value = text_argument(request, "value");
      if (!value) return reply(value.error());
      app.runtime().spawn_blocking([this, key = key.value(), value = std::move(value.value()),
                           reply = std::move(reply)] {
        Result<void> stored = store_->store(key, value);
        if (!stored) return reply(stored.error());
        reply(shell::Json(nullptr));
      });
    });
    app.register_operation("plugin:secret-store|remove", [this](shell::Application& app,
                                                                const shell::InvokeRequest& request,
                                                                shell::ReplyFn reply) {
      Result<std::string> key = secret_name(request);
      if (!key) return reply(key.error());
      app.runtime().spawn_blocking([this, key = key.value(), reply = std::move(reply)] {
        Result<void> cleared = store_->clear(key);
        if (!cleared) return reply(cleared.error());
        reply(shell::Json(nullptr));
      });
    });
    return {};
  }

 private:
  std::unique_ptr<shell::SecretStore> store_;
};

}  // namespace

std::unique_ptr<shell::PluginService> make_secret_store_service() {
  return std::make_unique<SecretStoreService>();
}

}  // namespace quorvex::secret_store
