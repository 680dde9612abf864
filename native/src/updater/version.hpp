// Semantic versions (semver 2.0.0): parsing and precedence. Build metadata is kept for display but
// takes no part in comparison; a pre-release ranks below its release.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "result.hpp"

namespace quorvex::updater {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers, empty for a release
  std::string build;                     // after '+', ignored by comparison

  std::string to_string() const;
};

// Parses "MAJOR.MINOR.PATCH[-PRE][+BUILD]" strictly: no leading "v", no leading zeros in numeric
// parts, no empty identifiers. Fails with a message naming the text when it is not a version.
Result<Version> parse_version(std::string_view text);

// Precedence order of semver 2.0.0 section 11.
std::strong_ordering compare(const Version& a, const Version& b);

inline bool operator<(const Version& a, const Version& b) { return compare(a, b) < 0; }
inline bool operator>(const Version& a, const Version& b) { return compare(a, b) > 0; }
inline bool same_precedence(const Version& a, const Version& b) { return compare(a, b) == 0; }

}  // namespace quorvex::updater
