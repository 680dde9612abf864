#include "deep_link_payload.hpp"

#include <map>
#include <string>

#include "url/form_urlencoded.hpp"
#include "url/percent_encoding.hpp"
#include "url/url.hpp"

namespace quorvex::deep_link {

std::optional<nlohmann::json> deep_link_payload(std::string_view link) {
  const auto url = url::parse(link);
  if (!url) return std::nullopt;
  // A later pair replaces an earlier one with the same name.
  std::map<std::string, std::string> query;
  if (url->query) {
    for (auto& [name, value] : url::parse_form_urlencoded(*url->query)) {
      query[std::move(name)] = std::move(value);
    }
  }
  nlohmann::json payload = nlohmann::json::object();
  payload["url"] = url::utf8_decode_lossy(link);
  payload["path"] = url->pathname();
  payload["query"] = query;
  return payload;
}

void DeepLinkInbox::deliver(nlohmann::json payload) {
  if (listening_) {
    emit_(payload);
    return;
  }
  if (pending_.size() == kMaxPending) pending_.pop_front();
  pending_.push_back(std::move(payload));
}

void DeepLinkInbox::set_listening(bool listening) {
  listening_ = listening;
  while (listening_ && !pending_.empty()) {
    nlohmann::json payload = std::move(pending_.front());
    pending_.pop_front();
    emit_(payload);
  }
}

}  // namespace quorvex::deep_link
