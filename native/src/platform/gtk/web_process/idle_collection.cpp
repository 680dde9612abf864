#include "platform/gtk/web_process/idle_collection.hpp"

namespace quorvex::platform::gtk {

bool IdleCollection::take(const ProcessReading& reading, double interval_seconds) {
  const bool first = !last_;
  const bool busy = !first && reading.cpu_seconds - last_->cpu_seconds > kBusyShare * interval_seconds;
  last_ = reading;
  if (!lowest_ || reading.resident_bytes < *lowest_) lowest_ = reading.resident_bytes;
  if (first || busy || reading.resident_bytes < *lowest_ + kGrowthBytes) return false;
  lowest_.reset();
  return true;
}

}  // namespace quorvex::platform::gtk
