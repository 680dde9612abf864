#include "static_files.hpp"

#include <array>
#include <cctype>
#include <cstdlib>
#include <utility>

namespace devhost {
namespace fs = std::filesystem;

StaticFiles::StaticFiles(fs::path root) {
  std::error_code ec;
  fs::path canonical = fs::canonical(root, ec);
  if (!ec && fs::is_directory(canonical, ec)) root_ = canonical;
}

bool StaticFiles::contains(const fs::path& file) const {
  if (root_.empty()) return false;
  return inside(file.lexically_relative(root_)).has_value();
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

namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool same_coding(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// The q-value of one "coding;q=x" element; 1 without one, 0 when it cannot be read.
double quality(std::string_view parameters) {
  while (!parameters.empty()) {
    auto semicolon = parameters.find(';');
    std::string_view parameter = trim(parameters.substr(0, semicolon));
    parameters = semicolon == std::string_view::npos ? std::string_view()
                                                     : parameters.substr(semicolon + 1);
    if (parameter.size() < 2 || (parameter[0] != 'q' && parameter[0] != 'Q') ||
        parameter[1] != '=') {
      continue;
    }
    std::string value(trim(parameter.substr(2)));
    char* end = nullptr;
    double q = std::strtod(value.c_str(), &end);
    if (value.empty() || end != value.c_str() + value.size()) return 0;
    return q;
  }
  return 1;
}

fs::path with_suffix(const fs::path& file, std::string_view suffix) {
  fs::path copy = file;
  copy += std::string(suffix);
  return copy;
}

}  // namespace

bool accepts_encoding(std::string_view accept_encoding, std::string_view coding) {
  std::optional<double> listed;
  std::optional<double> any;
  while (!accept_encoding.empty()) {
    auto comma = accept_encoding.find(',');
    std::string_view element = accept_encoding.substr(0, comma);
    accept_encoding = comma == std::string_view::npos ? std::string_view()
                                                      : accept_encoding.substr(comma + 1);
    auto semicolon = element.find(';');
    std::string_view name = trim(element.substr(0, semicolon));
    double q = semicolon == std::string_view::npos ? 1 : quality(element.substr(semicolon + 1));
    if (same_coding(name, coding)) listed = q;
    else if (name == "*") any = q;
  }
  if (listed) return *listed > 0;
  return any && *any > 0;
}

EncodedFile choose_encoding(const fs::path& file, std::string_view accept_encoding,
                            const std::function<bool(const fs::path&)>& usable) {
  if (accepts_encoding(accept_encoding, "br")) {
    fs::path brotli = with_suffix(file, ".br");
    if (usable(brotli)) return {brotli, "br"};
  }
  if (accepts_encoding(accept_encoding, "gzip")) {
    fs::path gzip = with_suffix(file, ".gz");
    if (usable(gzip)) return {gzip, "gzip"};
  }
  return {file, ""};
}

EncodedFile StaticFiles::choose_encoding(const fs::path& file,
                                         std::string_view accept_encoding) const {
  // The copy is judged like any requested file: its real path must lie in the tree.
  EncodedFile chosen = devhost::choose_encoding(
      file, accept_encoding, [this](const fs::path& copy) { return contains(copy); });
  if (!chosen.encoding.empty()) chosen.file = *inside(chosen.file.lexically_relative(root_));
  return chosen;
}

bool StaticFiles::has_encoded_copies(const fs::path& file) const {
  return contains(with_suffix(file, ".br")) || contains(with_suffix(file, ".gz"));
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
