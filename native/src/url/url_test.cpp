#include "url/url.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quorvex::url {
namespace {

constexpr const char* kFailure = "(failure)";

std::string href_of(const char* input, const char* base) {
  std::optional<Url> base_url;
  if (base != nullptr) {
    base_url = parse(base);
    if (!base_url) return "(bad base)";
  }
  const auto url = parse(input, base_url ? &*base_url : nullptr);
  return url ? url->href() : kFailure;
}

struct HrefCase {
  const char* input;
  const char* base;
  const char* expected;
};

// The URL parsing example table of the standard.
TEST(Url, ExamplesOfTheStandard) {
  const HrefCase cases[] = {
      {"https:example.org", nullptr, "https://example.org/"},
      {"https://////example.com///", nullptr, "https://example.com///"},
      {"https://example.com/././foo", nullptr, "https://example.com/foo"},
      {"hello:world", "https://example.com/", "hello:world"},
      {"https:example.org", "https://example.com/", "https://example.com/example.org"},
      {"\\example\\..\\demo/.\\", "https://example.com/", "https://example.com/demo/"},
      {"example", "https://example.com/demo", "https://example.com/example"},
      {"file:///C|/demo", nullptr, "file:///C:/demo"},
      {"..", "file:///C:/demo", "file:///C:/"},
      {"file://localhost/", nullptr, "file:///"},
      {"file://loc%61lhost/", nullptr, "file:///"},
      {"https://user:password@example.org/", nullptr, "https://user:password@example.org/"},
      {"https://example.org/foo bar", nullptr, "https://example.org/foo%20bar"},
      {"https://EXAMPLE.com/../x", nullptr, "https://example.com/x"},
      {"https://ex ample.org/", nullptr, kFailure},
      {"example", nullptr, kFailure},
      {"https://example.com:demo", nullptr, kFailure},
      {"http://[www.example.com]/", nullptr, kFailure},
      {"https://example.org//", nullptr, "https://example.org//"},
      {"https://example.com/[]?[]#[]", nullptr, "https://example.com/[]?[]#[]"},
      {"https://example/%?%#%", nullptr, "https://example/%?%#%"},
      {"https://example/%25?%25#%25", nullptr, "https://example/%25?%25#%25"},
  };
  for (const HrefCase& c : cases) {
    EXPECT_EQ(href_of(c.input, c.base), c.expected)
        << c.input << " against " << (c.base ? c.base : "no base");
  }
}

// Inputs the standard uses to illustrate its validation errors, and further parser rules.
TEST(Url, ParserRules) {
  const HrefCase cases[] = {
      {" \t https://exa\nmple.org/ \x01", nullptr, "https://example.org/"},
      {"HTTP://EXAMPLE.COM/A", nullptr, "http://example.com/A"},
      {"http:/example.com/", nullptr, "http://example.com/"},
      {"https://example.org\\path\\to\\file", nullptr, "https://example.org/path/to/file"},
      {"sc://example.org/path\\to", nullptr, "sc://example.org/path\\to"},
      {"http://example.com/foo/%2e%2E/bar", nullptr, "http://example.com/bar"},
      {"http://example.com/foo/..", nullptr, "http://example.com/"},
      {"http://example.com:80/", nullptr, "http://example.com/"},
      {"wss://example.com:443/", nullptr, "wss://example.com/"},
      {"http://example.com:0080/", nullptr, "http://example.com/"},
      {"http://example.com:8080/", nullptr, "http://example.com:8080/"},
      {"sc://example.com:80/", nullptr, "sc://example.com:80/"},
      {"https://example.org:70000", nullptr, kFailure},
      {"https://example.org:7z", nullptr, kFailure},
      {"https://#fragment", nullptr, kFailure},
      {"https://:443", nullptr, kFailure},
      {"https://user:pass@", nullptr, kFailure},
      {"http://@www.example.com", nullptr, "http://www.example.com/"},
      {"http://::@c@d:2", nullptr, "http://:%3A%40c@d:2/"},
      {"non-special://test:@test/x", nullptr, "non-special://test@test/x"},
      {"ssh://user@example.org", nullptr, "ssh://user@example.org"},
      {"foo://exa[mple.org", nullptr, kFailure},
      {"https://exa%23mple.org", nullptr, kFailure},
      {"https://exam%70le.org", nullptr, "https://example.org/"},
      {"https://127.0.0.1./", nullptr, "https://127.0.0.1/"},
      {"https://1.2.3/", nullptr, "https://1.2.0.3/"},
      {"https://127.0.0x0.1", nullptr, "https://127.0.0.1/"},
      {"https://\xE2\x91\xA0.\xE2\x91\xA1.\xE2\x91\xA2.\xE2\x91\xA3", nullptr, "https://1.2.3.4/"},
      {"https://[::01]", nullptr, "https://[::1]/"},
      {"sc://\xC3\xB1", nullptr, "sc://%C3%B1"},
      {"foo://", nullptr, "foo://"},
      {"test://?", nullptr, "test://?"},
      {"http://?", nullptr, kFailure},
      {"sc:\\../", nullptr, "sc:\\../"},
      {"javascript:alert(1)", nullptr, "javascript:alert(1)"},
      {"mailto:user@example.org", nullptr, "mailto:user@example.org"},
      {"urn:isbn:9780307476463", nullptr, "urn:isbn:9780307476463"},
      {"sc:a ?x", nullptr, "sc:a%20?x"},
      {"sc:a b#x", nullptr, "sc:a b#x"},
      {"data:text/plain,a b  ", nullptr, "data:text/plain,a b"},
      {"web+demo:/.//not-a-host/", nullptr, "web+demo:/.//not-a-host/"},
      {"web+demo:/path/..//not-a-host/", nullptr, "web+demo:/.//not-a-host/"},
      {"https://example.com/a'b?c'd#e'f", nullptr, "https://example.com/a'b?c%27d#e'f"},
      {"sc://h/a'b?c'd", nullptr, "sc://h/a'b?c'd"},
      {"https://e.com/a^b`c{d}?e`f#g`h", nullptr, "https://e.com/a%5Eb%60c%7Bd%7D?e`f#g%60h"},
      {"https://e.com/\xF0\x9F\x98\x80?\xF0\x9F\x98\x80#\xF0\x9F\x98\x80", nullptr,
       "https://e.com/%F0%9F%98%80?%F0%9F%98%80#%F0%9F%98%80"},
      {"https://e.com/\xFF", nullptr, "https://e.com/%EF%BF%BD"},
      {"file:c:\\foo\\bar.html", nullptr, "file:///c:/foo/bar.html"},
      {"file://c:", nullptr, "file:///c:"},
      {"/c:/path/to/file", "file:///c:/", "file:///c:/path/to/file"},
      {"file:///ada/Analytical%20Engine/README.md", nullptr,
       "file:///ada/Analytical%20Engine/README.md"},
      {"\xF0\x9F\x92\xA9", nullptr, kFailure},
      {"\xF0\x9F\x92\xA9", "mailto:user@example.org", kFailure},
      {"#frag", "mailto:user@example.org", "mailto:user@example.org#frag"},
      {"?x", "https://example.com/a/b?q#f", "https://example.com/a/b?x"},
      {"#y", "https://example.com/a/b?q#f", "https://example.com/a/b?q#y"},
      {"", "https://example.com/a/b?q#f", "https://example.com/a/b?q"},
      {"//other.org/p", "https://example.com/a", "https://other.org/p"},
      {"../c", "https://e.com/a/b/", "https://e.com/a/c"},
      {"/x", "sc://h/a/b", "sc://h/x"},
      {"https:foo.html", "https://example.org/", "https://example.org/foo.html"},
      {"http:foo.html", "https://example.org/", "http://foo.html/"},
  };
  for (const HrefCase& c : cases) {
    EXPECT_EQ(href_of(c.input, c.base), c.expected)
        << c.input << " against " << (c.base ? c.base : "no base");
  }
}

// The standard's table of how URLs map to their components.
TEST(Url, Components) {
  auto url = parse("https://localhost:8000/search?q=text#hello");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->host, "localhost");
  EXPECT_EQ(url->port, 8000);
  EXPECT_EQ(url->path, std::vector<std::string>{"search"});
  EXPECT_EQ(url->query, "q=text");
  EXPECT_EQ(url->fragment, "hello");

  url = parse("urn:isbn:9780307476463");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->host, std::nullopt);
  EXPECT_TRUE(url->has_opaque_path);
  EXPECT_EQ(url->pathname(), "isbn:9780307476463");
  EXPECT_EQ(url->query, std::nullopt);

  url = parse("file:///ada/Analytical%20Engine/README.md");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->host, "");
  EXPECT_EQ(url->path, (std::vector<std::string>{"ada", "Analytical%20Engine", "README.md"}));

  url = parse("https://example.com/");
  ASSERT_TRUE(url);
  EXPECT_EQ(url->path, std::vector<std::string>{""});
  EXPECT_EQ(url->query, std::nullopt);
  EXPECT_EQ(url->fragment, std::nullopt);
}

// Links of the application's own scheme: which part carries the path that the client reads.
TEST(Url, DeepLinkShapes) {
  struct Case {
    const char* input;
    std::optional<std::string> host;
    const char* pathname;
    std::optional<std::string> query;
  };
  const Case cases[] = {
      {"quorvex://pair?code=ABC", "pair", "", "code=ABC"},
      {"quorvex:///pair?code=ABC", "", "/pair", "code=ABC"},
      {"quorvex://app/pair?code=ABC&code=DEF", "app", "/pair", "code=ABC&code=DEF"},
      {"QUORVEX://App/Pair", "App", "/Pair", std::nullopt},
      {"quorvex:pair?code=1", std::nullopt, "pair", "code=1"},
      {"quorvex:///pair?code=a b", "", "/pair", "code=a%20b"},
      {"quorvex:///a/../pair/./%7Bx%7D", "", "/pair/%7Bx%7D", std::nullopt},
      {"quorvex:///pair#code=1", "", "/pair", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto url = parse(c.input);
    ASSERT_TRUE(url) << c.input;
    EXPECT_EQ(url->scheme, "quorvex") << c.input;
    EXPECT_EQ(url->host, c.host) << c.input;
    EXPECT_EQ(url->pathname(), c.pathname) << c.input;
    EXPECT_EQ(url->query, c.query) << c.input;
  }
  for (const char* input : {"pair?code=1", "", "   ", "quorvex://ho st/", "quorvex://a@/"}) {
    EXPECT_FALSE(parse(input).has_value()) << input;
  }
}

// A serialized URL parses back to itself.
TEST(Url, SerializationIsIdempotent) {
  for (const char* input :
       {"https://\xE2\x98\x95.example/a b?c d#e f", "web+demo:/path/..//x/", "sc:a ?b",
        "file:///C|/x/../y", "http://[0:0::1]:81/%zz", "quorvex://host/pair?code=%41+b"}) {
    const auto first = parse(input);
    ASSERT_TRUE(first) << input;
    const auto second = parse(first->href());
    ASSERT_TRUE(second) << first->href();
    EXPECT_EQ(second->href(), first->href());
  }
}

}  // namespace
}  // namespace quorvex::url
