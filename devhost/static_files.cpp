#include "static_files.hpp"

#include <array>
#include <utility>

namespace devhost {
namespace fs = std::filesystem;

StaticFiles::StaticFiles(fs::path root) {
  std::error_code ec;
  fs::path canonical = fs::canonical(root, ec);
  if (!ec && fs::is_directory(canonical, ec)) root_ = canonical;
}

std::optional<fs::path> StaticFiles::inside(const fs::path& relative) const {
  std::error_code ec;
  fs::path candidate = fs::canonical(root_ / relative, ec);
  if (ec || !fs::is_regular_file(candidate, ec)) return std::nullopt;
  // The canonical path must still lie under the root (a link may point elsewhere).
  auto [root_end, unused] = std::mismatch(root_.begin(), root_.end(), candidate.begin());
  (void)unused;
  if (root_end != root_.end()) return std::nullopt;
  return candidate;
}

std::optional<fs::path> StaticFiles::resolve(std::string_view request_path) const {
  if (root_.empty()) return std::nullopt;
  auto decoded = percent_decode(request_path);
  fs::path relative;
  if (decoded) {
    bool clean = true;
    for (const auto& part : fs::path(*decoded)) {
      const std::string name = part.string();
      if (name == "/" || name.empty() || name == ".") continue;
      if (name == ".." || name.find('\\') != std::string::npos) {
        clean = false;
        break;
      }
      relative /= part;
    }
    if (clean) {
      if (!relative.empty()) {
        if (auto file = inside(relative)) return file;
      }
      if (auto file = inside(relative / "index.html")) return file;
    }
  }
  return inside("index.html");
}

std::string_view content_type_for(const fs::path& file) {
  static const std::array<std::pair<std::string_view, std::string_view>, 14> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json"},
      {".webmanifest", "application/manifest+json"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".map", "application/json"},
  }};
  const std::string extension = file.extension().string();
  for (const auto& [suffix, type] : kTypes) {
    if (extension == suffix) return type;
  }
  return "application/octet-stream";
}

std::optional<std::string> percent_decode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    int high = hex(text[i + 1]);
    int low = hex(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  if (out.find('\0') != std::string::npos) return std::nullopt;
  return out;
}

}  // namespace devhost
