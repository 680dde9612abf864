// The release document served at "/releases/latest.json" on the update host: the newest version,
// its notes and date, and one signed package per platform. docs/releases.md describes the format.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "result.hpp"
#include "version.hpp"

namespace quorvex::updater {

struct PlatformPackage {
  std::string url;        // http or https address of the package (the new executable)
  std::string signature;  // Base64 text of the package's minisign signature file
};

struct Release {
  Version version;
  std::string notes;     // empty when the document has none
  std::string pub_date;  // RFC 3339 text, empty when the document has none
  std::map<std::string, PlatformPackage, std::less<>> platforms;  // keyed "linux-x86_64", ...

  // The package for `platform`, or nullptr when the release has none for it.
  const PlatformPackage* package_for(std::string_view platform) const;
};

// Parses and validates a release document. Never throws; any malformed, mistyped or missing member
// fails with a message that names it.
Result<Release> parse_release_document(std::string_view text);

// Binds a verified package to the release that offers it. The signature's trusted comment, as
// scripts/sign-release writes it, reads "timestamp:T file:NAME version:VERSION platform:PLATFORM"
// (fields separated by blanks, in any order). It must name exactly the offered `version` (build
// metadata included) and `platform`, once each; so an older signed package offered under a newer
// version, or another platform's package, is refused even though its signature holds.
Status check_release_comment(std::string_view trusted_comment, const Version& version,
                             std::string_view platform);

// The platform key of this build ("linux-x86_64", "linux-aarch64", "darwin-aarch64"), or an empty
// view on a platform that releases are not published for.
std::string_view current_platform();

// True for "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)" with fields in range.
bool is_rfc3339_date_time(std::string_view text);

}  // namespace quorvex::updater
