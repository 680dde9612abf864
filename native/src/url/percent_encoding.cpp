#include "url/percent_encoding.hpp"

namespace quorvex::url {

bool is_ascii_hex_digit(unsigned char byte) {
  return (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'f') ||
         (byte >= 'A' && byte <= 'F');
}

bool is_ascii_alpha(unsigned char byte) {
  return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

bool is_ascii_digit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

unsigned char ascii_lower(unsigned char byte) {
  return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte + ('a' - 'A')) : byte;
}

bool in_encode_set(unsigned char byte, EncodeSet set) {
  // Each case falls through to the set it extends; the fragment set is the one exception.
  if (byte < 0x20 || byte > 0x7E) return true;
  switch (set) {
    case EncodeSet::kC0Control:
      return false;
    case EncodeSet::kFragment:
      return byte == ' ' || byte == '"' || byte == '<' || byte == '>' || byte == '`';
    case EncodeSet::kFormUrlencoded:
      if (byte == '!' || (byte >= '\'' && byte <= ')') || byte == '~') return true;
      [[fallthrough]];
    case EncodeSet::kComponent:
      if ((byte >= '$' && byte <= '&') || byte == '+' || byte == ',') return true;
      [[fallthrough]];
    case EncodeSet::kUserinfo:
      if (byte == '/' || byte == ':' || byte == ';' || byte == '=' || byte == '@' ||
          (byte >= '[' && byte <= '^') || byte == '|') {
        return true;
      }
      [[fallthrough]];
    case EncodeSet::kPath:
      if (byte == '?' || byte == '^' || byte == '`' || byte == '{' || byte == '}') return true;
      [[fallthrough]];
    case EncodeSet::kQuery:
      return byte == ' ' || byte == '"' || byte == '#' || byte == '<' || byte == '>';
    case EncodeSet::kSpecialQuery:
      return byte == '\'' || in_encode_set(byte, EncodeSet::kQuery);
  }
  return true;
}

std::string percent_encode(std::string_view text, EncodeSet set, bool space_as_plus) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (space_as_plus && byte == ' ') {
      out.push_back('+');
    } else if (in_encode_set(byte, set)) {
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0xF]);
    } else {
      out.push_back(ch);
    }
  }
  return out;
}

namespace {
int hex_value(unsigned char byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  return byte - 'A' + 10;
}
}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() &&
        is_ascii_hex_digit(static_cast<unsigned char>(text[i + 1])) &&
        is_ascii_hex_digit(static_cast<unsigned char>(text[i + 2]))) {
      out.push_back(static_cast<char>(hex_value(static_cast<unsigned char>(text[i + 1])) * 16 +
                                      hex_value(static_cast<unsigned char>(text[i + 2]))));
      i += 2;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code_point >> 6)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else if (code_point < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code_point >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code_point >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code_point >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code_point & 0x3F)));
  }
}

namespace {

// The Encoding Standard's UTF-8 decoder, calling `emit` with each code point (U+FFFD for every
// maximal ill-formed subpart).
template <typename Emit>
void decode_utf8(std::string_view bytes, Emit emit) {
  char32_t code_point = 0;
  int bytes_needed = 0;
  int bytes_seen = 0;
  unsigned char lower = 0x80;
  unsigned char upper = 0xBF;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (bytes_needed == 0) {
      if (byte <= 0x7F) {
        emit(byte);
      } else if (byte >= 0xC2 && byte <= 0xDF) {
        bytes_needed = 1;
        code_point = byte & 0x1F;
      } else if (byte >= 0xE0 && byte <= 0xEF) {
        if (byte == 0xE0) lower = 0xA0;
        if (byte == 0xED) upper = 0x9F;
        bytes_needed = 2;
        code_point = byte & 0xF;
      } else if (byte >= 0xF0 && byte <= 0xF4) {
        if (byte == 0xF0) lower = 0x90;
        if (byte == 0xF4) upper = 0x8F;
        bytes_needed = 3;
        code_point = byte & 0x7;
      } else {
        emit(0xFFFD);
      }
      continue;
    }
    if (byte < lower || byte > upper) {
      code_point = 0;
      bytes_needed = 0;
      bytes_seen = 0;
      lower = 0x80;
      upper = 0xBF;
      emit(0xFFFD);
      --i;  // the byte starts over as a fresh sequence
      continue;
    }
    lower = 0x80;
    upper = 0xBF;
    code_point = (code_point << 6) | (byte & 0x3F);
    if (++bytes_seen == bytes_needed) {
      emit(code_point);
      code_point = 0;
      bytes_needed = 0;
      bytes_seen = 0;
    }
  }
  if (bytes_needed != 0) emit(0xFFFD);
}

}  // namespace

std::string utf8_decode_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  decode_utf8(bytes, [&out](char32_t code_point) { append_utf8(out, code_point); });
  return out;
}

std::u32string utf8_to_code_points(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  decode_utf8(utf8, [&out](char32_t code_point) { out.push_back(code_point); });
  return out;
}

}  // namespace quorvex::url
