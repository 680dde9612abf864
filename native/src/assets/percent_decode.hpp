#pragma once

#include <string>
#include <string_view>

namespace quorvex::assets {

// Decodes %XX escapes to bytes (a "%" not followed by two hex digits stays as it is), then reads
// the bytes as UTF-8, replacing every ill-formed sequence (each maximal subpart) with U+FFFD.
std::string percent_decode_lossy(std::string_view text);

// Replaces ill-formed UTF-8 in `bytes` with U+FFFD, one per maximal subpart.
std::string utf8_lossy(std::string_view bytes);

}  // namespace quorvex::assets
