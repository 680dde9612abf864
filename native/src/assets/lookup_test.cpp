#include "assets/lookup.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace quorvex::assets {
namespace {

std::vector<std::uint8_t> brotli(const std::string& text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                                    reinterpret_cast<const std::uint8_t*>(text.data()), &size,
                                    out.data()));
  out.resize(size);
  return out;
}

// A small table built the way the packer builds the real one.
class TestTable {
 public:
  explicit TestTable(const std::map<std::string, std::string>& files) {
    for (const auto& [key, text] : files) {
      keys_.push_back(key);
      stored_.push_back(brotli(text));
      sizes_.push_back(text.size());
    }
    for (std::size_t i = 0; i < keys_.size(); ++i) {
      entries_.push_back({keys_[i], stored_[i], sizes_[i]});
    }
    table_.entries = entries_;
    table_.global_script_hashes = globals_;
    table_.page_hashes = pages_;
  }
  AssetTable& table() { return table_; }
  std::vector<AssetEntry>& entries() { return entries_; }

 private:
  std::vector<std::string> keys_;
  std::vector<std::vector<std::uint8_t>> stored_;
  std::vector<std::size_t> sizes_;
  std::vector<AssetEntry> entries_;
  static constexpr std::string_view globals_[] = {"'sha256-G1'", "'sha256-G2'"};
  static constexpr std::string_view landing_[] = {"'sha256-P1'", "'sha256-P2'", "'sha256-P3'"};
  static constexpr PageHashes pages_[] = {{"/index.html", landing_}};
  AssetTable table_;
};

const std::map<std::string, std::string> kFiles = {
    {"/index.html", "<style nonce=\"__QUORVEX_STYLE_NONCE__\"></style>landing"},
    {"/app/index.html", "<style nonce=\"__QUORVEX_STYLE_NONCE__\"></style>client"},
    {"/about.html", "about"},
    {"/assets/app-0123.js", "console.log(1)"},
    {"/manifest.json", "{}"},
    {"/sw.js", "self"},
};

constexpr std::string_view kPolicy = "default-src 'self'; script-src 'self'; style-src 'self'";

std::uint64_t counter_nonce() {
  static std::uint64_t next = 1000;
  return next++;
}

TEST(Lookup, FollowsTheLookupOrder) {
  TestTable files(kFiles);
  const std::pair<std::string, std::string> cases[] = {
      {"", "/index.html"},
      {"/", "/index.html"},
      {"/index.html", "/index.html"},
      {"/app", "/app/index.html"},
      {"/app/", "/app/index.html"},
      {"/app/index.html", "/app/index.html"},
      {"/app%2Findex.html", "/app/index.html"},
      {"/app%2F", "/index.html"},  // the trailing "/" is trimmed before decoding
      {"/about", "/about.html"},
      {"/assets/app-0123.js", "/assets/app-0123.js"},
      {"/sw.js", "/sw.js"},
      {"/no/such/thing", "/index.html"},
      {"/assets/icon-72.png", "/index.html"},
      {"/app/fleet?x=1", "/index.html"},
      {"/%FF", "/index.html"},
      {"/..%2F..%2Fetc%2Fpasswd", "/index.html"},
  };
  for (const auto& [path, key] : cases) {
    Result<Response> response = answer_request(files.table(), kPolicy, path, counter_nonce);
    ASSERT_TRUE(response.ok()) << path;
    EXPECT_EQ(response.value().key, key) << "request " << path;
  }
}

TEST(Lookup, LogsEveryMissWithTheNextCandidate) {
  TestTable files(kFiles);
  std::vector<std::string> misses;
  const auto log = [&](std::string_view missing, std::string_view next) {
    misses.push_back(std::string(missing) + " -> " + std::string(next));
  };
  ASSERT_TRUE(lookup(files.table(), normalise_request_path("/app"), log).ok());
  EXPECT_EQ(misses, (std::vector<std::string>{"app -> app.html", "app.html -> app/index.html"}));
}

TEST(Lookup, FailsOnlyWhenIndexIsMissingToo) {
  TestTable files(std::map<std::string, std::string>{{"/sw.js", "self"}});
  Result<const AssetEntry*> found = lookup(files.table(), "nothing");
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(found.error().code, "asset-not-found");
}

TEST(Lookup, ServesDecompressedBytesAndReportsCorruptEntries) {
  TestTable files(kFiles);
  Result<Response> script = answer_request(files.table(), kPolicy, "/sw.js", counter_nonce);
  ASSERT_TRUE(script.ok());
  EXPECT_EQ(script.value().body, "self");
  EXPECT_FALSE(script.value().content_security_policy.has_value());

  files.entries()[0].served_size += 1;  // the table lies about the size
  EXPECT_EQ(decompress(files.entries()[0]).error().code, "asset-corrupt");
}

TEST(Lookup, CompletesThePolicyOfHtmlPages) {
  TestTable files(kFiles);
  Result<Response> landing = answer_request(files.table(), kPolicy, "/", counter_nonce);
  ASSERT_TRUE(landing.ok());
  const Response& page = landing.value();
  ASSERT_TRUE(page.content_security_policy.has_value());
  EXPECT_EQ(page.body.find("__QUORVEX"), std::string::npos);
  const std::string policy = *page.content_security_policy;
  EXPECT_NE(policy.find("script-src 'self' 'sha256-G1' 'sha256-G2' 'sha256-P1' 'sha256-P2' "
                        "'sha256-P3';"),
            std::string::npos)
      << policy;
  // The nonce in the header is the one written into the page.
  const std::size_t at = policy.find("'nonce-");
  ASSERT_NE(at, std::string::npos);
  const std::string nonce = policy.substr(at + 7, policy.find('\'', at + 7) - at - 7);
  EXPECT_NE(page.body.find("nonce=\"" + nonce + "\""), std::string::npos);

  // The client page gets only the global digests.
  Result<Response> client = answer_request(files.table(), kPolicy, "/app/", counter_nonce);
  EXPECT_NE(client.value().content_security_policy->find("script-src 'self' 'sha256-G1' "
                                                         "'sha256-G2';"),
            std::string::npos);
}

TEST(ContentType, FollowsTheExtension) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/index.html", "text/html; charset=utf-8"},
      {"/assets/app-1.js", "text/javascript; charset=utf-8"},
      {"/manifest.json", "application/json"},
      {"/metadata.json", "application/json"},
      {"/favicon.ico", "image/x-icon"},
      {"/assets/app.CSS", "text/css; charset=utf-8"},
      {"/downloads/QU0RVEX-Terminal-0.24.0-mac-arm64.dmg", "application/x-apple-diskimage"},
      {"/LICENSE", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
  };
  for (const auto& [key, type] : cases) EXPECT_EQ(content_type_for(key), type) << key;
}

}  // namespace
}  // namespace quorvex::assets
