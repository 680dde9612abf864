#include "notification_request.hpp"

namespace quorvex::notifications {

void read_notification_extras(const nlohmann::json& args, NotificationRequest& request) {
  request.tag.clear();
  request.actions.clear();
  if (!args.is_object()) return;
  const auto tag = args.find("tag");
  if (tag == args.end() || !tag->is_string() || tag->get_ref<const std::string&>().empty()) {
    return;
  }
  request.tag = tag->get<std::string>();
  const auto actions = args.find("actions");
  if (actions == args.end() || !actions->is_array()) return;
  for (const nlohmann::json& action : *actions) {
    if (!action.is_object()) continue;
    const auto id = action.find("id");
    const auto title = action.find("title");
    if (id == action.end() || title == action.end() || !id->is_string() || !title->is_string()) {
      continue;
    }
    const auto& id_text = id->get_ref<const std::string&>();
    // "default" is the notification server's name for a click on the notification itself.
    if (id_text.empty() || id_text == "default") continue;
    request.actions.push_back({id_text, title->get<std::string>()});
  }
}

}  // namespace quorvex::notifications
