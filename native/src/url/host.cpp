#include "url/host.hpp"

#include <array>
#include <cstdint>
#include <vector>

#include "url/percent_encoding.hpp"

namespace quorvex::url {

namespace {

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

bool is_forbidden_host_byte(unsigned char byte) {
  switch (byte) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
      return true;
    default:
      return false;
  }
}

bool is_forbidden_domain_byte(unsigned char byte) {
  return is_forbidden_host_byte(byte) || byte <= 0x1F || byte == '%' || byte == 0x7F;
}

bool is_ascii(std::string_view text) {
  for (char ch : text) {
    if (static_cast<unsigned char>(ch) > 0x7F) return false;
  }
  return true;
}

// ---- Punycode (RFC 3492) ----

constexpr std::uint32_t kBase = 36;
constexpr std::uint32_t kTMin = 1;
constexpr std::uint32_t kTMax = 26;
constexpr std::uint32_t kSkew = 38;
constexpr std::uint32_t kDamp = 700;
constexpr std::uint32_t kInitialBias = 72;
constexpr std::uint32_t kInitialN = 128;
constexpr std::uint64_t kMaxValue = 0x7FFFFFFF;

std::uint32_t adapt(std::uint64_t delta, std::uint64_t points, bool first_time) {
  delta = first_time ? delta / kDamp : delta / 2;
  delta += delta / points;
  std::uint32_t k = 0;
  while (delta > ((kBase - kTMin) * kTMax) / 2) {
    delta /= kBase - kTMin;
    k += kBase;
  }
  return static_cast<std::uint32_t>(k + (kBase - kTMin + 1) * delta / (delta + kSkew));
}

std::uint32_t threshold(std::uint32_t k, std::uint32_t bias) {
  if (k <= bias) return kTMin;
  if (k >= bias + kTMax) return kTMax;
  return k - bias;
}

char encode_digit(std::uint64_t digit) {
  return static_cast<char>(digit < 26 ? 'a' + digit : '0' + (digit - 26));
}

std::optional<std::uint32_t> decode_digit(char ch) {
  if (ch >= '0' && ch <= '9') return static_cast<std::uint32_t>(ch - '0' + 26);
  if (ch >= 'a' && ch <= 'z') return static_cast<std::uint32_t>(ch - 'a');
  if (ch >= 'A' && ch <= 'Z') return static_cast<std::uint32_t>(ch - 'A');
  return std::nullopt;
}

// ---- UTS #46 mapping (the subset documented in the header) ----

enum class Mapping { kKeep, kIgnore, kDisallow };

// Maps one code point, appending the result to `out`.
Mapping map_code_point(char32_t cp, std::u32string& out) {
  if (cp < 0x80) {
    out.push_back(cp >= 'A' && cp <= 'Z' ? cp + 0x20 : cp);
    return Mapping::kKeep;
  }
  if (cp == 0xFFFD || (cp >= 0x80 && cp <= 0x9F) || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return Mapping::kDisallow;
  }
  if (cp == 0xAD || cp == 0x200B || cp == 0xFEFF) return Mapping::kIgnore;
  if (cp == 0xA0) {
    out.push_back(' ');
  } else if (cp == 0x3002 || cp == 0xFF0E || cp == 0xFF61) {
    out.push_back('.');
  } else if (cp >= 0xFF01 && cp <= 0xFF5E) {
    return map_code_point(cp - 0xFEE0, out);
  } else if (cp >= 0x2460 && cp <= 0x2473) {  // circled numbers one to twenty
    for (char digit : std::to_string(cp - 0x245F)) out.push_back(static_cast<char32_t>(digit));
  } else if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) {
    out.push_back(cp + 0x20);
  } else if (cp == 0x130) {
    out.push_back('i');
    out.push_back(0x307);
  } else if ((cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177)) {
    out.push_back(cp | 1);
  } else if ((cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E)) {
    out.push_back((cp & 1) ? cp + 1 : cp);
  } else if (cp == 0x178) {
    out.push_back(0xFF);
  } else if (cp == 0x17F) {
    out.push_back('s');
  } else if (cp >= 0x391 && cp <= 0x3A9 && cp != 0x3A2) {
    out.push_back(cp + 0x20);
  } else if (cp >= 0x410 && cp <= 0x42F) {
    out.push_back(cp + 0x20);
  } else if (cp >= 0x400 && cp <= 0x40F) {
    out.push_back(cp + 0x50);
  } else {
    out.push_back(cp);
  }
  return Mapping::kKeep;
}

// ---- IPv4 ----

// The IPv4 number parser; values beyond 32 bits saturate, which is enough for the range checks.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  std::uint64_t radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char ch : input) {
    const auto byte = static_cast<unsigned char>(ch);
    std::uint64_t digit = 0;
    if (is_ascii_digit(byte)) {
      digit = byte - '0';
    } else if (radix == 16 && is_ascii_hex_digit(byte)) {
      digit = ascii_lower(byte) - 'a' + 10;
    } else {
      return std::nullopt;
    }
    if (digit >= radix) return std::nullopt;
    value = std::min<std::uint64_t>(value * radix + digit, std::uint64_t{1} << 40);
  }
  return value;
}

bool ends_in_a_number(std::string_view input) {
  std::vector<std::string_view> parts = split(input, '.');
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty()) {
    bool all_digits = true;
    for (char ch : last) all_digits = all_digits && is_ascii_digit(static_cast<unsigned char>(ch));
    if (all_digits) return true;
  }
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view input) {
  std::vector<std::string_view> parts = split(input, '.');
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  if (numbers.back() >= (std::uint64_t{1} << (8 * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    address += numbers[i] << (8 * (3 - i));
  }
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> shift) & 0xFF);
    if (shift != 0) out.push_back('.');
  }
  return out;
}

// ---- IPv6 ----

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> address{};
  std::size_t piece_index = 0;
  std::optional<std::size_t> compress;
  std::size_t pointer = 0;
  const auto at = [&](std::size_t i) -> int {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : -1;
  };
  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':') return std::nullopt;
    pointer += 2;
    compress = ++piece_index;
  }
  while (at(pointer) != -1) {
    if (piece_index == 8) return std::nullopt;
    if (at(pointer) == ':') {
      if (compress) return std::nullopt;
      ++pointer;
      compress = ++piece_index;
      continue;
    }
    std::uint32_t value = 0;
    std::size_t length = 0;
    while (length < 4 && at(pointer) != -1 &&
           is_ascii_hex_digit(static_cast<unsigned char>(at(pointer)))) {
      const auto byte = static_cast<unsigned char>(at(pointer));
      value = value * 16 + (is_ascii_digit(byte) ? byte - '0' : ascii_lower(byte) - 'a' + 10);
      ++pointer;
      ++length;
    }
    if (at(pointer) == '.') {
      if (length == 0) return std::nullopt;
      pointer -= length;
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(pointer) != -1) {
        std::optional<std::uint32_t> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        if (at(pointer) == -1 || !is_ascii_digit(static_cast<unsigned char>(at(pointer)))) {
          return std::nullopt;
        }
        while (at(pointer) != -1 && is_ascii_digit(static_cast<unsigned char>(at(pointer)))) {
          const std::uint32_t number = static_cast<std::uint32_t>(at(pointer) - '0');
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        address[piece_index] =
            static_cast<std::uint16_t>(address[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(pointer) == ':') {
      ++pointer;
      if (at(pointer) == -1) return std::nullopt;
    } else if (at(pointer) != -1) {
      return std::nullopt;
    }
    address[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  if (compress) {
    std::size_t swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(address[piece_index], address[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialize_ipv6(const std::array<std::uint16_t, 8>& address) {
  // The first longest run of two or more zero pieces is compressed.
  std::optional<std::size_t> compress;
  std::size_t longest = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < 8 && address[end] == 0) ++end;
    if (end - i > longest) {
      longest = end - i;
      compress = i;
    }
    i = end;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore_zero && address[i] == 0) continue;
    ignore_zero = false;
    if (compress == i) {
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    std::string piece;
    std::uint16_t value = address[i];
    do {
      piece.insert(piece.begin(), kHex[value & 0xF]);
      value >>= 4;
    } while (value != 0);
    out += piece;
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

}  // namespace

std::optional<std::string> punycode_encode(std::u32string_view input) {
  std::string out;
  for (char32_t cp : input) {
    if (cp < 0x80) out.push_back(static_cast<char>(cp));
  }
  const std::uint64_t basic = out.size();
  std::uint64_t handled = basic;
  if (basic > 0) out.push_back('-');
  std::uint64_t n = kInitialN;
  std::uint64_t delta = 0;
  std::uint32_t bias = kInitialBias;
  while (handled < input.size()) {
    std::uint64_t m = kMaxValue;
    for (char32_t cp : input) {
      if (cp >= n && cp < m) m = cp;
    }
    if ((m - n) > (kMaxValue - delta) / (handled + 1)) return std::nullopt;
    delta += (m - n) * (handled + 1);
    n = m;
    for (char32_t cp : input) {
      if (cp < n && ++delta > kMaxValue) return std::nullopt;
      if (cp != n) continue;
      std::uint64_t q = delta;
      for (std::uint32_t k = kBase;; k += kBase) {
        const std::uint32_t t = threshold(k, bias);
        if (q < t) break;
        out.push_back(encode_digit(t + (q - t) % (kBase - t)));
        q = (q - t) / (kBase - t);
      }
      out.push_back(encode_digit(q));
      bias = adapt(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
  }
  return out;
}

std::optional<std::u32string> punycode_decode(std::string_view input) {
  std::u32string out;
  const std::size_t delimiter = input.rfind('-');
  std::size_t in = 0;
  if (delimiter != std::string_view::npos) {
    for (std::size_t i = 0; i < delimiter; ++i) {
      if (static_cast<unsigned char>(input[i]) >= 0x80) return std::nullopt;
      out.push_back(static_cast<unsigned char>(input[i]));
    }
    in = delimiter + 1;
  }
  std::uint64_t n = kInitialN;
  std::uint64_t i = 0;
  std::uint32_t bias = kInitialBias;
  while (in < input.size()) {
    const std::uint64_t old_i = i;
    std::uint64_t weight = 1;
    for (std::uint32_t k = kBase;; k += kBase) {
      if (in >= input.size()) return std::nullopt;
      const auto digit = decode_digit(input[in++]);
      if (!digit) return std::nullopt;
      if (*digit > (kMaxValue - i) / weight) return std::nullopt;
      i += *digit * weight;
      const std::uint32_t t = threshold(k, bias);
      if (*digit < t) break;
      if (weight > kMaxValue / (kBase - t)) return std::nullopt;
      weight *= kBase - t;
    }
    const std::uint64_t length = out.size() + 1;
    bias = adapt(i - old_i, length, old_i == 0);
    if (i / length > kMaxValue - n) return std::nullopt;
    n += i / length;
    i %= length;
    if (n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF)) return std::nullopt;
    out.insert(out.begin() + static_cast<std::ptrdiff_t>(i), static_cast<char32_t>(n));
    ++i;
  }
  return out;
}

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::string result;
  if (is_ascii(domain)) {
    result.reserve(domain.size());
    for (char ch : domain)
      result.push_back(static_cast<char>(ascii_lower(static_cast<unsigned char>(ch))));
  } else {
    std::u32string mapped;
    for (char32_t cp : utf8_to_code_points(domain)) {
      if (map_code_point(cp, mapped) == Mapping::kDisallow) return std::nullopt;
    }
    std::string mapped_utf8;
    for (char32_t cp : mapped) append_utf8(mapped_utf8, cp);
    bool first = true;
    for (std::string_view label : split(mapped_utf8, '.')) {
      if (!first) result.push_back('.');
      first = false;
      if (label.substr(0, 4) == "xn--") {
        if (!is_ascii(label)) return std::nullopt;
        const auto decoded = punycode_decode(label.substr(4));
        if (!decoded || decoded->empty()) return std::nullopt;
        bool any_non_ascii = false;
        for (char32_t cp : *decoded) any_non_ascii = any_non_ascii || cp >= 0x80;
        if (!any_non_ascii) return std::nullopt;
        result += label;
      } else if (is_ascii(label)) {
        result += label;
      } else {
        const auto encoded = punycode_encode(utf8_to_code_points(label));
        if (!encoded) return std::nullopt;
        result += "xn--";
        result += *encoded;
      }
    }
  }
  if (result.empty()) return std::nullopt;
  for (char ch : result) {
    if (is_forbidden_domain_byte(static_cast<unsigned char>(ch))) return std::nullopt;
  }
  return result;
}

std::optional<std::string> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']') return std::nullopt;
    const auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return serialize_ipv6(*address);
  }
  if (is_opaque) {
    for (char ch : input) {
      if (is_forbidden_host_byte(static_cast<unsigned char>(ch))) return std::nullopt;
    }
    return percent_encode(input, EncodeSet::kC0Control);
  }
  if (input.empty()) return std::nullopt;
  const std::string domain = utf8_decode_lossy(percent_decode(input));
  auto ascii_domain = domain_to_ascii(domain);
  if (!ascii_domain) return std::nullopt;
  if (ends_in_a_number(*ascii_domain)) return parse_ipv4(*ascii_domain);
  return ascii_domain;
}

}  // namespace quorvex::url
