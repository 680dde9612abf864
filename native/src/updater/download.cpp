#include "download.hpp"

#include <curl/curl.h>

#include <charconv>
#include <memory>
#include <mutex>
#include <string_view>

namespace quorvex::updater {
namespace {

struct Transfer {
  const GetOptions* options;
  const DownloadCallbacks* callbacks;
  CURL* curl;
  std::vector<std::uint8_t> body;
  std::optional<std::uint64_t> content_length;
  bool too_large = false;
  bool bad_status = false;
};

bool ensure_curl() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() &&
         (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n')) {
    s.remove_suffix(1);
  }
  return s;
}

// Header lines of every answer pass here, redirects included; each status line starts a new answer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    transfer->content_length.reset();
    return size * count;
  }
  std::size_t colon = line.find(':');
  if (colon != std::string_view::npos &&
      equals_ignoring_case(trim(line.substr(0, colon)), "content-length")) {
    transfer->content_length = parse_content_length(trim(line.substr(colon + 1)));
  }
  return size * count;
}

// Only the final answer's body arrives here.
std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  std::size_t length = size * count;
  if (transfer->body.empty()) {
    long status = 0;
    curl_easy_getinfo(transfer->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) {
      transfer->bad_status = true;
      return CURL_WRITEFUNC_ERROR;
    }
    if (transfer->content_length) {
      if (*transfer->content_length > transfer->options->max_bytes) {
        transfer->too_large = true;
        return CURL_WRITEFUNC_ERROR;
      }
      transfer->body.reserve(static_cast<std::size_t>(*transfer->content_length));
    }
  }
  if (length > transfer->options->max_bytes - transfer->body.size()) {
    transfer->too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  if (transfer->callbacks->on_chunk)
    transfer->callbacks->on_chunk(length, transfer->content_length);
  transfer->body.insert(transfer->body.end(), data, data + length);
  return length;
}

struct CurlDeleter {
  void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
  std::uint64_t length = 0;
  if (value.empty()) return std::nullopt;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), length);
  if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return length;
}

std::string describe_status(long code) {
  struct Reason {
    long code;
    const char* text;
  };
  static constexpr Reason kReasons[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  for (const Reason& reason : kReasons) {
    if (reason.code == code) return std::to_string(code) + " " + reason.text;
  }
  return std::to_string(code) + " <unknown status code>";
}

Result<std::vector<std::uint8_t>> http_get(const std::string& url, const RequestSettings& settings,
                                           const GetOptions& options,
                                           const DownloadCallbacks& callbacks) {
  if (!ensure_curl()) return fail("download " + url + ": libcurl failed to initialise");
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return fail("download " + url + ": libcurl failed to initialise");

  bool has_accept = false;
  std::unique_ptr<curl_slist, HeaderListDeleter> headers;
  auto add_header = [&](const std::string& line) {
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown) {
      static_cast<void>(headers.release());
      headers.reset(grown);
    }
    return grown != nullptr;
  };
  for (const auto& [name, value] : settings.headers) {
    has_accept = has_accept || equals_ignoring_case(name, "accept");
    if (!add_header(name + ": " + value)) return fail("download " + url + ": out of memory");
  }
  if (!has_accept && !options.default_accept.empty() &&
      !add_header("Accept: " + options.default_accept)) {
    return fail("download " + url + ": out of memory");
  }

  Transfer transfer{&options, &callbacks, curl.get(), {}, std::nullopt};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(c, CURLOPT_USERAGENT, kUpdaterUserAgent);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  // Only plain and secure HTTP, also after redirects: a document or a redirect must not make the
  // updater read local files or speak other protocols.
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // runs on a worker thread
  if (settings.no_proxy) {
    curl_easy_setopt(c, CURLOPT_PROXY, "");  // also overrides proxy environment variables
  } else if (settings.proxy) {
    curl_easy_setopt(c, CURLOPT_PROXY, settings.proxy->c_str());
  }
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.stall_limit.count()));
  if (settings.timeout) {
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(settings.timeout->count()));
  }
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);

  CURLcode code = curl_easy_perform(c);
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (transfer.bad_status || (code == CURLE_OK && (status < 200 || status > 299))) {
    return fail(options.status_error_prefix + describe_status(status));
  }
  if (transfer.too_large) {
    return fail("download " + url + ": the answer is larger than " +
                std::to_string(options.max_bytes) + " bytes");
  }
  if (code != CURLE_OK) return fail("download " + url + ": " + curl_easy_strerror(code));
  if (callbacks.on_finished) callbacks.on_finished();
  return std::move(transfer.body);
}

}  // namespace quorvex::updater
