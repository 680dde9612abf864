// The desktop's secret service (libsecret: GNOME Keyring, KWallet's Secret Service...), holding
// the page's secrets by name. Calls block until the service answers (the keyring may ask the user
// to unlock it first), so they run on threads for blocking work, and each gives up after
// kCallLimitSeconds. A stored value is never written anywhere else and never appears in an error
// text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/desktop.hpp"
#include "shell/result.hpp"

namespace quorvex::platform::gtk {

class SecretStore final : public shell::SecretStore {
 public:
  // Time enough to type the keyring's password when it asks; a service that has not answered by
  // then is not going to.
  static constexpr unsigned kCallLimitSeconds = 60;

  // `application` tells this application's items apart from everyone else's in the keyring;
  // `label_prefix` starts the label a keyring manager shows for each item.
  SecretStore(std::string application, std::string label_prefix);

  // The secret stored under `name`, or nullopt when there is none.
  Result<std::optional<std::string>> lookup(std::string_view name) const override;
  // Stores the secret, replacing an earlier one with the same name.
  Result<void> store(std::string_view name, std::string_view value) const override;
  // Deletes the secret; deleting one that does not exist succeeds.
  Result<void> clear(std::string_view name) const override;

 private:
  std::string application_;
  std::string label_prefix_;
};

}  // namespace quorvex::platform::gtk
