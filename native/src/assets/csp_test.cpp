#include "assets/csp.hpp"

#include <gtest/gtest.h>

#include <set>

#include "assets/asset_table.hpp"

namespace quorvex::assets {
namespace {

constexpr std::string_view kConfigured =
    "default-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob: http: https: ws: wss:; "
    "script-src 'self' 'unsafe-inline' 'unsafe-eval'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' data: blob:; font-src 'self' data:; connect-src 'self' http: https: ws: "
    "wss:;";

NonceSource sequence(std::uint64_t first) {
  return [next = first]() mutable { return next++; };
}

std::vector<std::string> sources(const std::string& policy, std::string_view directive) {
  const Policy parsed = Policy::parse(policy);
  const std::vector<std::string>* found = parsed.sources(directive);
  return found != nullptr ? *found : std::vector<std::string>{};
}

TEST(Policy, RoundTripsTheConfiguredPolicy) {
  const Policy policy = Policy::parse(kConfigured);
  EXPECT_EQ(policy.serialise(), kConfigured);
  EXPECT_EQ(Policy::parse(" Script-Src  'self' ;;; img-src  data: ").serialise(),
            "script-src 'self'; img-src data:;");
}

TEST(Policy, CompletesTheLandingPage) {
  const std::string_view hashes[] = {"'sha256-a'", "'sha256-b'", "'sha256-c'", "'sha256-d'",
                                     "'sha256-e'", "'sha256-f'", "'sha256-g'", "'sha256-h'"};
  const std::string page = "<style nonce=\"" + std::string(kStyleNoncePlaceholder) + "\">";
  const CompletedPage completed = complete_policy(kConfigured, page, hashes, {}, sequence(7));
  EXPECT_EQ(completed.text, "<style nonce=\"7\">");
  EXPECT_EQ(sources(completed.policy, "script-src"),
            (std::vector<std::string>{"'self'", "'unsafe-inline'", "'unsafe-eval'", "'sha256-a'",
                                      "'sha256-b'", "'sha256-c'", "'sha256-d'", "'sha256-e'",
                                      "'sha256-f'", "'sha256-g'", "'sha256-h'"}));
  EXPECT_EQ(sources(completed.policy, "style-src"),
            (std::vector<std::string>{"'self'", "'unsafe-inline'", "'nonce-7'"}));
  // Directives without nonces or hashes are untouched.
  EXPECT_EQ(sources(completed.policy, "connect-src"),
            (std::vector<std::string>{"'self'", "http:", "https:", "ws:", "wss:"}));
}

TEST(Policy, GivesEveryPlaceholderItsOwnNonce) {
  const std::string style(kStyleNoncePlaceholder);
  const std::string script(kScriptNoncePlaceholder);
  const std::string page = script + "|" + style + "|" + style + "|" + script;
  const CompletedPage completed = complete_policy("", page, {}, {}, sequence(1));
  EXPECT_EQ(completed.text, "1|3|4|2");
  EXPECT_EQ(sources(completed.policy, "script-src"),
            (std::vector<std::string>{"'self'", "'nonce-1'", "'nonce-2'"}));
  EXPECT_EQ(sources(completed.policy, "style-src"),
            (std::vector<std::string>{"'self'", "'nonce-3'", "'nonce-4'"}));
}

TEST(Policy, LeavesThePolicyAloneWithoutNoncesOrHashes) {
  const CompletedPage completed = complete_policy("img-src data:", "<p>", {}, {}, sequence(1));
  EXPECT_EQ(completed.policy, "img-src data:;");
  EXPECT_EQ(completed.text, "<p>");
}

TEST(Policy, SystemNoncesDifferBetweenLoads) {
  const NonceSource source = system_nonce_source();
  const std::string page(kStyleNoncePlaceholder);
  std::set<std::string> seen;
  for (int i = 0; i < 32; ++i) seen.insert(complete_policy(kConfigured, page, {}, {}, source).text);
  EXPECT_EQ(seen.size(), 32u);
}

}  // namespace
}  // namespace quorvex::assets
