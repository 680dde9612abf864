// Pairing: a window of time in which new clients may pair. During the window there is always one
// current code (what "#pair=" links and the QR carry); consuming it hands out a fresh pairing
// token and makes a new code current, so every code works once. Pairing tokens also work once:
// the first successful `auth` with one uses it up. Everything expires with its deadline.
//
// A window pairs a set number of devices (one unless told otherwise): once that many have
// redeemed a token of the window it closes, its code stops working and its other tokens are
// dropped. The tokens a window has handed out but that nobody redeemed are bounded too: the
// oldest goes when one more is issued.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clock.hpp"

namespace devhost {

struct PairingToken {
  std::string token;  // the clear value, handed to the client once
  TimePoint expires_at;
};

class Pairing {
 public:
  static constexpr std::size_t kOutstandingTokens = 8;

  Pairing(const Clock& clock, std::chrono::seconds ttl, int devices_per_window = 1);

  // Starts a new window: a new current code and a new token for the printed pairing line. Codes
  // and tokens of an earlier window stay usable until their own deadlines.
  PairingToken open_window();

  // The current code, or nothing once the window has expired or paired its devices.
  std::optional<std::string> current_code() const;
  TimePoint window_expires_at() const { return window_expires_at_; }
  // Whether the current window is still open but has paired all the devices it may.
  bool window_used_up() const { return code_.empty() && clock_.now() < window_expires_at_; }

  // Uses up `code` when it is the current one and the window is open, and returns a fresh
  // pairing token; nothing otherwise.
  std::optional<PairingToken> consume_code(std::string_view code);

  // Uses up a pairing token; false when it is unknown, already used, expired, or its window
  // has paired all the devices it may.
  bool redeem_token(std::string_view token);

  // Whether `redeem_token` would take `token` now; uses nothing up. Lets a caller make sure it
  // can keep the device before a slot of the window is spent on it.
  bool can_redeem(std::string_view token);

  std::size_t outstanding_tokens() const { return tokens_.size(); }

 private:
  struct Issued {
    std::string hash;
    TimePoint expires_at;
    std::uint64_t window = 0;
  };
  struct Window {
    std::uint64_t serial = 0;
    int devices_left = 0;
    TimePoint expires_at{};
  };
  PairingToken issue_token(TimePoint expires_at);
  void forget_expired();
  Window* find_window(std::uint64_t serial);

  const Clock& clock_;
  std::chrono::seconds ttl_;
  int devices_per_window_;
  std::string code_;
  TimePoint window_expires_at_{};
  std::uint64_t current_window_ = 0;
  std::vector<Window> windows_;
  std::vector<Issued> tokens_;
};

// ISO 8601 in UTC with milliseconds, e.g. 2025-03-01T12:00:00.000Z, which every date parser
// accepts.
std::string iso8601(TimePoint t);

}  // namespace devhost
