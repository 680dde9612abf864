#include "download.hpp"

#include <gtest/gtest.h>

#include "testing/release_host.hpp"

namespace quorvex::updater {
namespace {

using testing::ReleaseHost;
using testing::Reply;

std::string text_of(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

GetOptions package_options() {
  GetOptions options;
  options.default_accept = "application/octet-stream";
  return options;
}

TEST(DownloadTest, ReadsTheBodyInChunksWithDefaultHeaders) {
  ReleaseHost host;
  std::string body(300000, 'p');
  host.serve("/pkg", Reply{200, "OK", body});
  std::size_t received = 0;
  std::optional<std::uint64_t> total;
  int finished = 0;
  DownloadCallbacks callbacks{[&](std::size_t length, std::optional<std::uint64_t> t) {
                                received += length;
                                total = t;
                              },
                              [&] { ++finished; }};
  auto result = http_get(host.url("/pkg"), {}, package_options(), callbacks);
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(text_of(*result), body);
  EXPECT_EQ(received, body.size());
  EXPECT_EQ(total, body.size());
  EXPECT_EQ(finished, 1);

  auto request = host.requests().at(0);
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.headers["accept"], "application/octet-stream");
  EXPECT_EQ(request.headers["user-agent"], "quorvex-updater/1.0.0");
}

TEST(DownloadTest, KeepsTheUpdatesOwnAcceptHeader) {
  ReleaseHost host;
  host.serve("/pkg", Reply{200, "OK", "x"});
  RequestSettings settings;
  settings.headers = {{"ACCEPT", "application/x-custom"}, {"X-Channel", "stable"}};
  ASSERT_TRUE(http_get(host.url("/pkg"), settings, package_options()).ok());
  auto request = host.requests().at(0);
  EXPECT_EQ(request.headers["accept"], "application/x-custom");
  EXPECT_EQ(request.headers["x-channel"], "stable");
}

TEST(DownloadTest, StatusOutside2xxFailsWithItsCodeAndReason) {
  struct Case {
    int status;
    const char* expected;
  };
  const Case cases[] = {
      {404, "Download request failed with status: 404 Not Found"},
      {500, "Download request failed with status: 500 Internal Server Error"},
      {403, "Download request failed with status: 403 Forbidden"},
      {302, "Download request failed with status: 302 Found"},  // a redirect without Location
      {304, "Download request failed with status: 304 Not Modified"},
      {799, "Download request failed with status: 799 <unknown status code>"},
  };
  ReleaseHost host;
  for (const Case& c : cases) {
    // The host's own reason phrase is not what the error shows.
    host.serve("/pkg", Reply{c.status, "Whatever", "error page"});
    int finished = 0;
    auto result = http_get(host.url("/pkg"), {}, package_options(), {nullptr, [&] { ++finished; }});
    ASSERT_FALSE(result.ok()) << c.status;
    EXPECT_EQ(result.error().message, c.expected);
    EXPECT_EQ(finished, 0);
  }
  host.serve("/pkg", Reply{206, "Partial Content", "part"});
  EXPECT_TRUE(http_get(host.url("/pkg"), {}, package_options()).ok());
}

TEST(DownloadTest, FollowsHttpRedirectsOnly) {
  ReleaseHost host;
  host.serve("/old", Reply{302, "Found", "", {{"Location", "/new"}}});
  host.serve("/new", Reply{200, "OK", "moved"});
  auto result = http_get(host.url("/old"), {}, package_options());
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(text_of(*result), "moved");

  host.serve("/local", Reply{302, "Found", "", {{"Location", "file:///etc/hostname"}}});
  EXPECT_FALSE(http_get(host.url("/local"), {}, package_options()).ok());
}

TEST(DownloadTest, RefusesABodyOverTheCeiling) {
  ReleaseHost host;
  // Announced: the real 256 MiB ceiling stops it before the body is read.
  Reply announced{200, "OK", ""};
  announced.filler_bytes = kMaxPackageBytes + 1;
  host.serve("/announced", announced);
  std::size_t received = 0;
  auto result = http_get(host.url("/announced"), {}, package_options(),
                         {[&](std::size_t length, auto) { received += length; }, nullptr});
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().message.find("larger than 268435456 bytes"), std::string::npos);
  EXPECT_EQ(received, 0u);

  // Unannounced: the transfer stops once the received bytes pass the ceiling.
  Reply unannounced{200, "OK", ""};
  unannounced.content_length = "";
  unannounced.filler_bytes = 1024 * 1024;
  host.serve("/unannounced", unannounced);
  GetOptions small = package_options();
  small.max_bytes = 100000;
  result = http_get(host.url("/unannounced"), {}, small);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().message.find("larger than 100000 bytes"), std::string::npos);

  // Exactly at the ceiling is fine.
  Reply exact{200, "OK", std::string(100000, 'e')};
  exact.content_length = "";
  host.serve("/exact", exact);
  EXPECT_TRUE(http_get(host.url("/exact"), {}, small).ok());
}

TEST(DownloadTest, ContentLengthIsReadOnlyWhenWellFormed) {
  const std::pair<const char*, std::optional<std::uint64_t>> cases[] = {
      {"0", 0},
      {"12", 12},
      {"18446744073709551615", UINT64_MAX},
      {"", std::nullopt},
      {"-1", std::nullopt},
      {"1 2", std::nullopt},
      {"0x10", std::nullopt},
      {"+5", std::nullopt},
      {"18446744073709551616", std::nullopt},
      {"12a", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(parse_content_length(text), expected) << '"' << text << '"';
  }
  ReleaseHost host;
  Reply unannounced{200, "OK", "body"};
  unannounced.content_length = "";
  host.serve("/pkg", unannounced);
  std::optional<std::uint64_t> total = 1;
  ASSERT_TRUE(http_get(host.url("/pkg"), {}, package_options(),
                       {[&](std::size_t, std::optional<std::uint64_t> t) { total = t; }, nullptr})
                  .ok());
  EXPECT_EQ(total, std::nullopt);
}

TEST(DownloadTest, AbandonsAHostThatGoesSilent) {
  ReleaseHost host;
  Reply stalled{200, "OK", "first bytes"};
  stalled.content_length = "1000";
  stalled.stall = true;
  host.serve("/pkg", stalled);
  GetOptions options = package_options();
  options.stall_limit = std::chrono::seconds(1);
  auto result = http_get(host.url("/pkg"), {}, options);
  ASSERT_FALSE(result.ok());
  // Abandoned for its silence, not for the host closing the connection later.
  EXPECT_NE(result.error().message.find("Timeout was reached"), std::string::npos)
      << result.error().message;
}

TEST(DownloadTest, UnreachableHostFails) {
  auto result = http_get(testing::unreachable_url("/pkg"), {}, package_options());
  ASSERT_FALSE(result.ok());
  EXPECT_NE(result.error().message.find("download http://127.0.0.1:"), std::string::npos);
}

TEST(DownloadTest, UsesTheProxyUnlessNoProxyIsSet) {
  ReleaseHost proxy;
  proxy.serve("/pkg", Reply{200, "OK", "via proxy"});
  RequestSettings settings;
  settings.proxy = proxy.url("");
  auto result = http_get("http://releases.quorvex.invalid/pkg", settings, package_options());
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(text_of(*result), "via proxy");
  EXPECT_EQ(proxy.requests().at(0).target, "http://releases.quorvex.invalid/pkg");

  // An explicit "no proxy" wins over a proxy address.
  ReleaseHost direct;
  direct.serve("/pkg", Reply{200, "OK", "direct"});
  settings.proxy = testing::unreachable_url("");
  settings.no_proxy = true;
  result = http_get(direct.url("/pkg"), settings, package_options());
  ASSERT_TRUE(result.ok()) << result.error().message;
  EXPECT_EQ(text_of(*result), "direct");
}

}  // namespace
}  // namespace quorvex::updater
