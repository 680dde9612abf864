// A token bucket: up to `burst` at once, refilled at `rate` a second.
#pragma once

#include <algorithm>
#include <chrono>

namespace devhost {

class TokenBucket {
 public:
  using Clock = std::chrono::steady_clock;

  TokenBucket() = default;
  TokenBucket(double burst, double rate)
      : burst_(burst), rate_(rate), tokens_(burst), refilled_(Clock::now()) {}

  // Zero when a token is there; else how long until there is one.
  Clock::duration wait() {
    refill();
    if (tokens_ >= 1) return {};
    return std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>((1 - tokens_) / rate_));
  }
  // Takes `amount` whatever is left: the bucket may go below zero, and wait() then counts the
  // time until it has refilled past that debt. For costs known only after the fact (bytes read).
  void spend(double amount) {
    refill();
    tokens_ -= amount;
  }
  // Takes a token; false when there is none.
  bool take() {
    refill();
    if (tokens_ < 1) return false;
    tokens_ -= 1;
    return true;
  }

 private:
  void refill() {
    const auto now = Clock::now();
    tokens_ = std::min(burst_, tokens_ + std::chrono::duration<double>(now - refilled_).count() * rate_);
    refilled_ = now;
  }

  double burst_ = 0;
  double rate_ = 1;
  double tokens_ = 0;
  Clock::time_point refilled_{};
};

}  // namespace devhost
