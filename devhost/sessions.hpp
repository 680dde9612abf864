// A terminal session as the host keeps it: the program in its PTY, the recent output kept for a
// client that reattaches, the event timeline, and which client (if any) is attached.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "clock.hpp"
#include "pty_process.hpp"
#include "timeline.hpp"
#include "utf8.hpp"

namespace devhost {

using ClientId = std::uint64_t;

// The last bytes of a session's output. Kept in a ring, so that appending costs the size of the
// new output and not of what is kept; the text is put together only when a client asks for it,
// cut so that it starts on a line (and character) boundary whenever a line break lies near the
// start of the kept range.
class Scrollback {
 public:
  explicit Scrollback(std::size_t capacity) : capacity_(capacity) {}
  void append(std::string_view text);
  std::string text() const;
  bool empty() const { return size_ == 0; }

 private:
  std::size_t capacity_;
  std::string ring_;      // grows to `capacity_`, then wraps
  std::size_t start_ = 0;  // where the oldest kept byte is
  std::size_t size_ = 0;
  bool overflowed_ = false;  // older output has been let go
};

struct Session {
  Session(std::string id_, std::size_t scrollback_bytes)
      : id(std::move(id_)), scrollback(scrollback_bytes) {}

  std::string id;
  std::string device_id;  // the device that started it, the only one that may reach it
  std::string agent;      // empty for a plain shell
  std::string program;  // the program's name, shown as the session's shell
  std::string cwd;
  TimePoint started_at{};
  TimePoint last_activity{};
  std::shared_ptr<PtyProcess> pty;
  Utf8Joiner joiner;
  Scrollback scrollback;
  Timeline timeline;
  std::optional<ClientId> attached;
  // Clients that asked for this session's output besides their own terminal (`attach`).
  std::set<ClientId> watchers;
  bool paused = false;  // reading held back until a receiving client catches up
};

// The fleet record of a session for `sessions_list`.
nlohmann::json session_record(const Session& session, TimePoint now);

// The first `max_bytes` of `text`, not cutting a character in two.
std::string utf8_prefix(std::string_view text, std::size_t max_bytes);

}  // namespace devhost
