#include "version.hpp"

#include <gtest/gtest.h>

namespace quorvex::updater {
namespace {

struct Ordered {
  const char* lower;
  const char* higher;
};

TEST(VersionTest, OrdersByPrecedence) {
  const Ordered cases[] = {
      {"0.24.9", "0.24.10"},  // numeric, not textual
      {"0.24.0", "0.25.0"},
      {"0.99.99", "1.0.0"},
      {"1.9.0", "1.10.0"},
      {"1.0.0-alpha", "1.0.0"},  // a pre-release is older than its release
      {"0.24.10-rc.1", "0.24.10"},
      {"0.24.9", "0.24.10-rc.1"},  // but newer than the release before
      {"1.0.0-alpha", "1.0.0-alpha.1"},
      {"1.0.0-alpha.1", "1.0.0-alpha.beta"},  // numeric identifiers rank below alphanumeric
      {"1.0.0-alpha.beta", "1.0.0-beta"},
      {"1.0.0-beta.2", "1.0.0-beta.11"},
      {"1.0.0-beta.11", "1.0.0-rc.1"},
      {"1.0.0-rc.9", "1.0.0-rc.10"},
      {"1.0.0-rc.99999999999999999999", "1.0.0-rc.100000000000000000000"},  // beyond 64 bits
      {"18446744073709551614.0.0", "18446744073709551615.0.0"},
  };
  for (const Ordered& c : cases) {
    auto lower = parse_version(c.lower);
    auto higher = parse_version(c.higher);
    ASSERT_TRUE(lower.ok()) << c.lower;
    ASSERT_TRUE(higher.ok()) << c.higher;
    EXPECT_TRUE(*lower < *higher) << c.lower << " < " << c.higher;
    EXPECT_TRUE(*higher > *lower) << c.higher << " > " << c.lower;
    EXPECT_FALSE(*higher < *lower) << c.higher << " < " << c.lower;
  }
}

TEST(VersionTest, BuildMetadataDoesNotCount) {
  auto a = parse_version("0.24.0+linux.1");
  auto b = parse_version("0.24.0+20250101");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_TRUE(same_precedence(*a, *b));
  EXPECT_EQ(a->build, "linux.1");
  EXPECT_EQ(a->to_string(), "0.24.0+linux.1");
}

TEST(VersionTest, ParsesParts) {
  auto v = parse_version("10.20.30-rc.1.x-y+b.7");
  ASSERT_TRUE(v.ok());
  EXPECT_EQ(v->major, 10u);
  EXPECT_EQ(v->minor, 20u);
  EXPECT_EQ(v->patch, 30u);
  EXPECT_EQ(v->pre_release, (std::vector<std::string>{"rc", "1", "x-y"}));
  EXPECT_EQ(v->to_string(), "10.20.30-rc.1.x-y+b.7");
}

TEST(VersionTest, RejectsWhatIsNotAVersion) {
  const char* cases[] = {
      "",
      "0.24",
      "0.24.0.1",
      "v0.24.0",
      " 0.24.0",
      "0.24.0 ",
      "00.24.0",
      "0.024.0",
      "0.24.00",
      "0.24.-1",
      "0.24.x",
      "0.24.0-",
      "0.24.0-rc..1",
      "0.24.0-rc.01",
      "0.24.0+",
      "0.24.0+a..b",
      "0.24.0-r_c",
      "18446744073709551616.0.0",
      "1.0.0-ünï",
      "0.24.0\n",
      "+1.2.3",
  };
  for (const char* text : cases) {
    auto v = parse_version(text);
    EXPECT_FALSE(v.ok()) << '"' << text << '"';
    if (!v.ok()) EXPECT_NE(v.error().message.find("not a semantic version"), std::string::npos);
  }
}

}  // namespace
}  // namespace quorvex::updater
