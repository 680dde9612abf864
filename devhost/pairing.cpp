#include "pairing.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "secrets.hpp"

namespace devhost {

Pairing::Pairing(const Clock& clock, std::chrono::seconds ttl, int devices_per_window)
    : clock_(clock), ttl_(ttl), devices_per_window_(std::max(devices_per_window, 1)) {}

PairingToken Pairing::open_window() {
  forget_expired();
  window_expires_at_ = clock_.now() + ttl_;
  code_ = random_token(16);
  windows_.push_back({++current_window_, devices_per_window_, window_expires_at_});
  return issue_token(window_expires_at_);
}

std::optional<std::string> Pairing::current_code() const {
  if (code_.empty() || clock_.now() >= window_expires_at_) return std::nullopt;
  return code_;
}

Pairing::Window* Pairing::find_window(std::uint64_t serial) {
  for (auto& window : windows_) {
    if (window.serial == serial) return &window;
  }
  return nullptr;
}

std::optional<PairingToken> Pairing::consume_code(std::string_view code) {
  auto current = current_code();
  if (!current || !equal_constant_time(code, *current)) return std::nullopt;
  forget_expired();
  code_ = random_token(16);
  return issue_token(clock_.now() + ttl_);
}

bool Pairing::can_redeem(std::string_view token) {
  const std::string hash = sha256_hex(token);
  const TimePoint now = clock_.now();
  bool usable = false;
  for (const auto& entry : tokens_) {
    if (!equal_constant_time(entry.hash, hash) || usable) continue;
    const Window* window = find_window(entry.window);
    usable = now < entry.expires_at && window != nullptr && window->devices_left > 0;
  }
  return usable;
}

bool Pairing::redeem_token(std::string_view token) {
  const std::string hash = sha256_hex(token);
  const TimePoint now = clock_.now();
  // Compare against every entry so the time taken does not tell which one matched.
  auto found = tokens_.end();
  for (auto it = tokens_.begin(); it != tokens_.end(); ++it) {
    if (equal_constant_time(it->hash, hash) && found == tokens_.end()) found = it;
  }
  if (found == tokens_.end() || now >= found->expires_at) return false;
  Window* window = find_window(found->window);
  if (window == nullptr || window->devices_left <= 0) return false;
  const std::uint64_t serial = window->serial;
  tokens_.erase(found);
  if (--window->devices_left == 0) {
    // The window has paired its devices: nothing of it works any more.
    std::erase_if(tokens_, [serial](const Issued& entry) { return entry.window == serial; });
    std::erase_if(windows_, [serial](const Window& w) { return w.serial == serial; });
    if (serial == current_window_) code_.clear();
  }
  return true;
}

PairingToken Pairing::issue_token(TimePoint expires_at) {
  PairingToken issued{random_token(32), expires_at};
  std::size_t of_window = 0;
  for (const auto& entry : tokens_) of_window += entry.window == current_window_ ? 1 : 0;
  if (of_window >= kOutstandingTokens) {
    auto oldest = std::find_if(tokens_.begin(), tokens_.end(), [this](const Issued& entry) {
      return entry.window == current_window_;
    });
    tokens_.erase(oldest);
  }
  tokens_.push_back({sha256_hex(issued.token), expires_at, current_window_});
  return issued;
}

void Pairing::forget_expired() {
  const TimePoint now = clock_.now();
  std::erase_if(tokens_, [now](const Issued& entry) { return now >= entry.expires_at; });
  // A window is kept while tokens it handed out may still be redeemed.
  std::erase_if(windows_, [&](const Window& w) {
    return now >= w.expires_at && w.serial != current_window_ &&
           std::none_of(tokens_.begin(), tokens_.end(),
                        [&](const Issued& entry) { return entry.window == w.serial; });
  });
}

std::string iso8601(TimePoint t) {
  const auto ms = epoch_ms(t);
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(ms % 1000));
  return text;
}

}  // namespace devhost
