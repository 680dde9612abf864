#include "platform/gtk/web_process/idle_collection.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace quorvex::platform::gtk {
namespace {

constexpr std::uint64_t kMiB = 1u << 20;

struct Step {
  double cpu_used;     // seconds of CPU since the previous reading (one second earlier)
  std::uint64_t mib;   // resident size
  bool collects;
};

// Feeds one-second readings, the first at 140 MiB and 0 s of CPU.
std::vector<bool> run(const std::vector<Step>& steps) {
  IdleCollection idle;
  double cpu = 5;
  std::vector<bool> decisions{idle.take({cpu, 140 * kMiB}, 1)};
  for (const Step& step : steps) {
    cpu += step.cpu_used;
    decisions.push_back(idle.take({cpu, step.mib * kMiB}, 1));
  }
  return decisions;
}

TEST(IdleCollection, CollectsOnceWhenTheProcessGoesQuietAfterGrowing) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      {"a burst of output, then quiet: one collection, none while the memory comes down",
       {{0.9, 300, false}, {0.95, 450, false}, {0.02, 460, true}, {0.05, 300, false},
        {0.01, 190, false}, {0.01, 190, false}}},
      {"busy all along: the page's own collections are left to it",
       {{0.9, 300, false}, {0.5, 420, false}, {0.3, 430, false}}},
      {"quiet, but grown by less than the threshold",
       {{0.01, 150, false}, {0.01, 171, false}, {0.01, 171, false}}},
      {"memory that stays after a collection does not ask again",
       {{0.9, 300, false}, {0.01, 300, true}, {0.01, 300, false}, {0.01, 300, false}}},
      {"growth counts from the lowest size since the last collection",
       {{0.01, 120, false}, {0.5, 140, false}, {0.01, 153, true}}},
      {"a second burst after the first collection is collected again",
       {{0.9, 400, false}, {0.01, 400, true}, {0.01, 200, false}, {0.9, 380, false},
        {0.02, 380, true}}},
  };
  for (const Case& c : cases) {
    std::vector<bool> expected{false};
    for (const Step& step : c.steps) expected.push_back(step.collects);
    EXPECT_EQ(run(c.steps), expected) << c.name;
  }
}

}  // namespace
}  // namespace quorvex::platform::gtk
