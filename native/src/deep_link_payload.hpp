// Deep links: links of the application's "quorvex" scheme, taken apart into path and query and
// handed to the page as the event "deep-link-received".
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace quorvex::deep_link {

inline constexpr std::string_view kDeepLinkEvent = "deep-link-received";

// The event's payload for one link text: {"path", "query", "url"} with the keys sorted. `path` is
// the parsed URL's path as the URL Standard serializes it (still percent-encoded), `query` maps
// each decoded name of the query to its last decoded value, `url` is the text as given (with any
// invalid UTF-8 replaced, so that it stays valid JSON). Returns nullopt when the text does not
// parse as an absolute URL; scheme and host are not checked.
std::optional<nlohmann::json> deep_link_payload(std::string_view link);

// Holds deep links until the page listens for them. A link that starts the application arrives
// before the page has loaded; it waits here instead of being lost. Main thread only.
class DeepLinkInbox {
 public:
  using Emit = std::function<void(const nlohmann::json& payload)>;

  // Links beyond this many are dropped, oldest first, while nobody listens.
  static constexpr std::size_t kMaxPending = 16;

  explicit DeepLinkInbox(Emit emit) : emit_(std::move(emit)) {}

  // Emits the payload now when the page listens, otherwise keeps it for later.
  void deliver(nlohmann::json payload);

  // Called when a page starts or stops listening to the event (a reload stops it). Starting
  // emits every kept payload, in arrival order.
  void set_listening(bool listening);

  std::size_t pending() const { return pending_.size(); }

 private:
  Emit emit_;
  bool listening_ = false;
  std::deque<nlohmann::json> pending_;
};

}  // namespace quorvex::deep_link
