// Log lines for things that can happen thousands of times a second (refused logins, dropped
// connections): the first of a kind is written at once, the rest of the same interval are counted
// and written as one line with the count when the interval ends.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace devhost {

class RepeatedLog {
 public:
  using Sink = std::function<void(const std::string&)>;

  RepeatedLog(boost::asio::io_context& io, Sink sink,
              std::chrono::milliseconds interval = std::chrono::seconds(10));
  ~RepeatedLog();
  RepeatedLog(const RepeatedLog&) = delete;
  RepeatedLog& operator=(const RepeatedLog&) = delete;

  // Logs `line` unless a line of the same `kind` was logged within the interval.
  void operator()(const std::string& kind, const std::string& line);
  // Writes the pending counts now (the daemon is stopping).
  void flush();

 private:
  struct Kind {
    std::chrono::steady_clock::time_point logged{};
    std::size_t suppressed = 0;
    std::string last_line;
    std::unique_ptr<boost::asio::steady_timer> timer;
  };
  void write_count(Kind& kind);

  boost::asio::io_context& io_;
  Sink sink_;
  std::chrono::milliseconds interval_;
  std::map<std::string, Kind> kinds_;
};

}  // namespace devhost
