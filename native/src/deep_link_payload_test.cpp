#include "deep_link_payload.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvex::deep_link {
namespace {

std::string payload_text(const char* link) {
  const auto payload = deep_link_payload(link);
  return payload ? payload->dump() : "(none)";
}

TEST(DeepLinkPayload, TakesTheLinkApart) {
  struct Case {
    const char* link;
    const char* expected;
  };
  const Case cases[] = {
      {"quorvex:///pair?code=ABC",
       R"({"path":"/pair","query":{"code":"ABC"},"url":"quorvex:///pair?code=ABC"})"},
      // The first segment after two slashes is the host, so the path is empty.
      {"quorvex://pair?code=ABC",
       R"({"path":"","query":{"code":"ABC"},"url":"quorvex://pair?code=ABC"})"},
      {"quorvex://host/pair?code=ABC",
       R"({"path":"/pair","query":{"code":"ABC"},"url":"quorvex://host/pair?code=ABC"})"},
      {"quorvex:///pair?code=1&code=2",
       R"({"path":"/pair","query":{"code":"2"},"url":"quorvex:///pair?code=1&code=2"})"},
      {"quorvex:///pair?code=a+b&name=c%20d",
       R"({"path":"/pair","query":{"code":"a b","name":"c d"},"url":"quorvex:///pair?code=a+b&name=c%20d"})"},
      {"quorvex:///pair?b=1&a=2&flag",
       R"({"path":"/pair","query":{"a":"2","b":"1","flag":""},"url":"quorvex:///pair?b=1&a=2&flag"})"},
      {"quorvex:///open", R"({"path":"/open","query":{},"url":"quorvex:///open"})"},
      {"quorvex:///p%C3%A4th?n%C3%A4me=v%C3%A4l",
       R"({"path":"/p%C3%A4th","query":{"näme":"väl"},"url":"quorvex:///p%C3%A4th?n%C3%A4me=v%C3%A4l"})"},
      {"quorvex:pair?code=1",
       R"({"path":"pair","query":{"code":"1"},"url":"quorvex:pair?code=1"})"},
      {"https://example.com/pair?code=1#frag",
       R"({"path":"/pair","query":{"code":"1"},"url":"https://example.com/pair?code=1#frag"})"},
      // The url member is the text exactly as handed over.
      {"  quorvex:///pair?code=1 ",
       R"({"path":"/pair","query":{"code":"1"},"url":"  quorvex:///pair?code=1 "})"},
      {"quorvex:///pair?code=%FF",
       R"({"path":"/pair","query":{"code":"�"},"url":"quorvex:///pair?code=%FF"})"},
      {"quorvex:///\xFF?code=\xFF",
       R"({"path":"/%EF%BF%BD","query":{"code":"�"},"url":"quorvex:///�?code=�"})"},
      {"pair?code=1", "(none)"},
      {"", "(none)"},
      {"quorvex://bad host/", "(none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(payload_text(c.link), c.expected) << c.link;
}

TEST(DeepLinkInbox, KeepsLinksUntilThePageListens) {
  std::vector<std::string> emitted;
  DeepLinkInbox inbox([&](const nlohmann::json& payload) { emitted.push_back(payload["url"]); });
  inbox.deliver({{"url", "first"}});
  inbox.deliver({{"url", "second"}});
  EXPECT_TRUE(emitted.empty());
  inbox.set_listening(true);
  EXPECT_EQ(emitted, (std::vector<std::string>{"first", "second"}));
  inbox.deliver({{"url", "third"}});
  EXPECT_EQ(emitted.size(), 3u);
  EXPECT_EQ(inbox.pending(), 0u);

  // A reload stops listening; links wait again and are not emitted twice.
  inbox.set_listening(false);
  inbox.deliver({{"url", "fourth"}});
  EXPECT_EQ(emitted.size(), 3u);
  inbox.set_listening(true);
  EXPECT_EQ(emitted, (std::vector<std::string>{"first", "second", "third", "fourth"}));
}

TEST(DeepLinkInbox, DropsTheOldestBeyondItsLimit) {
  std::vector<std::string> emitted;
  DeepLinkInbox inbox([&](const nlohmann::json& payload) { emitted.push_back(payload["url"]); });
  for (std::size_t i = 0; i < DeepLinkInbox::kMaxPending + 2; ++i) {
    inbox.deliver({{"url", std::to_string(i)}});
  }
  inbox.set_listening(true);
  ASSERT_EQ(emitted.size(), DeepLinkInbox::kMaxPending);
  EXPECT_EQ(emitted.front(), "2");
  EXPECT_EQ(emitted.back(), std::to_string(DeepLinkInbox::kMaxPending + 1));
}

}  // namespace
}  // namespace quorvex::deep_link
