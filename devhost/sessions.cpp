#include "sessions.hpp"

namespace devhost {
namespace {

// A session counts as busy when it read or wrote anything this recently.
constexpr auto kActiveWindow = std::chrono::seconds(60);

}  // namespace

void Scrollback::append(std::string_view text) {
  text_.append(text);
  if (text_.size() <= capacity_) return;
  std::size_t cut = text_.size() - capacity_;
  // Prefer to start at a line; a single enormous line is cut at a character boundary.
  std::size_t line = text_.find('\n', cut);
  if (line != std::string::npos && line + 1 < text_.size() && line - cut < capacity_ / 4) {
    cut = line + 1;
  } else {
    cut = next_character_start(text_, cut);
  }
  text_.erase(0, cut);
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
