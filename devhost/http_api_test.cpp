#include "http_api.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace devhost::testing {
namespace {

class HttpApiTest : public ::testing::Test {
 protected:
  HttpApiTest()
      : pairing_(clock_, std::chrono::seconds(600)),
        files_((write_file(dir_ / "index.html", "landing"),
                write_file(dir_ / "app" / "index.html", "client"), dir_.path())),
        api_({"127.0.0.1", 8787, {"mybox"}, {"https://allowed.example"}}, pairing_, identity_,
             files_) {
    pairing_.open_window();
  }

  HttpResponse get(const std::string& target, const std::string& host = "127.0.0.1:8787",
                   const std::string& origin = "") {
    HttpRequest request{http::verb::get, target, 11};
    if (!host.empty()) request.set(http::field::host, host);
    if (!origin.empty()) request.set(http::field::origin, origin);
    return api_.handle(request);
  }

  std::string code() {
    auto response = get("/pairing-qr");
    std::string url(response["X-QUORVEX-PAIR-URL"]);
    return url.substr(url.find("#pair=") + 6);
  }

  TempDir dir_;
  ManualClock clock_;
  Pairing pairing_;
  HostIdentity identity_{"box-1", "cHVibGlj"};
  StaticFiles files_;
  HttpApi api_;
};

TEST_F(HttpApiTest, PairingLinkAndPayloadFollowTheAddressTheClientUsed) {
  auto qr = get("/pairing-qr", "192.168.1.20:8787");
  ASSERT_EQ(qr.result(), http::status::ok);
  const std::string url(qr["X-QUORVEX-PAIR-URL"]);
  EXPECT_EQ(url.rfind("http://192.168.1.20:8787/app/#pair=", 0), 0u);
  EXPECT_EQ(qr[http::field::cache_control], "no-store");

  auto svg = get("/pairing-qr?format=svg");
  EXPECT_EQ(svg[http::field::content_type], "image/svg+xml");
  EXPECT_EQ(svg.body().rfind("<svg", 0), 0u);

  auto consumed = get("/pairing-consume?code=" + url.substr(url.find("#pair=") + 6), "mybox:8787");
  ASSERT_EQ(consumed.result(), http::status::ok);
  auto payload = nlohmann::json::parse(consumed.body());
  EXPECT_EQ(payload["ws_url"], "ws://mybox:8787/ws");
  EXPECT_EQ(payload["host_id"], "box-1");
  EXPECT_EQ(payload["host_public_key"], "cHVibGlj");
  EXPECT_EQ(payload["pairing_token"].get<std::string>().size(), 43u);
  EXPECT_TRUE(payload["expires_at"].get<std::string>().ends_with("Z"));
  EXPECT_EQ(get("/pairing-consume").result(), http::status::bad_request);
  EXPECT_EQ(get("/pairing-consume?code=wrong").result(), http::status::unauthorized);
}

TEST_F(HttpApiTest, OnlyThisMachineAndAllowedOriginsReachThePairingEndpoints) {
  // A page that rebinds its own domain to this address carries its domain in Host.
  EXPECT_EQ(get("/pairing-qr", "evil.example:8787").result(), http::status::forbidden);
  EXPECT_EQ(get("/pairing-qr", "").result(), http::status::forbidden);
  EXPECT_EQ(get("/pairing-qr", "[::1]:8787").result(), http::status::ok);
  EXPECT_EQ(get("/pairing-qr", "localhost:8787").result(), http::status::ok);

  const std::string current = code();
  auto refused = get("/pairing-consume?code=" + current, "127.0.0.1:8787", "https://evil.example");
  EXPECT_EQ(refused.result(), http::status::forbidden);
  EXPECT_EQ(code(), current);  // the refused request did not use the code up

  struct Case {
    std::string origin;
  };
  for (const std::string origin : {"quorvex-app://app", "https://allowed.example"}) {
    auto response = get("/pairing-qr", "127.0.0.1:8787", origin);
    EXPECT_EQ(response.result(), http::status::ok) << origin;
    EXPECT_EQ(response[http::field::access_control_allow_origin], origin);
    EXPECT_EQ(response[http::field::access_control_expose_headers], "X-QUORVEX-PAIR-URL");
  }
  // Same origin needs no CORS headers.
  auto same = get("/pairing-qr", "127.0.0.1:8787", "http://127.0.0.1:8787");
  EXPECT_EQ(same.result(), http::status::ok);
  EXPECT_EQ(same[http::field::access_control_allow_origin], "");
}

TEST_F(HttpApiTest, ServesTheClientTree) {
  EXPECT_EQ(get("/app/").body(), "client");
  EXPECT_EQ(get("/app/")[http::field::content_type], "text/html; charset=utf-8");
  EXPECT_EQ(get("/").body(), "landing");
  EXPECT_EQ(get("/ws").result(), http::status::upgrade_required);
  HttpRequest post{http::verb::post, "/app/", 11};
  post.set(http::field::host, "127.0.0.1");
  EXPECT_EQ(api_.handle(post).result(), http::status::method_not_allowed);
}

TEST(HtmlEscape, EscapesMarkup) {
  EXPECT_EQ(html_escape("<a href=\"x\">'&'</a>"),
            "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
}

TEST_F(HttpApiTest, ServesTheBuildsCompressedCopiesByAcceptEncoding) {
  write_file(dir_ / "assets" / "app-0123abcd.js", "plain");
  write_file(dir_ / "assets" / "app-0123abcd.js.br", "brotli");
  write_file(dir_ / "assets" / "app-0123abcd.js.gz", "gzip");
  write_file(dir_ / "assets" / "fit-0123abcd.js", "fit");
  write_file(dir_ / "assets" / "fit-0123abcd.js.gz", "fit-gzip");
  struct Case {
    std::string target;
    std::string accept;
    std::string body;
    std::string encoding;
  };
  const std::vector<Case> cases = {
      {"/assets/app-0123abcd.js", "gzip, deflate, br, zstd", "brotli", "br"},
      {"/assets/app-0123abcd.js", "BR;q=0.5, gzip", "brotli", "br"},
      {"/assets/app-0123abcd.js", "br;q=0, gzip", "gzip", "gzip"},
      {"/assets/app-0123abcd.js", "gzip;q=0.001", "gzip", "gzip"},
      {"/assets/app-0123abcd.js", "*", "brotli", "br"},
      {"/assets/app-0123abcd.js", "*;q=0, gzip", "gzip", "gzip"},
      {"/assets/app-0123abcd.js", "identity", "plain", ""},
      {"/assets/app-0123abcd.js", "gzip;q=0, br;q=0", "plain", ""},
      {"/assets/app-0123abcd.js", "", "plain", ""},
      {"/assets/fit-0123abcd.js", "br, gzip", "fit-gzip", "gzip"},
      {"/assets/fit-0123abcd.js", "br", "fit", ""},
  };
  for (const auto& c : cases) {
    HttpRequest request{http::verb::get, c.target, 11};
    request.set(http::field::host, "127.0.0.1:8787");
    if (!c.accept.empty()) request.set(http::field::accept_encoding, c.accept);
    auto response = api_.handle(request);
    ASSERT_EQ(response.result(), http::status::ok) << c.target << " " << c.accept;
    EXPECT_EQ(response.body(), c.body) << c.accept;
    EXPECT_EQ(response[http::field::content_encoding], c.encoding) << c.accept;
    EXPECT_EQ(response[http::field::content_type], "text/javascript; charset=utf-8");
    EXPECT_EQ(response[http::field::vary], "Accept-Encoding");
    EXPECT_EQ(response[http::field::cache_control], "public, max-age=31536000, immutable");
  }
  // A name under assets/ that is not there falls back to the landing page, which is not cached.
  auto missing = get("/assets/gone-0123abcd.js");
  EXPECT_EQ(missing.body(), "landing");
  EXPECT_EQ(missing[http::field::cache_control], "no-cache");
  EXPECT_EQ(missing[http::field::vary], "");
  EXPECT_EQ(get("/app/")[http::field::cache_control], "no-cache");
}

TEST_F(HttpApiTest, ACompressedCopyThatLeadsOutOfTheTreeIsNotServed) {
  TempDir outside;
  write_file(outside / "secret.gz", "outside-gzip");
  write_file(outside / "secret.br", "outside-brotli");
  write_file(dir_ / "assets" / "real-0123abcd.js", "plain");
  std::filesystem::create_symlink(outside / "secret.gz", dir_ / "assets" / "real-0123abcd.js.gz");
  std::filesystem::create_symlink(outside / "secret.br", dir_ / "assets" / "real-0123abcd.js.br");
  // A served file that is itself a link within the tree: its copies are judged the same way.
  std::filesystem::create_symlink(dir_ / "assets" / "real-0123abcd.js",
                                  dir_ / "assets" / "alias-0123abcd.js");
  // A copy that is a link within the tree is fine.
  write_file(dir_ / "assets" / "inner-0123abcd.js", "inner");
  write_file(dir_ / "assets" / "stored.gz", "inner-gzip");
  std::filesystem::create_symlink(dir_ / "assets" / "stored.gz",
                                  dir_ / "assets" / "inner-0123abcd.js.gz");
  struct Case {
    std::string target;
    std::string body;
    std::string encoding;
    std::string vary;
  };
  const std::vector<Case> cases = {
      {"/assets/real-0123abcd.js", "plain", "", ""},
      {"/assets/alias-0123abcd.js", "plain", "", ""},
      {"/assets/inner-0123abcd.js", "inner-gzip", "gzip", "Accept-Encoding"},
  };
  for (const auto& c : cases) {
    HttpRequest request{http::verb::get, c.target, 11};
    request.set(http::field::host, "127.0.0.1:8787");
    request.set(http::field::accept_encoding, "br, gzip");
    auto response = api_.handle(request);
    EXPECT_EQ(response.body(), c.body) << c.target;
    EXPECT_EQ(response[http::field::content_encoding], c.encoding) << c.target;
    EXPECT_EQ(response[http::field::vary], c.vary) << c.target;
  }
}

TEST_F(HttpApiTest, OnlyThisMachineReadsThePairingCodeUnlessLanLookupIsOn) {
  HttpRequest request{http::verb::get, "/pairing-qr", 11};
  request.set(http::field::host, "192.168.1.20:8787");
  HttpRequest svg = request;
  svg.target("/pairing-qr?format=svg");
  for (const auto* each : {&request, &svg}) {
    auto remote = api_.handle(*each, RequestContext{false});
    EXPECT_EQ(remote.result(), http::status::forbidden) << each->target();
    EXPECT_EQ(remote["X-QUORVEX-PAIR-URL"], "") << each->target();
    EXPECT_EQ(remote.body().find("#pair="), std::string::npos);
    EXPECT_EQ(api_.handle(*each, RequestContext{true}).result(), http::status::ok);
  }
  // The code a phone scanned is still consumed from the network.
  HttpRequest consume{http::verb::get, "/pairing-consume?code=" + code(), 11};
  consume.set(http::field::host, "192.168.1.20:8787");
  EXPECT_EQ(api_.handle(consume, RequestContext{false}).result(), http::status::ok);

  HttpConfig lan{"127.0.0.1", 8787, {}, {}};
  lan.lan_pairing_lookup = true;
  HttpApi open(lan, pairing_, identity_, files_);
  pairing_.open_window();
  EXPECT_EQ(open.handle(request, RequestContext{false}).result(), http::status::ok);
}

TEST_F(HttpApiTest, AnUnchangedFileComesBackAsNotModified) {
  write_file(dir_ / "favicon.ico", "icon");
  write_file(dir_ / "favicon.ico.br", "icon-br");
  auto ask = [&](const std::string& accept, const std::string& none_match) {
    HttpRequest request{http::verb::get, "/favicon.ico", 11};
    request.set(http::field::host, "127.0.0.1:8787");
    if (!accept.empty()) request.set(http::field::accept_encoding, accept);
    if (!none_match.empty()) request.set(http::field::if_none_match, none_match);
    return api_.handle(request);
  };
  const auto plain = ask("", "");
  const auto brotli = ask("br", "");
  const std::string tag(plain[http::field::etag]);
  const std::string brotli_tag(brotli[http::field::etag]);
  ASSERT_EQ(tag.size(), 18u);
  EXPECT_EQ(tag.front(), '"');
  // Each coding is a representation of its own.
  EXPECT_NE(tag, brotli_tag);
  struct Case {
    std::string accept;
    std::string none_match;
    http::status status;
  };
  const std::vector<Case> cases = {
      {"", tag, http::status::not_modified},
      {"", "\"other\", " + tag, http::status::not_modified},
      {"", "W/" + tag, http::status::not_modified},
      {"", "*", http::status::not_modified},
      {"br", brotli_tag, http::status::not_modified},
      {"br", tag, http::status::ok},
      {"", "\"other\"", http::status::ok},
      {"", tag.substr(0, 17), http::status::ok},
  };
  for (const auto& c : cases) {
    const auto response = ask(c.accept, c.none_match);
    EXPECT_EQ(response.result(), c.status) << c.accept << " / " << c.none_match;
    if (c.status == http::status::not_modified) {
      EXPECT_EQ(response.body(), "") << c.none_match;
      EXPECT_EQ(response[http::field::etag], c.accept.empty() ? tag : brotli_tag);
      EXPECT_EQ(response[http::field::cache_control], "no-cache");
      EXPECT_EQ(response[http::field::vary], "Accept-Encoding");
    } else {
      EXPECT_EQ(response.body(), c.accept.empty() ? "icon" : "icon-br") << c.none_match;
    }
  }
  // A changed file gets a new tag, and the old one no longer matches.
  write_file(dir_ / "favicon.ico", "icon 2");
  EXPECT_EQ(ask("", tag).result(), http::status::ok);
  EXPECT_EQ(ask("", tag).body(), "icon 2");
}

}  // namespace
}  // namespace devhost::testing
