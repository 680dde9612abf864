#include "platform/gtk/secret_store.hpp"

#include <libsecret/secret.h>

#include <utility>

namespace quorvex::platform::gtk {
namespace {

// Items are found by the application and the secret's name; the schema name keeps them apart
// from other programs' items.
const SecretSchema* schema() {
  static const SecretSchema kSchema = {"com.marlet.quorvexterminal.Secret",
                                       SECRET_SCHEMA_NONE,
                                       {
                                           {"application", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       },
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
  return &kSchema;
}

Error failure(const char* action, GError* error) {
  Error out = make_error("secret-store", std::string(action) + ": " + error->message);
  g_error_free(error);
  return out;
}

}  // namespace

SecretStore::SecretStore(std::string application, std::string label_prefix)
    : application_(std::move(application)), label_prefix_(std::move(label_prefix)) {}

Result<std::optional<std::string>> SecretStore::lookup(std::string_view name) const {
  const std::string key(name);
  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(schema(), nullptr, &error, "application",
                                              application_.c_str(), "name", key.c_str(), nullptr);
  if (error != nullptr) return failure("read secret", error);
  if (secret == nullptr) return std::optional<std::string>();
  std::optional<std::string> value(secret);
  secret_password_free(secret);  // wipes the memory before freeing it
  return value;
}

Result<void> SecretStore::store(std::string_view name, std::string_view value) const {
  const std::string key(name);
  const std::string label = label_prefix_ + key;
  const std::string secret(value);
  GError* error = nullptr;
  const gboolean stored = secret_password_store_sync(
      schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), nullptr, &error,
      "application", application_.c_str(), "name", key.c_str(), nullptr);
  if (error != nullptr) return failure("store secret", error);
  if (!stored) return make_error("secret-store", "store secret: the secret service refused it");
  return {};
}

Result<void> SecretStore::clear(std::string_view name) const {
  const std::string key(name);
  GError* error = nullptr;
  secret_password_clear_sync(schema(), nullptr, &error, "application", application_.c_str(), "name",
                             key.c_str(), nullptr);
  if (error != nullptr) return failure("delete secret", error);
  return {};
}

}  // namespace quorvex::platform::gtk
