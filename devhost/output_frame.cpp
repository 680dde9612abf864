#include "output_frame.hpp"

#include <array>
#include <cstdint>

namespace devhost {
namespace {

// What to do with each byte: 0 copy as it is, 1 a short escape, 2 a \u00XX escape, 3 the lead of
// a multi-byte sequence (or a byte that cannot start one).
constexpr std::array<std::uint8_t, 256> kByteClass = [] {
  std::array<std::uint8_t, 256> table{};
  for (int byte = 0; byte < 0x20; ++byte) table[byte] = 2;
  for (int byte : {'\b', '\f', '\n', '\r', '\t', '"', '\\'}) table[byte] = 1;
  for (int byte = 0x80; byte < 0x100; ++byte) table[byte] = 3;
  return table;
}();

char short_escape(unsigned char byte) {
  switch (byte) {
    case '\b':
      return 'b';
    case '\f':
      return 'f';
    case '\n':
      return 'n';
    case '\r':
      return 'r';
    case '\t':
      return 't';
    default:
      return static_cast<char>(byte);  // '"' and '\\'
  }
}

bool continues(std::string_view text, std::size_t at, unsigned char low = 0x80,
               unsigned char high = 0xBF) {
  if (at >= text.size()) return false;
  const auto byte = static_cast<unsigned char>(text[at]);
  return byte >= low && byte <= high;
}

// Length of the well-formed UTF-8 sequence at `at` (2 to 4), or 0 when it is not one (Unicode's
// table of well-formed byte sequences: no overlong forms, no surrogates, nothing past U+10FFFF).
std::size_t sequence_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead >= 0xC2 && lead <= 0xDF) return continues(text, at + 1) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    return continues(text, at + 1, low, high) && continues(text, at + 2) ? 3 : 0;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    return continues(text, at + 1, low, high) && continues(text, at + 2) && continues(text, at + 3)
               ? 4
               : 0;
  }
  return 0;
}

}  // namespace

std::size_t append_json_string_body(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::size_t units = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // Runs of bytes that need nothing are copied at once.
    std::size_t plain = at;
    while (plain < text.size() && kByteClass[static_cast<unsigned char>(text[plain])] == 0) ++plain;
    if (plain > at) {
      out.append(text.data() + at, plain - at);
      units += plain - at;
      at = plain;
      continue;
    }
    const auto byte = static_cast<unsigned char>(text[at]);
    switch (kByteClass[byte]) {
      case 1:
        out.push_back('\\');
        out.push_back(short_escape(byte));
        ++units;
        ++at;
        break;
      case 2: {
        const char escape[] = {'\\', 'u', '0', '0', kHex[byte >> 4], kHex[byte & 0xF]};
        out.append(escape, sizeof escape);
        ++units;
        ++at;
        break;
      }
      default: {
        const std::size_t length = sequence_at(text, at);
        if (length == 0) {
          out.append("\xEF\xBF\xBD");  // U+FFFD for each byte that is not part of a character
          ++units;
          ++at;
        } else {
          out.append(text.data() + at, length);
          units += length == 4 ? 2 : 1;  // beyond the BMP: a surrogate pair
          at += length;
        }
      }
    }
  }
  return units;
}

OutputFrame output_frame(std::string_view type, std::string_view session_id,
                         std::string_view data) {
  OutputFrame frame;
  // Escapes rarely grow terminal output much; one reservation covers the usual frame.
  frame.text.reserve(data.size() + data.size() / 8 + session_id.size() + 64);
  frame.text.append("{\"type\":\"");
  append_json_string_body(frame.text, type);
  frame.text.append("\",\"session_id\":\"");
  append_json_string_body(frame.text, session_id);
  frame.text.append("\",\"data\":\"");
  frame.data_units = append_json_string_body(frame.text, data);
  frame.text.append("\"}");
  return frame;
}

}  // namespace devhost
