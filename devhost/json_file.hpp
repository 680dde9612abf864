// Small JSON files in the state directory: read whole, written atomically (temporary file,
// fsync, rename) with an explicit mode, so a crash never leaves half a file and secrets are never
// readable by other users, not even for a moment.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>

#include "result.hpp"

namespace devhost {

// Creates the directory (and its parents) if needed and restricts it to its owner.
Status ensure_private_directory(const std::filesystem::path& dir);

// The parsed file; error code "missing" when it does not exist, "invalid" when it is not JSON.
Result<nlohmann::json> read_json_file(const std::filesystem::path& file);

Status write_json_file(const std::filesystem::path& file, const nlohmann::json& value,
                       unsigned mode = 0600);

// A member of a JSON object when it exists with the wanted type, else `fallback`; for files that
// a user may have edited by hand.
template <typename T>
T field_or(const nlohmann::json& object, const char* key, T fallback) {
  if (!object.is_object()) return fallback;
  auto it = object.find(key);
  if (it == object.end()) return fallback;
  try {
    return it->template get<T>();
  } catch (const nlohmann::json::exception&) {
    return fallback;
  }
}

// JSON text for the wire or a file: invalid UTF-8 becomes U+FFFD instead of throwing.
std::string dump_json(const nlohmann::json& value, int indent = -1);

}  // namespace devhost
