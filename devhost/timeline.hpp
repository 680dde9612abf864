// The events of one session (spawn, input, output, completion...), kept in a bounded ring and
// read back page by page, oldest first.
#pragma once

#include <cstdint>
#include <deque>
#include <nlohmann/json.hpp>
#include <string>

namespace devhost {

class Timeline {
 public:
  explicit Timeline(std::size_t capacity = 2000) : capacity_(capacity) {}

  // `data` becomes the event's `event_data`, as JSON text.
  void record(std::int64_t timestamp_ms, std::string event_type, const nlohmann::json& data);

  std::size_t size() const { return events_.size(); }

  // Up to `limit` events from `offset` on, as the wire's event records.
  nlohmann::json page(std::size_t offset, std::size_t limit) const;

 private:
  struct Event {
    std::uint64_t id;
    std::int64_t timestamp_ms;
    std::string event_type;
    std::string event_data;
  };
  std::size_t capacity_;
  std::uint64_t next_id_ = 1;
  std::deque<Event> events_;
};

}  // namespace devhost
