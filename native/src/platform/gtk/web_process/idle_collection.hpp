// When the web process should have its JavaScript garbage collected: once it has grown well
// past where it stood and has then gone quiet. JavaScriptCore collects when the page allocates;
// after a burst of terminal output the page stops allocating, and the garbage of the burst's
// last frames (a hundred MiB and more after a 32 MiB `cat`) can stay until the next burst. One
// collection once the process is idle hands that memory back. Pure: the readings come from the
// caller.
#pragma once

#include <cstdint>
#include <optional>

namespace quorvex::platform::gtk {

struct ProcessReading {
  // CPU time used by the process so far (user and system), in seconds.
  double cpu_seconds = 0;
  // Resident memory, in bytes.
  std::uint64_t resident_bytes = 0;
};

class IdleCollection {
 public:
  // Growth over the lowest resident size since the last collection that is worth one.
  static constexpr std::uint64_t kGrowthBytes = 32u << 20;
  // Busy: more than this share of one core used between two readings.
  static constexpr double kBusyShare = 0.1;

  // Takes a reading made `interval_seconds` after the previous one; true when the process
  // should collect now. The first reading only sets the starting point.
  bool take(const ProcessReading& reading, double interval_seconds);

 private:
  std::optional<ProcessReading> last_;
  // The lowest resident size since the last collection; empty right after one, so that the
  // next reading (the process as the collection leaves it) becomes the new starting point.
  std::optional<std::uint64_t> lowest_;
};

}  // namespace quorvex::platform::gtk
