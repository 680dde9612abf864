#include "sessions.hpp"

namespace devhost {
namespace {

// A session counts as busy when it read or wrote anything this recently.
constexpr auto kActiveWindow = std::chrono::seconds(60);

}  // namespace

void Scrollback::append(std::string_view text) {
  if (capacity_ == 0 || text.empty()) return;
  if (text.size() >= capacity_) {
    overflowed_ = overflowed_ || size_ > 0 || text.size() > capacity_;
    ring_.assign(text.substr(text.size() - capacity_));
    start_ = 0;
    size_ = capacity_;
    return;
  }
  if (ring_.size() < capacity_) {
    // Still filling: the ring is a plain string until it reaches its capacity.
    const std::size_t room = capacity_ - ring_.size();
    const std::size_t now = std::min(room, text.size());
    ring_.append(text.substr(0, now));
    size_ += now;
    text.remove_prefix(now);
    if (text.empty()) return;
  }
  // Full: the new bytes overwrite the oldest ones.
  overflowed_ = true;
  std::size_t write = (start_ + size_) % capacity_;
  while (!text.empty()) {
    const std::size_t now = std::min(capacity_ - write, text.size());
    ring_.replace(write, now, text.data(), now);
    text.remove_prefix(now);
    write = (write + now) % capacity_;
  }
  start_ = write;
}

std::string Scrollback::text() const {
  std::string text;
  text.reserve(size_);
  const std::size_t first = std::min(size_, ring_.size() - start_);
  text.append(ring_, start_, first);
  text.append(ring_, 0, size_ - first);
  if (!overflowed_) return text;
  // The kept range begins wherever the ring wrapped: prefer to start at a line; a single
  // enormous line is cut at a character boundary.
  std::size_t cut = 0;
  const std::size_t line = text.find('\n');
  if (line != std::string::npos && line + 1 < text.size() && line < capacity_ / 4) {
    cut = line + 1;
  } else {
    cut = next_character_start(text, 0);
  }
  text.erase(0, cut);
  return text;
}

nlohmann::json session_record(const Session& session, TimePoint now) {
  const auto idle =
      std::chrono::duration_cast<std::chrono::milliseconds>(now - session.last_activity);
  const bool busy = now - session.last_activity < kActiveWindow;
  nlohmann::json record{
      {"id", session.id},
      {"shell", session.program},
      {"status", busy ? (session.agent.empty() ? "running" : "agent_active") : "idle"},
      {"cwd", session.cwd},
      {"started_at", epoch_ms(session.started_at)},
      {"idle_ms", std::max<std::int64_t>(0, idle.count())},
      {"attached", session.attached.has_value()},
  };
  if (!session.agent.empty()) record["agent"] = session.agent;
  return record;
}

std::string utf8_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return std::string(text);
  return std::string(text.substr(0, complete_prefix_length(text.substr(0, max_bytes))));
}

}  // namespace devhost
