#include "timeline.hpp"

#include <gtest/gtest.h>

namespace devhost {
namespace {

TEST(Timeline, PagesOldestFirstAndKeepsOnlyTheNewestEvents) {
  Timeline timeline(100);
  for (int i = 0; i < 130; ++i) timeline.record(1000 + i, "output", {{"data", std::to_string(i)}});
  EXPECT_EQ(timeline.size(), 100u);
  auto first = timeline.page(0, 50);
  ASSERT_EQ(first.size(), 50u);
  EXPECT_EQ(first[0]["event_data"], R"({"data":"30"})");
  EXPECT_EQ(first[0]["timestamp"], 1030);
  auto last = timeline.page(80, 50);
  ASSERT_EQ(last.size(), 20u);
  EXPECT_EQ(last[19]["event_data"], R"({"data":"129"})");
  EXPECT_TRUE(timeline.page(500, 50).empty());
}

}  // namespace
}  // namespace devhost
