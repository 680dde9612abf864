#include "token_store.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace devhost::testing {
namespace {

TEST(TokenStore, AHandEditedFileWithWrongTypesLoadsWhatItCan) {
  TempDir dir;
  write_file(dir / "tokens.json",
             R"({"devices":[{"id":"d-1","created_ms":"yesterday","tokens":[{"sha256":5},
                 {"sha256":"ab","issued_ms":[]}],"retired":"none"}, 7]})");
  ManualClock clock;
  TokenStore store(dir / "tokens.json", clock);
  ASSERT_TRUE(store.load().ok());
  EXPECT_EQ(store.device_count(), 1u);

  write_file(dir / "tokens.json", "{ not json");
  EXPECT_FALSE(store.load().ok());
}

TEST(TokenStore, TheDeviceListIsBoundedAndWrittenOnlyWhenItChanges) {
  TempDir dir;
  ManualClock clock;
  TokenStore store(dir / "tokens.json", clock, 3);
  std::vector<IssuedRefresh> devices;
  for (int i = 0; i < 3; ++i) {
    devices.push_back(*store.add_device());
    clock.advance(std::chrono::seconds(1));
  }
  // The first device is used again, so the second is the one unused the longest.
  auto used = store.refresh(devices[0].token);
  ASSERT_EQ(used.outcome, RefreshResult::Outcome::ok);
  auto fourth = store.add_device();
  ASSERT_TRUE(fourth.ok());
  EXPECT_EQ(fourth->dropped, std::vector<std::string>{devices[1].device_id});
  EXPECT_EQ(store.device_count(), 3u);
  EXPECT_EQ(store.refresh(devices[1].token).outcome, RefreshResult::Outcome::unknown);

  // Refusals change nothing and write nothing; the file stays small.
  const std::size_t writes = store.writes();
  for (int i = 0; i < 50; ++i) store.refresh("forged-" + std::to_string(i));
  EXPECT_EQ(store.writes(), writes);
  TokenStore reloaded(dir / "tokens.json", clock, 3);
  ASSERT_TRUE(reloaded.load().ok());
  EXPECT_EQ(reloaded.device_count(), 3u);
  EXPECT_LT(std::filesystem::file_size(dir / "tokens.json"), 4096u);
}

}  // namespace
}  // namespace devhost::testing
