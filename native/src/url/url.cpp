#include "url/url.hpp"

#include "url/host.hpp"
#include "url/percent_encoding.hpp"

namespace quorvex::url {

bool is_special_scheme(std::string_view scheme) {
  return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" ||
         scheme == "ftp" || scheme == "file";
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return 80;
  if (scheme == "https" || scheme == "wss") return 443;
  if (scheme == "ftp") return 21;
  return std::nullopt;
}

bool Url::is_special() const { return is_special_scheme(scheme); }

std::string Url::pathname() const {
  if (has_opaque_path) return opaque_path;
  std::string out;
  for (const std::string& segment : path) {
    out.push_back('/');
    out += segment;
  }
  return out;
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out.push_back('@');
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  }
  // Keeps "web+demo:/.//not-a-host/" from turning into a URL with a host when re-parsed.
  if (!host && !has_opaque_path && path.size() > 1 && path[0].empty()) out += "/.";
  out += pathname();
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

namespace {

constexpr int kEof = -1;

enum class State {
  kSchemeStart,
  kScheme,
  kNoScheme,
  kSpecialRelativeOrAuthority,
  kPathOrAuthority,
  kRelative,
  kRelativeSlash,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kAuthority,
  kHost,
  kPort,
  kFile,
  kFileSlash,
  kFileHost,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

bool is_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(text[0])) &&
         (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
  return is_windows_drive_letter(text) && text[1] == ':';
}

bool starts_with_windows_drive_letter(std::string_view text) {
  if (text.size() < 2 || !is_windows_drive_letter(text.substr(0, 2))) return false;
  if (text.size() == 2) return true;
  const char third = text[2];
  return third == '/' || third == '\\' || third == '?' || third == '#';
}

bool equals_ascii_case_insensitive(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (ascii_lower(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(lower[i])) {
      return false;
    }
  }
  return true;
}

bool is_single_dot_segment(std::string_view segment) {
  return segment == "." || equals_ascii_case_insensitive(segment, "%2e");
}

bool is_double_dot_segment(std::string_view segment) {
  return segment == ".." || equals_ascii_case_insensitive(segment, ".%2e") ||
         equals_ascii_case_insensitive(segment, "%2e.") ||
         equals_ascii_case_insensitive(segment, "%2e%2e");
}

void shorten_path(Url& url) {
  if (url.scheme == "file" && url.path.size() == 1 &&
      is_normalized_windows_drive_letter(url.path[0])) {
    return;
  }
  if (!url.path.empty()) url.path.pop_back();
}

// Strips leading and trailing C0 controls and spaces, and removes every tab and newline.
std::string preprocess(std::string_view input) {
  std::size_t begin = 0;
  std::size_t end = input.size();
  while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
  while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
  std::string out;
  out.reserve(end - begin);
  for (std::size_t i = begin; i < end; ++i) {
    if (input[i] != '\t' && input[i] != '\n' && input[i] != '\r') out.push_back(input[i]);
  }
  return utf8_decode_lossy(out);
}

}  // namespace

std::optional<Url> parse(std::string_view raw_input, const Url* base) {
  const std::string input = preprocess(raw_input);
  Url url;
  State state = State::kSchemeStart;
  std::string buffer;
  bool at_sign_seen = false;
  bool inside_brackets = false;
  bool password_token_seen = false;
  // The pointer walks bytes; every rule that looks at a code point only cares about ASCII, and
  // a non-ASCII byte is percent-encoded in every set, so bytes give the standard's results.
  std::ptrdiff_t pointer = 0;
  const auto size = static_cast<std::ptrdiff_t>(input.size());
  const auto char_at = [&](std::ptrdiff_t i) -> int {
    return i >= 0 && i < size ? static_cast<unsigned char>(input[static_cast<std::size_t>(i)])
                              : kEof;
  };
  const auto remaining_starts_with = [&](char ch) { return char_at(pointer + 1) == ch; };
  const auto rest_from_pointer = [&]() {
    return std::string_view(input).substr(static_cast<std::size_t>(std::min(pointer, size)));
  };

  for (;; ++pointer) {
    const int c = char_at(pointer);
    switch (state) {
      case State::kSchemeStart:
        if (c != kEof && is_ascii_alpha(static_cast<unsigned char>(c))) {
          buffer.push_back(static_cast<char>(ascii_lower(static_cast<unsigned char>(c))));
          state = State::kScheme;
        } else {
          state = State::kNoScheme;
          --pointer;
        }
        break;

      case State::kScheme:
        if (c != kEof &&
            (is_ascii_alpha(static_cast<unsigned char>(c)) ||
             is_ascii_digit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) {
          buffer.push_back(static_cast<char>(ascii_lower(static_cast<unsigned char>(c))));
        } else if (c == ':') {
          url.scheme = buffer;
          buffer.clear();
          if (url.scheme == "file") {
            state = State::kFile;
          } else if (url.is_special() && base != nullptr && base->scheme == url.scheme) {
            state = State::kSpecialRelativeOrAuthority;
          } else if (url.is_special()) {
            state = State::kSpecialAuthoritySlashes;
          } else if (remaining_starts_with('/')) {
            state = State::kPathOrAuthority;
            ++pointer;
          } else {
            url.has_opaque_path = true;
            state = State::kOpaquePath;
          }
        } else {
          buffer.clear();
          state = State::kNoScheme;
          pointer = -1;
        }
        break;

      case State::kNoScheme:
        if (base == nullptr || (base->has_opaque_path && c != '#')) return std::nullopt;
        if (base->has_opaque_path && c == '#') {
          url.scheme = base->scheme;
          url.has_opaque_path = true;
          url.opaque_path = base->opaque_path;
          url.query = base->query;
          url.fragment = "";
          state = State::kFragment;
        } else if (base->scheme != "file") {
          state = State::kRelative;
          --pointer;
        } else {
          state = State::kFile;
          --pointer;
        }
        break;

      case State::kSpecialRelativeOrAuthority:
        if (c == '/' && remaining_starts_with('/')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
          ++pointer;
        } else {
          state = State::kRelative;
          --pointer;
        }
        break;

      case State::kPathOrAuthority:
        if (c == '/') {
          state = State::kAuthority;
        } else {
          state = State::kPath;
          --pointer;
        }
        break;

      case State::kRelative:
        url.scheme = base->scheme;
        if (c == '/' || (url.is_special() && c == '\\')) {
          state = State::kRelativeSlash;
        } else {
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query = "";
            state = State::kQuery;
          } else if (c == '#') {
            url.fragment = "";
            state = State::kFragment;
          } else if (c != kEof) {
            url.query.reset();
            shorten_path(url);
            state = State::kPath;
            --pointer;
          }
        }
        break;

      case State::kRelativeSlash:
        if (url.is_special() && (c == '/' || c == '\\')) {
          state = State::kSpecialAuthorityIgnoreSlashes;
        } else if (c == '/') {
          state = State::kAuthority;
        } else {
          url.username = base->username;
          url.password = base->password;
          url.host = base->host;
          url.port = base->port;
          state = State::kPath;
          --pointer;
        }
        break;

      case State::kSpecialAuthoritySlashes:
        state = State::kSpecialAuthorityIgnoreSlashes;
        if (c == '/' && remaining_starts_with('/')) {
          ++pointer;
        } else {
          --pointer;
        }
        break;

      case State::kSpecialAuthorityIgnoreSlashes:
        if (c != '/' && c != '\\') {
          state = State::kAuthority;
          --pointer;
        }
        break;

      case State::kAuthority:
        if (c == '@') {
          if (at_sign_seen) buffer.insert(0, "%40");
          at_sign_seen = true;
          for (char ch : buffer) {
            if (ch == ':' && !password_token_seen) {
              password_token_seen = true;
              continue;
            }
            const std::string encoded =
                percent_encode(std::string_view(&ch, 1), EncodeSet::kUserinfo);
            (password_token_seen ? url.password : url.username) += encoded;
          }
          buffer.clear();
        } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                   (url.is_special() && c == '\\')) {
          if (at_sign_seen && buffer.empty()) return std::nullopt;
          pointer -= static_cast<std::ptrdiff_t>(buffer.size()) + 1;
          buffer.clear();
          state = State::kHost;
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::kHost:
        if (c == ':' && !inside_brackets) {
          if (buffer.empty()) return std::nullopt;
          auto host = parse_host(buffer, !url.is_special());
          if (!host) return std::nullopt;
          url.host = std::move(host);
          buffer.clear();
          state = State::kPort;
        } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                   (url.is_special() && c == '\\')) {
          --pointer;
          if (url.is_special() && buffer.empty()) return std::nullopt;
          auto host = parse_host(buffer, !url.is_special());
          if (!host) return std::nullopt;
          url.host = std::move(host);
          buffer.clear();
          state = State::kPathStart;
        } else {
          if (c == '[') inside_brackets = true;
          if (c == ']') inside_brackets = false;
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::kPort:
        if (c != kEof && is_ascii_digit(static_cast<unsigned char>(c))) {
          buffer.push_back(static_cast<char>(c));
        } else if (c == kEof || c == '/' || c == '?' || c == '#' ||
                   (url.is_special() && c == '\\')) {
          if (!buffer.empty()) {
            std::uint32_t port = 0;
            for (char digit : buffer) {
              port = port * 10 + static_cast<std::uint32_t>(digit - '0');
              if (port > 65535) return std::nullopt;
            }
            if (default_port(url.scheme) == port) {
              url.port.reset();
            } else {
              url.port = static_cast<std::uint16_t>(port);
            }
            buffer.clear();
          }
          state = State::kPathStart;
          --pointer;
        } else {
          return std::nullopt;
        }
        break;

      case State::kFile:
        url.scheme = "file";
        url.host = "";
        if (c == '/' || c == '\\') {
          state = State::kFileSlash;
        } else if (base != nullptr && base->scheme == "file") {
          url.host = base->host;
          url.path = base->path;
          url.query = base->query;
          if (c == '?') {
            url.query = "";
            state = State::kQuery;
          } else if (c == '#') {
            url.fragment = "";
            state = State::kFragment;
          } else if (c != kEof) {
            url.query.reset();
            if (!starts_with_windows_drive_letter(rest_from_pointer())) {
              shorten_path(url);
            } else {
              url.path.clear();
            }
            state = State::kPath;
            --pointer;
          }
        } else {
          state = State::kPath;
          --pointer;
        }
        break;

      case State::kFileSlash:
        if (c == '/' || c == '\\') {
          state = State::kFileHost;
        } else {
          if (base != nullptr && base->scheme == "file") {
            url.host = base->host;
            if (!starts_with_windows_drive_letter(rest_from_pointer()) && !base->path.empty() &&
                is_normalized_windows_drive_letter(base->path[0])) {
              url.path.push_back(base->path[0]);
            }
          }
          state = State::kPath;
          --pointer;
        }
        break;

      case State::kFileHost:
        if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
          --pointer;
          if (is_windows_drive_letter(buffer)) {
            // The buffer is kept and becomes the first path segment.
            state = State::kPath;
          } else if (buffer.empty()) {
            url.host = "";
            state = State::kPathStart;
          } else {
            auto host = parse_host(buffer, !url.is_special());
            if (!host) return std::nullopt;
            if (*host == "localhost") host = "";
            url.host = std::move(host);
            buffer.clear();
            state = State::kPathStart;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::kPathStart:
        if (url.is_special()) {
          state = State::kPath;
          if (c != '/' && c != '\\') --pointer;
        } else if (c == '?') {
          url.query = "";
          state = State::kQuery;
        } else if (c == '#') {
          url.fragment = "";
          state = State::kFragment;
        } else if (c != kEof) {
          state = State::kPath;
          if (c != '/') --pointer;
        }
        break;

      case State::kPath: {
        const bool slash = c == '/' || (url.is_special() && c == '\\');
        if (c == kEof || slash || c == '?' || c == '#') {
          if (is_double_dot_segment(buffer)) {
            shorten_path(url);
            if (!slash) url.path.emplace_back();
          } else if (is_single_dot_segment(buffer) && !slash) {
            url.path.emplace_back();
          } else if (!is_single_dot_segment(buffer)) {
            if (url.scheme == "file" && url.path.empty() && is_windows_drive_letter(buffer)) {
              buffer[1] = ':';
            }
            url.path.push_back(buffer);
          }
          buffer.clear();
          if (c == '?') {
            url.query = "";
            state = State::kQuery;
          }
          if (c == '#') {
            url.fragment = "";
            state = State::kFragment;
          }
        } else {
          const char ch = static_cast<char>(c);
          buffer += percent_encode(std::string_view(&ch, 1), EncodeSet::kPath);
        }
        break;
      }

      case State::kOpaquePath:
        if (c == '?') {
          url.query = "";
          state = State::kQuery;
        } else if (c == '#') {
          url.fragment = "";
          state = State::kFragment;
        } else if (c == ' ') {
          // A space right before the query or fragment is encoded so that it survives a
          // serialize-and-parse round trip.
          url.opaque_path +=
              (remaining_starts_with('?') || remaining_starts_with('#')) ? "%20" : " ";
        } else if (c != kEof) {
          const char ch = static_cast<char>(c);
          url.opaque_path += percent_encode(std::string_view(&ch, 1), EncodeSet::kC0Control);
        }
        break;

      case State::kQuery:
        if (c == '#' || c == kEof) {
          *url.query += percent_encode(
              buffer, url.is_special() ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
          buffer.clear();
          if (c == '#') {
            url.fragment = "";
            state = State::kFragment;
          }
        } else {
          buffer.push_back(static_cast<char>(c));
        }
        break;

      case State::kFragment:
        if (c != kEof) {
          const char ch = static_cast<char>(c);
          *url.fragment += percent_encode(std::string_view(&ch, 1), EncodeSet::kFragment);
        }
        break;
    }
    if (pointer >= size) break;
  }
  return url;
}

}  // namespace quorvex::url
