#include "url/host.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorvex::url {
namespace {

constexpr std::nullopt_t kFailure = std::nullopt;

// The standard's host parsing example table, with both values of isOpaque.
TEST(Host, ExamplesOfTheStandard) {
  struct Case {
    const char* input;
    std::optional<std::string> domain_or_ip;
    std::optional<std::string> opaque;
  };
  const Case cases[] = {
      {"EXAMPLE.COM", "example.com", "EXAMPLE.COM"},
      {"example%2Ecom", "example.com", "example%2Ecom"},
      {"fa\xC3\x9F.example", "xn--fa-hia.example", "fa%C3%9F.example"},
      {"0", "0.0.0.0", "0"},
      {"%30", "0.0.0.0", "%30"},
      {"0x", "0.0.0.0", "0x"},
      {"0xffffffff", "255.255.255.255", "0xffffffff"},
      {"[0:0::1]", "[::1]", "[::1]"},
      {"[0:0::1%5D", kFailure, kFailure},
      {"[0:0::%31]", kFailure, kFailure},
      {"09", kFailure, "09"},
      {"example.255", kFailure, "example.255"},
      {"example^example", kFailure, kFailure},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_host(c.input, false), c.domain_or_ip) << c.input;
    EXPECT_EQ(parse_host(c.input, true), c.opaque) << c.input << " (opaque)";
  }
}

TEST(Host, Ipv4Forms) {
  struct Case {
    const char* input;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"127.0.0.1", "127.0.0.1"},   {"127.0.0.1.", "127.0.0.1"},
      {"0x7F.1", "127.0.0.1"},      {"0177.0.0.01", "127.0.0.1"},
      {"1.2.3", "1.2.0.3"},         {"4294967295", "255.255.255.255"},
      {"4294967296", kFailure},     {"1.2.3.4.5", kFailure},
      {"255.255.4000.1", kFailure}, {"1.2.3.256", kFailure},
      {"1.2.65536", kFailure},      {"test.42", kFailure},
      {"1..2", kFailure},           {"99999999999999999999999", kFailure},
      {"1.2.3.08", kFailure},       {"example.0x", kFailure},
      {"1.2.3.x", "1.2.3.x"},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_host(c.input, false), c.expected) << c.input;
}

TEST(Host, Ipv6FormsAndCompression) {
  struct Case {
    const char* input;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"[2001:0db8:85a3:0000:0000:8a2e:0370:7334]", "[2001:db8:85a3::8a2e:370:7334]"},
      {"[0:f:0:0:f:f:0:0]", "[0:f::f:f:0:0]"},
      {"[1:0::]", "[1::]"},
      {"[::]", "[::]"},
      {"[1:2:3:4:5:6:7:8]", "[1:2:3:4:5:6:7:8]"},
      {"[1:0:3:4:5:6:7:8]", "[1:0:3:4:5:6:7:8]"},
      {"[::127.0.0.1]", "[::7f00:1]"},
      {"[::ffff:192.168.0.1]", "[::ffff:c0a8:1]"},
      {"[::1", kFailure},
      {"[:1]", kFailure},
      {"[1:2:3:4:5:6:7:8:9]", kFailure},
      {"[1::1::1]", kFailure},
      {"[1:2:3!:4]", kFailure},
      {"[1:2:3:]", kFailure},
      {"[1:2:3]", kFailure},
      {"[1:1:1:1:1:1:1:127.0.0.1]", kFailure},
      {"[ffff::.0.0.1]", kFailure},
      {"[ffff::127.0.xyz.1]", kFailure},
      {"[ffff::127.0xyz]", kFailure},
      {"[ffff::127.00.0.1]", kFailure},
      {"[ffff::127.0.0.1.2]", kFailure},
      {"[ffff::127.0.0.4000]", kFailure},
      {"[ffff::127.0.0]", kFailure},
      {"[12345::]", kFailure},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_host(c.input, false), c.expected) << c.input;
}

TEST(Host, DomainsToAscii) {
  struct Case {
    const char* input;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"\xE2\x98\x95.example", "xn--53h.example"},  // ☕
      {"\xD8\xA5\xD8\xAE\xD8\xAA\xD8\xA8\xD8\xA7\xD8\xB1", "xn--kgbechtv"},
      {"\xEF\xBD\x97\xEF\xBD\x97\xEF\xBD\x97.example", "www.example"},  // fullwidth ｗｗｗ
      {"example\xE3\x80\x82"
       "com",
       "example.com"},  // ideographic full stop
      {"B\xC3\x9C"
       "CHER.de",
       "xn--bcher-kva.de"},  // BÜCHER
      {"\xD0\x9F\xD0\xA0\xD0\x98\xD0\x9C\xD0\x95\xD0\xA0.\xD1\x80\xD1\x84",
       "xn--e1afmkfd.xn--p1ai"},  // ПРИМЕР.рф
      {"XN--53H.example", "xn--53h.example"},
      {"xn--ls8h.\xC3\xA9", "xn--ls8h.xn--9ca"},
      {"xn--abc\xC3\xA9.example", kFailure},
      {"xn--.\xC3\xA9", kFailure},
      {"exa%23mple.org", kFailure},
      {"a%00b", kFailure},
      {"%FF.example", kFailure},
      {"\xC2\xA0.example", kFailure},
      {"%", kFailure},
      {"\xC2\xAD", kFailure},  // a soft hyphen alone maps to nothing
  };
  for (const Case& c : cases) EXPECT_EQ(parse_host(c.input, false), c.expected) << c.input;
}

TEST(Punycode, RoundTripsRfc3492Samples) {
  struct Case {
    std::u32string unicode;
    const char* ascii;
  };
  const Case cases[] = {
      {U"b\u00FCcher", "bcher-kva"},
      {U"\u2615", "53h"},
      {U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639"
       U"\u0631\u0628\u064A\u061F",
       "egbpdaj6bu4bxfgehfvwxn"},
      {U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587", "ihqwcrb4cv8a8dqg056pqjye"},
      {U"abc", "abc-"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(punycode_encode(c.unicode), std::optional<std::string>(c.ascii));
    EXPECT_EQ(punycode_decode(c.ascii), std::optional<std::u32string>(c.unicode));
  }
  EXPECT_EQ(punycode_decode("99999999999"), std::nullopt);
  EXPECT_EQ(punycode_decode("a!"), std::nullopt);
  EXPECT_EQ(punycode_decode("\xC3\xA9-a"), std::nullopt);
}

}  // namespace
}  // namespace quorvex::url
