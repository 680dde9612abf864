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

std::size_t append_well_formed_utf8(std::string& out, std::string_view text) {
  std::size_t units = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t plain = at;
    while (plain < text.size() && static_cast<unsigned char>(text[plain]) < 0x80) ++plain;
    if (plain > at) {
      out.append(text.data() + at, plain - at);
      units += plain - at;
      at = plain;
      continue;
    }
    const std::size_t length = sequence_at(text, at);
    if (length == 0) {
      out.append("\xEF\xBF\xBD");
      ++units;
      ++at;
    } else {
      out.append(text.data() + at, length);
      units += length == 4 ? 2 : 1;
      at += length;
    }
  }
  return units;
}

OutputFrame::OutputFrame(std::string_view type, std::string_view session_id, std::string_view data)
    : type_(type), session_id_(session_id) {
  data_.reserve(data.size());
  data_units_ = append_well_formed_utf8(data_, data);
}

const std::string& OutputFrame::json() const {
  if (json_) return *json_;
  std::string& text = json_.emplace();
  // Escapes rarely grow terminal output much; one reservation covers the usual frame.
  text.reserve(data_.size() + data_.size() / 8 + session_id_.size() + 64);
  text.append("{\"type\":\"");
  append_json_string_body(text, type_);
  text.append("\",\"session_id\":\"");
  append_json_string_body(text, session_id_);
  text.append("\",\"data\":\"");
  append_json_string_body(text, data_);
  text.append("\"}");
  return text;
}

const std::string* OutputFrame::binary() const {
  if (session_id_.size() > 255) return nullptr;
  if (binary_) return &*binary_;
  std::string& frame = binary_.emplace();
  frame.reserve(6 + session_id_.size() + data_.size());
  frame.push_back(static_cast<char>(type_ == "scrollback" ? 2 : 1));
  const auto units = static_cast<std::uint32_t>(data_units_);
  for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<char>((units >> shift) & 0xFF));
  frame.push_back(static_cast<char>(session_id_.size()));
  frame.append(session_id_);
  frame.append(data_);
  return &frame;
}

}  // namespace devhost
