// A JSON state file that changes often (the chosen models): kept in memory, written only when
// its content differs from what was last written, and at most once per interval however many
// changes come in between. Without an io_context every change is written at once.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>

#include "result.hpp"

namespace devhost {

class StateFile {
 public:
  StateFile(std::filesystem::path file, unsigned mode, boost::asio::io_context* io,
            std::chrono::milliseconds interval = std::chrono::seconds(1));
  ~StateFile();
  StateFile(const StateFile&) = delete;
  StateFile& operator=(const StateFile&) = delete;

  // The content: read from the file on first use (an object; a missing or broken file is empty).
  const nlohmann::json& value();
  // Replaces the content; the write follows within the interval.
  Status set(nlohmann::json value);
  // Writes a pending change now.
  void flush();

  std::size_t writes() const { return writes_; }

 private:
  Status write_now();

  std::filesystem::path file_;
  unsigned mode_;
  boost::asio::io_context* io_;
  std::chrono::milliseconds interval_;
  std::unique_ptr<boost::asio::steady_timer> timer_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  bool loaded_ = false;
  bool scheduled_ = false;
  nlohmann::json value_ = nlohmann::json::object();
  nlohmann::json written_;
  std::chrono::steady_clock::time_point last_write_{};
  std::size_t writes_ = 0;
};

}  // namespace devhost
