// HTTP GET into memory with libcurl, as the update task needs it: the request settings of an
// update, the "Accept" default, the 2xx status rule and a ceiling on the body size.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "result.hpp"

namespace quorvex::updater {

// The user agent of every request the updater sends: its name and version.
inline constexpr const char* kUpdaterUserAgent = "quorvex-updater/1.0.0";

// A package larger than this is refused, so a hostile host cannot exhaust memory.
inline constexpr std::size_t kMaxPackageBytes = 256u * 1024 * 1024;

struct RequestSettings {
  std::vector<std::pair<std::string, std::string>> headers;
  std::optional<std::string> proxy;  // e.g. "http://proxy:3128"; unset: the environment's
  bool no_proxy = false;             // wins over `proxy` and the environment
  std::optional<std::chrono::milliseconds> timeout;  // whole transfer; unset: none
};

struct DownloadCallbacks {
  // Called once per received chunk with its length and the total length when the answer gave one.
  std::function<void(std::size_t chunk_length, std::optional<std::uint64_t> total)> on_chunk;
  // Called once when the whole body has arrived.
  std::function<void()> on_finished;
};

struct GetOptions {
  std::string default_accept;  // sent as "Accept" unless the settings' headers carry one
  std::size_t max_bytes = kMaxPackageBytes;
  // A transfer that receives nothing for this long is abandoned, so a host that goes silent
  // cannot hold a worker of the shared task runtime for the rest of the process.
  std::chrono::seconds stall_limit{60};
  // Text placed before the status in the error for an answer outside 200 to 299.
  std::string status_error_prefix = "Download request failed with status: ";
};

// GETs `url` and returns the whole body. Fails on transport errors, on a status outside 200 to 299
// (prefix, code and canonical reason, e.g. "... 404 Not Found"), and on a body larger than
// `max_bytes` (stopped as soon as the Content-Length or the received bytes show it).
Result<std::vector<std::uint8_t>> http_get(const std::string& url, const RequestSettings& settings,
                                           const GetOptions& options,
                                           const DownloadCallbacks& callbacks = {});

// "404 Not Found"; unknown codes read "<code> <unknown status code>".
std::string describe_status(long code);

// The value of a Content-Length header when it is a well-formed unsigned decimal number.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

}  // namespace quorvex::updater
