#include "assets/percent_decode.hpp"

#include <gtest/gtest.h>

namespace quorvex::assets {
namespace {

struct Case {
  std::string input;
  std::string expected;
};

const std::string kFffd = "\xEF\xBF\xBD";

TEST(PercentDecode, DecodesEscapesAndReplacesIllFormedUtf8) {
  const Case cases[] = {
      {"plain/path.html", "plain/path.html"},
      {"a%20b", "a b"},
      {"app%2Findex.html", "app/index.html"},
      {"app%2findex.html", "app/index.html"},
      {"%zz", "%zz"},                  // not an escape: kept
      {"%4", "%4"},                    // cut short: kept
      {"%", "%"},
      {"100%", "100%"},
      {"%%41", "%A"},
      {"caf%C3%A9", "caf\xC3\xA9"},    // UTF-8 escapes
      {"caf\xC3\xA9", "caf\xC3\xA9"},  // raw UTF-8 passes
      {"%F0%9F%98%80", "\xF0\x9F\x98\x80"},
      {"%FF", kFffd},
      {"a%C3", "a" + kFffd},                     // truncated sequence
      {"%E0%A0x", kFffd + "x"},                  // one replacement per maximal subpart
      {"%ED%A0%80", kFffd + kFffd + kFffd},      // surrogate half
      {"%F4%90%80%80", kFffd + kFffd + kFffd + kFffd},  // beyond U+10FFFF
      {"%C0%AF", kFffd + kFffd},                 // overlong "/" is not a slash
      {std::string("a%00b"), std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(percent_decode_lossy(c.input), c.expected) << "input: " << c.input;
  }
}

}  // namespace
}  // namespace quorvex::assets
