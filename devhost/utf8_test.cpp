#include "utf8.hpp"

#include <gtest/gtest.h>

namespace devhost {
namespace {

TEST(Utf8Joiner, HoldsBackASplitCharacterUntilItIsComplete) {
  struct Case {
    std::string first, second, out_first, out_second;
  };
  const std::string euro = "\xE2\x82\xAC";        // 3 bytes
  const std::string rocket = "\xF0\x9F\x9A\x80";  // 4 bytes
  const std::vector<Case> cases = {
      {"abc", "def", "abc", "def"},
      {"a" + euro.substr(0, 1), euro.substr(1) + "b", "a", euro + "b"},
      {"a" + euro.substr(0, 2), euro.substr(2), "a", euro},
      {rocket.substr(0, 3), rocket.substr(3) + "!", "", rocket + "!"},
      {"\xC3", "\xA9", "", "\xC3\xA9"},
      // Bytes that can never complete are passed on at once (the encoder marks them).
      {"x\x80", "y", "x\x80", "y"},
  };
  for (const auto& c : cases) {
    Utf8Joiner joiner;
    EXPECT_EQ(joiner.push(c.first), c.out_first);
    EXPECT_EQ(joiner.push(c.second), c.out_second);
    EXPECT_EQ(joiner.flush(), "");
  }
}

TEST(Utf8Joiner, FlushGivesBackAnIncompleteTail) {
  Utf8Joiner joiner;
  EXPECT_EQ(joiner.push("ok\xE2\x82"), "ok");
  EXPECT_EQ(joiner.flush(), "\xE2\x82");
}

}  // namespace
}  // namespace devhost
