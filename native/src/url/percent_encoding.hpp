// Percent-encoding, percent-decoding and lossy UTF-8 decoding as the WHATWG URL Standard and the
// Encoding Standard define them. Every function works on UTF-8 byte strings and never fails:
// invalid UTF-8 turns into U+FFFD, so results are always valid UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvex::url {

// The named percent-encode sets of the URL Standard, each a superset of the one before it except
// where noted. Every set contains all bytes above 0x7E, so non-ASCII text is always encoded.
enum class EncodeSet : std::uint8_t {
  kC0Control,
  kFragment,  // not a superset of kC0Control's successors: it adds ` but not #
  kQuery,
  kSpecialQuery,
  kPath,
  kUserinfo,
  kComponent,
  kFormUrlencoded,
};

// Whether the byte must be written as %XX in the given set.
bool in_encode_set(unsigned char byte, EncodeSet set);

// UTF-8 percent-encodes `text` (UTF-8 bytes) with upper-case hex digits. With `space_as_plus`,
// a space becomes "+" instead of "%20" (the form-urlencoded serializer's rule).
std::string percent_encode(std::string_view text, EncodeSet set, bool space_as_plus = false);

// Replaces every "%" followed by two hex digits with that byte; any other "%" stays as it is.
// The result may be any bytes; pass it through utf8_decode_lossy before treating it as text.
std::string percent_decode(std::string_view text);

// "UTF-8 decode without BOM": returns `bytes` with every ill-formed sequence replaced by U+FFFD
// (one per maximal subpart, as the Encoding Standard's decoder does).
std::string utf8_decode_lossy(std::string_view bytes);

// Decodes valid UTF-8 (as produced by utf8_decode_lossy) into code points.
std::u32string utf8_to_code_points(std::string_view utf8);

// Appends the UTF-8 encoding of one code point.
void append_utf8(std::string& out, char32_t code_point);

bool is_ascii_hex_digit(unsigned char byte);
bool is_ascii_alpha(unsigned char byte);
bool is_ascii_digit(unsigned char byte);
unsigned char ascii_lower(unsigned char byte);

}  // namespace quorvex::url
