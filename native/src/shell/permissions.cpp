#include "shell/permissions.hpp"

namespace quorvex::shell {

bool is_framework_operation(std::string_view name) { return name.starts_with(kOperationPrefix); }

bool is_local_application_content(std::string_view url) {
  if (!url.starts_with(kAppOrigin)) return false;
  const std::string_view rest = url.substr(kAppOrigin.size());
  // "quorvex-app://app.evil" or "quorvex-app://app@x" must not pass: after the host comes the
  // path, or nothing.
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

Result<void> check_permission(const PermissionSet& granted, const Caller& caller,
                              std::string_view operation) {
  const std::string name(operation);
  if (!is_local_application_content(caller.page_url)) {
    return make_error("permission-denied",
                      name + " not allowed: the calling page is not the application's content");
  }
  if (!is_framework_operation(operation)) return {};
  if (caller.window_label != granted.window_label) {
    return make_error("permission-denied",
                      name + " not allowed on window \"" + caller.window_label + "\"");
  }
  if (!granted.operations.contains(operation)) {
    return make_error("permission-denied", name + " not allowed by the permission set");
  }
  return {};
}

}  // namespace quorvex::shell
