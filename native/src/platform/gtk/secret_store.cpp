#include "platform/gtk/secret_store.hpp"

#include <libsecret/secret.h>

#include <string>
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

// Cancels a call that has not ended within the limit. The timer runs on the main loop (the
// default main context), which never waits for a keyring call.
class CallLimit {
 public:
  CallLimit() : cancellable_(g_cancellable_new()), timer_(g_timeout_source_new_seconds(SecretStore::kCallLimitSeconds)) {
    g_source_set_callback(
        timer_,
        [](gpointer cancellable) {
          g_cancellable_cancel(G_CANCELLABLE(cancellable));
          return G_SOURCE_REMOVE;
        },
        g_object_ref(cancellable_), g_object_unref);
    g_source_attach(timer_, nullptr);
  }
  ~CallLimit() {
    g_source_destroy(timer_);
    g_source_unref(timer_);
    g_object_unref(cancellable_);
  }
  CallLimit(const CallLimit&) = delete;
  CallLimit& operator=(const CallLimit&) = delete;

  GCancellable* cancellable() const { return cancellable_; }

 private:
  GCancellable* cancellable_;
  GSource* timer_;
};

Error failure(const char* action, GError* error) {
  Error out = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)
                  ? make_error("secret-store", std::string(action) +
                                                   ": the secret service did not answer within " +
                                                   std::to_string(SecretStore::kCallLimitSeconds) + " s")
                  : make_error("secret-store", std::string(action) + ": " + error->message);
  g_error_free(error);
  return out;
}

}  // namespace

SecretStore::SecretStore(std::string application, std::string label_prefix)
    : application_(std::move(application)), label_prefix_(std::move(label_prefix)) {}

Result<std::optional<std::string>> SecretStore::lookup(std::string_view name) const {
  const std::string key(name);
  GError* error = nullptr;
  CallLimit limit;
  gchar* secret = secret_password_lookup_sync(schema(), limit.cancellable(), &error, "application",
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
  CallLimit limit;
  const gboolean stored = secret_password_store_sync(
      schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(), limit.cancellable(), &error,
      "application", application_.c_str(), "name", key.c_str(), nullptr);
  if (error != nullptr) return failure("store secret", error);
  if (!stored) return make_error("secret-store", "store secret: the secret service refused it");
  return {};
}

Result<void> SecretStore::clear(std::string_view name) const {
  const std::string key(name);
  GError* error = nullptr;
  CallLimit limit;
  secret_password_clear_sync(schema(), limit.cancellable(), &error, "application", application_.c_str(), "name",
                             key.c_str(), nullptr);
  if (error != nullptr) return failure("delete secret", error);
  return {};
}

}  // namespace quorvex::platform::gtk
