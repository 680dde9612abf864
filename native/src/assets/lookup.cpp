#include "assets/lookup.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

#include "assets/percent_decode.hpp"

namespace quorvex::assets {

const AssetEntry* AssetTable::find(std::string_view key) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const AssetEntry& entry, std::string_view k) { return entry.key < k; });
  if (it == entries.end() || it->key != key) return nullptr;
  return &*it;
}

std::span<const std::string_view> AssetTable::script_hashes_of(std::string_view key) const {
  for (const PageHashes& page : page_hashes) {
    if (page.key == key) return page.script_hashes;
  }
  return {};
}

std::string normalise_request_path(std::string_view raw_path) {
  if (!raw_path.empty() && raw_path.back() == '/') raw_path.remove_suffix(1);
  std::string path = percent_decode_lossy(raw_path);
  if (path.empty()) return "index.html";
  if (path.front() == '/') path.erase(0, 1);
  return path;
}

Result<const AssetEntry*> lookup(const AssetTable& table, std::string_view normalised_path,
                                 const MissLog& on_miss) {
  const std::string path(normalised_path);
  const std::array<std::string, 4> candidates = {path, path + ".html", path + "/index.html",
                                                 "index.html"};
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (const AssetEntry* entry = table.find("/" + candidates[i])) return entry;
    if (on_miss) on_miss(candidates[i], i + 1 < candidates.size() ? candidates[i + 1] : "");
  }
  return make_error("asset-not-found", "find asset: no entry for " + path + " nor index.html");
}

Result<std::string> decompress(const AssetEntry& entry) {
  std::string out(entry.served_size, '\0');
  std::size_t decoded = out.size();
  const BrotliDecoderResult status = BrotliDecoderDecompress(
      entry.stored.size(), entry.stored.data(), &decoded, reinterpret_cast<std::uint8_t*>(out.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != entry.served_size) {
    return make_error("asset-corrupt", "decompress asset: " + std::string(entry.key));
  }
  return out;
}

std::string_view content_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes = {{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".map", "application/json"},
      {".txt", "text/plain; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".webp", "image/webp"},
      {".ico", "image/x-icon"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".ttf", "font/ttf"},
      {".wasm", "application/wasm"},
      {".wav", "audio/wav"},
      {".dmg", "application/x-apple-diskimage"},
      {".deb", "application/vnd.debian.binary-package"},
  }};
  const std::size_t slash = key.rfind('/');
  const std::size_t dot = key.rfind('.');
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    std::string extension(key.substr(dot));
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const auto& [ext, type] : kTypes) {
      if (ext == extension) return type;
    }
  }
  return "application/octet-stream";
}

Result<Response> answer_request(const AssetTable& table, std::string_view configured_policy,
                                std::string_view raw_path, const NonceSource& next_nonce,
                                const MissLog& on_miss) {
  const std::string path = normalise_request_path(raw_path);
  Result<const AssetEntry*> found = lookup(table, path, on_miss);
  if (!found) return found.error();
  const AssetEntry& entry = *found.value();
  Result<std::string> bytes = decompress(entry);
  if (!bytes) return bytes.error();

  Response response;
  response.key = std::string(entry.key);
  response.content_type = content_type_for(entry.key);
  if (entry.key.ends_with(".html")) {
    std::vector<std::string_view> hashes(table.global_script_hashes.begin(),
                                         table.global_script_hashes.end());
    const auto own = table.script_hashes_of(entry.key);
    hashes.insert(hashes.end(), own.begin(), own.end());
    CompletedPage page = complete_policy(configured_policy, bytes.value(), hashes, {}, next_nonce);
    response.body = std::move(page.text);
    response.content_security_policy = std::move(page.policy);
  } else {
    response.body = std::move(bytes.value());
  }
  return response;
}

}  // namespace quorvex::assets
