#include "timeline.hpp"

#include "json_file.hpp"

namespace devhost {

void Timeline::record(std::int64_t timestamp_ms, std::string event_type,
                      const nlohmann::json& data) {
  events_.push_back({next_id_++, timestamp_ms, std::move(event_type), dump_json(data)});
  while (events_.size() > capacity_) events_.pop_front();
}

nlohmann::json Timeline::page(std::size_t offset, std::size_t limit) const {
  nlohmann::json out = nlohmann::json::array();
  for (std::size_t i = offset; i < events_.size() && i < offset + limit; ++i) {
    const Event& event = events_[i];
    out.push_back({{"id", std::to_string(event.id)},
                   {"timestamp", event.timestamp_ms},
                   {"event_type", event.event_type},
                   {"event_data", event.event_data}});
  }
  return out;
}

}  // namespace devhost
