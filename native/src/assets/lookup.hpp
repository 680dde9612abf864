// Answering a request for embedded content: path normalisation, the lookup order, Brotli
// decompression, content types and, for HTML pages, the completed security policy.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "assets/asset_table.hpp"
#include "assets/csp.hpp"
#include "shell/result.hpp"

namespace quorvex::assets {

// Steps before the lookup: drop one trailing "/", percent-decode (lossy UTF-8), use "index.html"
// for an empty path, otherwise drop one leading "/".
std::string normalise_request_path(std::string_view raw_path);

// Called for each candidate that misses, with the next candidate to try.
using MissLog = std::function<void(std::string_view missing, std::string_view next)>;

// Tries the path, the path + ".html", the path + "/index.html", then "index.html".
// Fails with "asset-not-found" only when even "index.html" is missing.
Result<const AssetEntry*> lookup(const AssetTable& table, std::string_view normalised_path,
                                 const MissLog& on_miss = {});

Result<std::string> decompress(const AssetEntry& entry);

// Content type by the key's extension; HTML carries its charset.
std::string_view content_type_for(std::string_view key);

struct Response {
  std::string key;  // the asset that answered
  std::string body;
  std::string_view content_type;
  std::optional<std::string> content_security_policy;  // set for HTML pages
};

Result<Response> answer_request(const AssetTable& table, std::string_view configured_policy,
                                std::string_view raw_path, const NonceSource& next_nonce,
                                const MissLog& on_miss = {});

}  // namespace quorvex::assets
