#include "release_host.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace quorvex::updater::testing {
namespace {

int bind_loopback(std::uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::close(fd);
    throw std::runtime_error("bind failed");
  }
  port = ntohs(address.sin_port);
  return fd;
}

bool send_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    data += sent;
    size -= static_cast<std::size_t>(sent);
  }
  return true;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

ReleaseHost::ReleaseHost() {
  listener_ = bind_loopback(port_);
  if (::listen(listener_, 16) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
    throw std::runtime_error("listen failed");
  }
  thread_ = std::thread([this] { run(); });
}

ReleaseHost::~ReleaseHost() {
  static_cast<void>(::write(wake_[1], "x", 1));
  thread_.join();
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

void ReleaseHost::serve(const std::string& path, Reply reply) {
  std::lock_guard lock(mutex_);
  replies_[path] = std::move(reply);
}

std::string ReleaseHost::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<Request> ReleaseHost::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void ReleaseHost::run() {
  while (true) {
    pollfd fds[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents != 0) return;
    int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    answer(client);
    ::close(client);
  }
}

void ReleaseHost::answer(int client) {
  std::string head;
  char buffer[4096];
  while (head.find("\r\n\r\n") == std::string::npos) {
    ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
    if (got <= 0) return;
    head.append(buffer, static_cast<std::size_t>(got));
  }
  Request request;
  std::size_t line_end = head.find("\r\n");
  std::string request_line = head.substr(0, line_end);
  std::size_t first_space = request_line.find(' ');
  std::size_t second_space = request_line.find(' ', first_space + 1);
  request.method = request_line.substr(0, first_space);
  request.target = request_line.substr(first_space + 1, second_space - first_space - 1);
  std::size_t at = line_end + 2;
  while (true) {
    std::size_t end = head.find("\r\n", at);
    if (end == at || end == std::string::npos) break;
    std::string line = head.substr(at, end - at);
    std::size_t colon = line.find(':');
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    request.headers[lower(line.substr(0, colon))] = value;
    at = end + 2;
  }

  // Absolute targets come from clients that use this server as their proxy.
  std::string path = request.target;
  if (path.starts_with("http://")) {
    std::size_t slash = path.find('/', 7);
    path = slash == std::string::npos ? "/" : path.substr(slash);
  }
  path = path.substr(0, path.find('?'));

  Reply reply;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    auto it = replies_.find(path);
    if (it != replies_.end()) {
      reply = it->second;
    } else {
      reply = Reply{404, "Not Found", "not found"};
    }
  }

  std::string response = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
  response += "Connection: close\r\n";
  for (const auto& [name, value] : reply.headers) response += name + ": " + value + "\r\n";
  std::string length =
      reply.content_length.value_or(std::to_string(reply.body.size() + reply.filler_bytes));
  if (!length.empty()) response += "Content-Length: " + length + "\r\n";
  response += "\r\n";
  if (!send_all(client, response.data(), response.size())) return;
  if (request.method == "HEAD") return;
  if (!send_all(client, reply.body.data(), reply.body.size())) return;
  std::string filler(64 * 1024, 'x');
  for (std::uint64_t left = reply.filler_bytes; left > 0;) {
    std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(left, filler.size()));
    if (!send_all(client, filler.data(), chunk)) return;  // the client gave up
    left -= chunk;
  }
  if (reply.stall) {
    pollfd client_gone{client, POLLIN, 0};
    char byte;
    while (::poll(&client_gone, 1, 30000) > 0 && ::recv(client, &byte, 1, 0) > 0) {
    }
  }
}

std::string unreachable_url(const std::string& path) {
  std::uint16_t port = 0;
  int fd = bind_loopback(port);
  ::close(fd);
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

}  // namespace quorvex::updater::testing
