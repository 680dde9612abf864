// A small HTTP/1.1 server on 127.0.0.1 for tests: it answers fixed replies by path, one request per
// connection, and records what it was asked. It also accepts proxy-style absolute request targets,
// so a test can point a client's proxy at it.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace quorvex::updater::testing {

struct Reply {
  int status = 200;
  std::string reason = "OK";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // Sent instead of the body's true length; "" sends no Content-Length (body ends at close).
  std::optional<std::string> content_length;
  // When set, that many filler bytes follow `body`, generated on the fly.
  std::uint64_t filler_bytes = 0;
  // When set, the connection stays open and silent after the reply until the client leaves.
  bool stall = false;
};

struct Request {
  std::string method;
  std::string target;                          // as sent, absolute for proxy requests
  std::map<std::string, std::string> headers;  // names in lower case
};

class ReleaseHost {
 public:
  ReleaseHost();
  ~ReleaseHost();
  ReleaseHost(const ReleaseHost&) = delete;
  ReleaseHost& operator=(const ReleaseHost&) = delete;

  void serve(const std::string& path, Reply reply);
  std::uint16_t port() const { return port_; }
  std::string url(const std::string& path) const;
  std::vector<Request> requests() const;

 private:
  void run();
  void answer(int client);

  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  mutable std::mutex mutex_;
  std::map<std::string, Reply> replies_;
  std::vector<Request> requests_;
  std::thread thread_;
};

// A loopback address on which nothing listens (a port that was bound, then released).
std::string unreachable_url(const std::string& path);

}  // namespace quorvex::updater::testing
