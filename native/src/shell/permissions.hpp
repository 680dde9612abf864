// Which callers may run which framework operations. A caller is allowed an operation only when
// the operation is in the granted set, the caller is the window whose label the set names, and
// that window shows the application's own content. The program's own commands carry no entry;
// they need only the application's own content.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "shell/result.hpp"

namespace quorvex::shell {

// Framework operations are named "plugin:<service>|<operation>"; everything else is a command
// of the program.
inline constexpr std::string_view kOperationPrefix = "plugin:";
bool is_framework_operation(std::string_view name);

// The application's private origin: pages served from the embedded content.
inline constexpr std::string_view kAppScheme = "quorvex-app";
inline constexpr std::string_view kAppHost = "app";
inline constexpr std::string_view kAppOrigin = "quorvex-app://app";

// True for an address on the application's origin (exact scheme and host, any path).
bool is_local_application_content(std::string_view url);

struct PermissionSet {
  std::string window_label;          // the one window the set is granted to
  std::set<std::string, std::less<>> operations;
};

struct Caller {
  std::string window_label;
  std::string page_url;  // the address the window's top frame shows
};

// Fails with "permission-denied" and a message naming the operation and the reason.
Result<void> check_permission(const PermissionSet& granted, const Caller& caller,
                              std::string_view operation);

}  // namespace quorvex::shell
