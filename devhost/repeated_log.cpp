#include "repeated_log.hpp"

namespace devhost {

RepeatedLog::RepeatedLog(boost::asio::io_context& io, Sink sink, std::chrono::milliseconds interval)
    : io_(io), sink_(std::move(sink)), interval_(interval) {}

RepeatedLog::~RepeatedLog() {
  for (auto& [name, kind] : kinds_) {
    if (kind.timer) kind.timer->cancel();
  }
}

void RepeatedLog::operator()(const std::string& name, const std::string& line) {
  if (!sink_) return;
  const auto now = std::chrono::steady_clock::now();
  Kind& kind = kinds_[name];
  if (kind.suppressed == 0 && now - kind.logged >= interval_) {
    kind.logged = now;
    sink_(line);
    return;
  }
  kind.last_line = line;
  if (kind.suppressed++ > 0) return;
  // The first repeat of the interval: the count goes out when the interval ends.
  if (!kind.timer) kind.timer = std::make_unique<boost::asio::steady_timer>(io_);
  kind.timer->expires_at(kind.logged + interval_);
  kind.timer->async_wait([this, name](boost::system::error_code ec) {
    if (ec) return;
    auto it = kinds_.find(name);
    if (it != kinds_.end()) write_count(it->second);
  });
}

void RepeatedLog::flush() {
  for (auto& [name, kind] : kinds_) {
    if (kind.timer) kind.timer->cancel();
    write_count(kind);
  }
}

void RepeatedLog::write_count(Kind& kind) {
  if (kind.suppressed == 0) return;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(interval_).count();
  sink_(kind.last_line + " (" + std::to_string(kind.suppressed) + " times in the last " +
        std::to_string(std::max<long long>(seconds, 1)) + " s)");
  kind.suppressed = 0;
  kind.logged = std::chrono::steady_clock::now();
}

}  // namespace devhost
