#include "state_file.hpp"

#include "json_file.hpp"

namespace devhost {

StateFile::StateFile(std::filesystem::path file, unsigned mode, boost::asio::io_context* io,
                     std::chrono::milliseconds interval)
    : file_(std::move(file)), mode_(mode), io_(io), interval_(interval) {}

StateFile::~StateFile() {
  *alive_ = false;
  flush();
}

const nlohmann::json& StateFile::value() {
  if (!loaded_) {
    loaded_ = true;
    auto parsed = read_json_file(file_);
    if (parsed && parsed->is_object()) value_ = *parsed;
    written_ = parsed ? *parsed : nlohmann::json();
  }
  return value_;
}

Status StateFile::set(nlohmann::json value) {
  (void)this->value();
  value_ = std::move(value);
  if (value_ == written_) return Ok{};
  if (io_ == nullptr) return write_now();
  if (scheduled_) return Ok{};
  const auto now = std::chrono::steady_clock::now();
  if (now - last_write_ >= interval_) return write_now();
  // Written recently: the change waits for the rest of the interval, with any that follow.
  scheduled_ = true;
  if (!timer_) timer_ = std::make_unique<boost::asio::steady_timer>(*io_);
  timer_->expires_at(last_write_ + interval_);
  timer_->async_wait([this, alive = std::weak_ptr<bool>(alive_)](boost::system::error_code ec) {
    auto still = alive.lock();
    if (ec || !still || !*still) return;
    scheduled_ = false;
    (void)write_now();
  });
  return Ok{};
}

void StateFile::flush() {
  if (!scheduled_) return;
  scheduled_ = false;
  if (timer_) timer_->cancel();
  (void)write_now();
}

Status StateFile::write_now() {
  if (value_ == written_) return Ok{};
  last_write_ = std::chrono::steady_clock::now();
  ++writes_;
  auto written = write_json_file(file_, value_, mode_);
  if (written) written_ = value_;
  return written;
}

}  // namespace devhost
