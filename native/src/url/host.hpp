// The URL Standard's host parser and serializer: domains (with IDNA to ASCII), IPv4 and IPv6
// addresses, opaque hosts of non-special URLs, and the empty host.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvex::url {

// Parses `input` (UTF-8) as the host of a URL and returns it serialized: a lower-case ASCII
// domain, a dotted IPv4 address, "[...]" for IPv6, or the percent-encoded opaque host when
// `is_opaque` (URLs of non-special schemes). Returns nullopt on failure.
std::optional<std::string> parse_host(std::string_view input, bool is_opaque);

// Converts a Unicode domain to its ASCII form the way the URL Standard's domain parser does with
// beStrict false: ASCII input is lower-cased as it is; other input is case-folded and mapped, and
// its non-ASCII labels are Punycode-encoded with the "xn--" prefix. Returns nullopt on failure.
//
// The Unicode mapping is a subset of UTS #46: ASCII and fullwidth forms, circled numbers, the
// ideographic and fullwidth full stops, soft hyphens, and upper-case Latin-1, Latin Extended-A,
// Greek and Cyrillic letters. Normalisation and the bidi and joiner rules are not applied.
std::optional<std::string> domain_to_ascii(std::string_view domain);

// RFC 3492 Punycode over code points; nullopt on overflow or malformed input.
std::optional<std::string> punycode_encode(std::u32string_view input);
std::optional<std::u32string> punycode_decode(std::string_view input);

}  // namespace quorvex::url
