// The built client tree, served as the native shell serves it: the path as given, then the path
// as a folder holding index.html, then the landing page "/index.html" for anything else. Paths
// never leave the tree, not through "..", not through symbolic links.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace devhost {

struct EncodedFile {
  std::filesystem::path file;
  std::string_view encoding;  // the Content-Encoding to send; empty for the file itself
};

class StaticFiles {
 public:
  explicit StaticFiles(std::filesystem::path root);

  // The file to serve for a request path (without query), or nothing.
  std::optional<std::filesystem::path> resolve(std::string_view request_path) const;
  // The precompressed copy ("name.br" or "name.gz") of a resolved file when the header admits
  // it; a copy that leads out of the tree (a link) is never used.
  EncodedFile choose_encoding(const std::filesystem::path& file,
                              std::string_view accept_encoding) const;
  // Whether `file` has precompressed copies inside the tree (responses vary by Accept-Encoding).
  bool has_encoded_copies(const std::filesystem::path& file) const;

  bool available() const { return !root_.empty(); }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::optional<std::filesystem::path> inside(const std::filesystem::path& relative) const;
  // Whether an absolute path under the root leads to a regular file that stays in the tree.
  bool contains(const std::filesystem::path& file) const;

  std::filesystem::path root_;  // canonical; empty when the tree does not exist
};

std::string_view content_type_for(const std::filesystem::path& file);


// Whether an Accept-Encoding header admits the content coding (a listed coding or "*", with a
// q-value above zero; codings are compared without regard to case).
bool accepts_encoding(std::string_view accept_encoding, std::string_view coding);

// The file to send for `file` under an Accept-Encoding header: the build's Brotli copy
// ("name.br") when Brotli is accepted and the copy exists, else its gzip copy ("name.gz"), else
// the file itself. Only copies that `usable` accepts count.
EncodedFile choose_encoding(const std::filesystem::path& file, std::string_view accept_encoding,
                            const std::function<bool(const std::filesystem::path&)>& usable);

// Percent-decoding of a URL path or query value; nothing when an escape is malformed or the
// result holds a NUL byte.
std::optional<std::string> percent_decode(std::string_view text);

}  // namespace devhost
