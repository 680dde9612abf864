#include "version.hpp"

#include <algorithm>
#include <charconv>
#include <limits>

namespace quorvex::updater {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

// A numeric part: digits only, no leading zero unless it is "0", fits in 64 bits.
bool parse_number(std::string_view s, std::uint64_t& out) {
  if (s.empty() || !all_digits(s) || (s.size() > 1 && s[0] == '0')) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = s.find(sep, start);
    if (at == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

bool valid_identifiers(std::string_view s, bool numeric_without_leading_zero) {
  for (std::string_view id : split(s, '.')) {
    if (id.empty() || !std::all_of(id.begin(), id.end(), is_identifier_char)) return false;
    if (numeric_without_leading_zero && all_digits(id) && id.size() > 1 && id[0] == '0') {
      return false;
    }
  }
  return true;
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  bool a_num = all_digits(a);
  bool b_num = all_digits(b);
  if (a_num && b_num) {
    // Equal-length digit strings without leading zeros compare like numbers; this also covers
    // identifiers too long for 64 bits.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::string Version::to_string() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  for (std::size_t i = 0; i < pre_release.size(); ++i) {
    out += (i == 0 ? "-" : ".") + pre_release[i];
  }
  if (!build.empty()) out += "+" + build;
  return out;
}

Result<Version> parse_version(std::string_view text) {
  auto invalid = [&] {
    return fail("parse version: not a semantic version: \"" + std::string(text.substr(0, 64)) +
                "\"");
  };
  Version v;
  std::string_view core = text;
  if (std::size_t plus = core.find('+'); plus != std::string_view::npos) {
    std::string_view build = core.substr(plus + 1);
    if (!valid_identifiers(build, false)) return invalid();
    v.build = std::string(build);
    core = core.substr(0, plus);
  }
  if (std::size_t dash = core.find('-'); dash != std::string_view::npos) {
    std::string_view pre = core.substr(dash + 1);
    if (!valid_identifiers(pre, true)) return invalid();
    for (std::string_view id : split(pre, '.')) v.pre_release.emplace_back(id);
    core = core.substr(0, dash);
  }
  std::vector<std::string_view> numbers = split(core, '.');
  if (numbers.size() != 3 || !parse_number(numbers[0], v.major) ||
      !parse_number(numbers[1], v.minor) || !parse_number(numbers[2], v.patch)) {
    return invalid();
  }
  return v;
}

std::strong_ordering compare(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  if (a.pre_release.empty() || b.pre_release.empty()) {
    // A release outranks any of its pre-releases.
    return a.pre_release.empty() <=> b.pre_release.empty();
  }
  std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < n; ++i) {
    if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c;
  }
  return a.pre_release.size() <=> b.pre_release.size();
}

}  // namespace quorvex::updater
