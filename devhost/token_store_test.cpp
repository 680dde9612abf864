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

}  // namespace
}  // namespace devhost::testing
