// The built client tree, served as the native shell serves it: the path as given, then the path
// as a folder holding index.html, then the landing page "/index.html" for anything else. Paths
// never leave the tree, not through "..", not through symbolic links.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace devhost {

class StaticFiles {
 public:
  explicit StaticFiles(std::filesystem::path root);

  // The file to serve for a request path (without query), or nothing.
  std::optional<std::filesystem::path> resolve(std::string_view request_path) const;

  bool available() const { return !root_.empty(); }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::optional<std::filesystem::path> inside(const std::filesystem::path& relative) const;

  std::filesystem::path root_;  // canonical; empty when the tree does not exist
};

std::string_view content_type_for(const std::filesystem::path& file);

// Percent-decoding of a URL path or query value; nothing when an escape is malformed or the
// result holds a NUL byte.
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace devhost
