#include "url/form_urlencoded.hpp"

#include <gtest/gtest.h>

namespace quorvex::url {
namespace {

TEST(FormUrlencoded, ParsesPairsInOrder) {
  struct Case {
    const char* input;
    NameValueList expected;
  };
  const Case cases[] = {
      {"", {}},
      {"code=abc", {{"code", "abc"}}},
      {"a=1&b=2&a=3", {{"a", "1"}, {"b", "2"}, {"a", "3"}}},
      {"q=hello+world&r=a%20b", {{"q", "hello world"}, {"r", "a b"}}},
      {"flag&&=x&", {{"flag", ""}, {"", "x"}}},
      {"a=b=c", {{"a", "b=c"}}},
      {"%2B=%2b+%26", {{"+", "+ &"}}},
      {"bad=%zz%4", {{"bad", "%zz%4"}}},
      {"n%C3%A9=%E2%82%AC", {{"n\xC3\xA9", "\xE2\x82\xAC"}}},
      {"broken=%FF%C3", {{"broken", "\xEF\xBF\xBD\xEF\xBF\xBD"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_form_urlencoded(c.input), c.expected) << c.input;
  }
}

}  // namespace
}  // namespace quorvex::url
