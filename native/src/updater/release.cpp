#include "release.hpp"

#include <optional>
#include <utility>

#include <nlohmann/json.hpp>

namespace quorvex::updater {
namespace {

using nlohmann::json;

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// An absolute http(s) address with a host part and nothing that would need quoting on the wire.
bool is_http_url(std::string_view url) {
  std::size_t scheme_length = 0;
  if (starts_with_ignoring_case(url, "https://")) {
    scheme_length = 8;
  } else if (starts_with_ignoring_case(url, "http://")) {
    scheme_length = 7;
  } else {
    return false;
  }
  if (url.size() == scheme_length || url[scheme_length] == '/') return false;
  for (char c : url) {
    auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f) return false;
  }
  return true;
}

Result<std::string> optional_string(const json& doc, const char* name) {
  auto it = doc.find(name);
  if (it == doc.end() || it->is_null()) return std::string();
  if (!it->is_string()) return fail(std::string("parse release: \"") + name + "\" is not a string");
  return it->get<std::string>();
}

Result<PlatformPackage> parse_package(const std::string& key, const json& entry) {
  auto where = [&](const char* what) {
    return fail("parse release: platform \"" + key.substr(0, 64) + "\" " + what);
  };
  if (!entry.is_object()) return where("is not an object");
  auto url = entry.find("url");
  if (url == entry.end() || !url->is_string()) return where("has no \"url\" string");
  if (!is_http_url(url->get_ref<const std::string&>())) return where("has no http(s) \"url\"");
  auto signature = entry.find("signature");
  if (signature == entry.end() || !signature->is_string() ||
      signature->get_ref<const std::string&>().empty()) {
    return where("has no \"signature\" string");
  }
  return PlatformPackage{url->get<std::string>(), signature->get<std::string>()};
}

bool digits(std::string_view s, std::size_t at, std::size_t count, int& out) {
  if (at + count > s.size()) return false;
  out = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

int days_in_month(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

const PlatformPackage* Release::package_for(std::string_view platform) const {
  auto it = platforms.find(platform);
  return it == platforms.end() ? nullptr : &it->second;
}

bool is_rfc3339_date_time(std::string_view s) {
  int year, month, day, hour, minute, second;
  if (!digits(s, 0, 4, year) || s.size() < 19 || s[4] != '-' || !digits(s, 5, 2, month) ||
      s[7] != '-' || !digits(s, 8, 2, day) || (s[10] != 'T' && s[10] != 't') ||
      !digits(s, 11, 2, hour) || s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' ||
      !digits(s, 17, 2, second)) {
    return false;
  }
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
      minute > 59 || second > 60) {
    return false;
  }
  std::size_t at = 19;
  if (at < s.size() && s[at] == '.') {
    std::size_t start = ++at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    if (at == start) return false;
  }
  if (at == s.size()) return false;
  if (s[at] == 'Z' || s[at] == 'z') return at + 1 == s.size();
  int offset_hour, offset_minute;
  return (s[at] == '+' || s[at] == '-') && at + 6 == s.size() &&
         digits(s, at + 1, 2, offset_hour) && s[at + 3] == ':' &&
         digits(s, at + 4, 2, offset_minute) && offset_hour <= 23 && offset_minute <= 59;
}

Result<Release> parse_release_document(std::string_view text) {
  json doc = json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return fail("parse release: not a JSON document");
  if (!doc.is_object()) return fail("parse release: the document is not an object");

  Release release;
  auto version = doc.find("version");
  if (version == doc.end() || !version->is_string()) {
    return fail("parse release: \"version\" is not a string");
  }
  auto parsed = parse_version(version->get_ref<const std::string&>());
  if (!parsed) return parsed.error();
  release.version = std::move(parsed).value();

  auto notes = optional_string(doc, "notes");
  if (!notes) return notes.error();
  release.notes = std::move(notes).value();

  auto pub_date = optional_string(doc, "pub_date");
  if (!pub_date) return pub_date.error();
  if (!pub_date->empty() && !is_rfc3339_date_time(*pub_date)) {
    return fail("parse release: \"pub_date\" is not an RFC 3339 date-time");
  }
  release.pub_date = std::move(pub_date).value();

  auto platforms = doc.find("platforms");
  if (platforms == doc.end() || !platforms->is_object()) {
    return fail("parse release: \"platforms\" is not an object");
  }
  for (const auto& [key, entry] : platforms->items()) {
    auto package = parse_package(key, entry);
    if (!package) return package.error();
    release.platforms.emplace(key, std::move(package).value());
  }
  return release;
}

std::string_view current_platform() {
#if defined(__linux__) && defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__linux__) && defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__APPLE__) && defined(__aarch64__)
  return "darwin-aarch64";
#else
  return {};
#endif
}

Status check_release_comment(std::string_view trusted_comment, const Version& version,
                             std::string_view platform) {
  std::optional<std::string_view> signed_version;
  std::optional<std::string_view> signed_platform;
  std::size_t at = 0;
  while (at < trusted_comment.size()) {
    if (trusted_comment[at] == ' ' || trusted_comment[at] == '\t') {
      ++at;
      continue;
    }
    std::size_t end = trusted_comment.find_first_of(" \t", at);
    if (end == std::string_view::npos) end = trusted_comment.size();
    const std::string_view field = trusted_comment.substr(at, end - at);
    at = end;
    for (auto [name, slot] : {std::pair{std::string_view("version:"), &signed_version},
                              std::pair{std::string_view("platform:"), &signed_platform}}) {
      if (!field.starts_with(name)) continue;
      if (slot->has_value()) {
        return fail("check signed release: the trusted comment names " +
                    std::string(name.substr(0, name.size() - 1)) + " twice");
      }
      *slot = field.substr(name.size());
    }
  }
  if (!signed_version) return fail("check signed release: the trusted comment names no version");
  if (!signed_platform) return fail("check signed release: the trusted comment names no platform");
  auto parsed = parse_version(*signed_version);
  if (!parsed || !same_precedence(*parsed, version) || parsed->build != version.build) {
    return fail("check signed release: the package is signed as version \"" +
                std::string(signed_version->substr(0, 64)) + "\", the release document offers " +
                version.to_string());
  }
  if (*signed_platform != platform) {
    return fail("check signed release: the package is signed for \"" +
                std::string(signed_platform->substr(0, 64)) + "\", this build is " +
                std::string(platform));
  }
  return Done{};
}

}  // namespace quorvex::updater
