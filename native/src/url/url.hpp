// A URL parser and serializer that follow the WHATWG URL Standard's basic URL parser (without
// state overrides, which only the URL setters use), for special schemes (http, https, ws, wss,
// ftp, file) and every other scheme alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::url {

// A parsed URL record. Every text member is already in its serialized (percent-encoded) form.
struct Url {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<std::string> host;  // serialized host; nullopt when the URL has none
  std::optional<std::uint16_t> port;
  // A URL either has an opaque path (e.g. "mailto:x", "quorvex:pair") or a list of segments.
  bool has_opaque_path = false;
  std::string opaque_path;
  std::vector<std::string> path;
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  bool is_special() const;

  // The URL serializer.
  std::string href() const;
  // The URL path serializer: the opaque path, or "/" before each segment.
  std::string pathname() const;
};

// Parses `input` against an optional base URL. Input that is not valid UTF-8 is read with
// U+FFFD in place of the bad bytes. Returns nullopt when the standard's parser returns failure.
std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

bool is_special_scheme(std::string_view scheme);

// The default port of a special scheme, nullopt for file and every other scheme.
std::optional<std::uint16_t> default_port(std::string_view scheme);

}  // namespace quorvex::url
