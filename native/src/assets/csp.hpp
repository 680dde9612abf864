// Content security policy of the served HTML pages: parsing, per-page completion with fresh
// nonces and the build's script digests, and serialisation back into one header value.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvex::assets {

// Directives in the order they were written; names are lower-cased, sources kept as written.
class Policy {
 public:
  static Policy parse(std::string_view text);
  std::string serialise() const;

  const std::vector<std::string>* sources(std::string_view directive) const;
  std::vector<std::string>& sources_of(std::string_view directive);  // creates it when missing

 private:
  std::vector<std::pair<std::string, std::vector<std::string>>> directives_;
};

using NonceSource = std::function<std::uint64_t()>;

// A nonce source backed by the operating system's random generator.
NonceSource system_nonce_source();

struct CompletedPage {
  std::string text;    // the page with every nonce placeholder replaced
  std::string policy;  // the Content-Security-Policy header value
};

// Completes `configured_policy` for one load of an HTML page: each occurrence of a nonce
// placeholder in the page gets its own fresh nonce; script-src (style-src) then holds 'self',
// the nonces and the given hashes whenever there is at least one of them.
CompletedPage complete_policy(std::string_view configured_policy, std::string_view page_text,
                              std::span<const std::string_view> script_hashes,
                              std::span<const std::string_view> style_hashes,
                              const NonceSource& next_nonce);

}  // namespace quorvex::assets
