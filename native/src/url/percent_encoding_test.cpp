#include "url/percent_encoding.hpp"

#include <gtest/gtest.h>

namespace quorvex::url {
namespace {

TEST(PercentEncoding, ExamplesOfTheStandard) {
  EXPECT_EQ(percent_encode("#", EncodeSet::kComponent), "%23");
  EXPECT_EQ(percent_encode("\x7F", EncodeSet::kC0Control), "%7F");
  EXPECT_EQ(percent_decode("%25%s%1G"), "%%s%1G");
  EXPECT_EQ(percent_decode("\xE2\x80\xBD%25%2E"), "\xE2\x80\xBD%.");
  EXPECT_EQ(percent_encode("\xE2\x89\xA1", EncodeSet::kUserinfo), "%E2%89%A1");
  EXPECT_EQ(percent_encode("\xE2\x80\xBD", EncodeSet::kUserinfo), "%E2%80%BD");
  EXPECT_EQ(percent_encode("Say what\xE2\x80\xBD", EncodeSet::kUserinfo), "Say%20what%E2%80%BD");
  EXPECT_EQ(percent_encode("1+1 = 2%", EncodeSet::kFormUrlencoded, true), "1%2B1+%3D+2%25");
}

TEST(PercentEncoding, SetsDifferWhereTheStandardSaysSo) {
  struct Case {
    char byte;
    EncodeSet set;
    bool encoded;
  };
  const Case cases[] = {
      {'`', EncodeSet::kFragment, true},       {'#', EncodeSet::kFragment, false},
      {'`', EncodeSet::kQuery, false},         {'#', EncodeSet::kQuery, true},
      {'\'', EncodeSet::kQuery, false},        {'\'', EncodeSet::kSpecialQuery, true},
      {'^', EncodeSet::kPath, true},           {'?', EncodeSet::kPath, true},
      {'/', EncodeSet::kPath, false},          {'/', EncodeSet::kUserinfo, true},
      {'|', EncodeSet::kUserinfo, true},       {'&', EncodeSet::kUserinfo, false},
      {'&', EncodeSet::kComponent, true},      {'~', EncodeSet::kComponent, false},
      {'~', EncodeSet::kFormUrlencoded, true}, {'*', EncodeSet::kFormUrlencoded, false},
      {'%', EncodeSet::kPath, false},          {'%', EncodeSet::kComponent, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(in_encode_set(static_cast<unsigned char>(c.byte), c.set), c.encoded)
        << "byte " << c.byte << " set " << static_cast<int>(c.set);
  }
}

TEST(Utf8DecodeLossy, ReplacesEachMaximalBadSubpart) {
  EXPECT_EQ(utf8_decode_lossy("ok \xC3\xA9"), "ok \xC3\xA9");
  EXPECT_EQ(utf8_decode_lossy("\xFF"), "\xEF\xBF\xBD");
  // A truncated three-byte sequence is one replacement, then the next byte stands on its own.
  EXPECT_EQ(utf8_decode_lossy("\xE2\x82"
                              "a"),
            "\xEF\xBF\xBD"
            "a");
  // Surrogates and overlong forms are ill-formed.
  EXPECT_EQ(utf8_decode_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(utf8_decode_lossy("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");
  EXPECT_EQ(utf8_decode_lossy("\xF0\x9F\x92"), "\xEF\xBF\xBD");
}

}  // namespace
}  // namespace quorvex::url
