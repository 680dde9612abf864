#include "control.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <boost/asio/read_until.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "json_file.hpp"

namespace devhost {
namespace asio = boost::asio;
using local = asio::local::stream_protocol;

namespace {

constexpr std::size_t kMaxRequest = 64 * 1024;

class ControlConnection : public std::enable_shared_from_this<ControlConnection> {
 public:
  ControlConnection(local::socket socket, ControlHandler& handler)
      : socket_(std::move(socket)), handler_(handler), buffer_(kMaxRequest) {}

  void run() {
    asio::async_read_until(socket_, buffer_, '\n',
                           [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                             if (ec) return;
                             self->dispatch();
                           });
  }

 private:
  void dispatch() {
    std::istream in(&buffer_);
    std::string line;
    std::getline(in, line);
    auto request = nlohmann::json::parse(line, nullptr, false);
    auto self = shared_from_this();
    ControlReply reply = [self](const nlohmann::json& answer) {
      auto text = std::make_shared<std::string>(dump_json(answer) + "\n");
      asio::async_write(self->socket_, asio::buffer(*text),
                        [self, text](boost::system::error_code, std::size_t) {
                          boost::system::error_code ignored;
                          self->socket_.close(ignored);
                        });
    };
    if (request.is_discarded() || !request.is_object()) {
      reply({{"ok", false}, {"error", "request is not a JSON object"}});
      return;
    }
    handler_(request, reply);
  }

  local::socket socket_;
  ControlHandler& handler_;
  asio::streambuf buffer_;
};

}  // namespace

ControlServer::ControlServer(asio::io_context& io, std::filesystem::path path,
                             ControlHandler handler)
    : acceptor_(io), path_(std::move(path)), handler_(std::move(handler)) {}

Result<std::unique_ptr<ControlServer>> ControlServer::start(asio::io_context& io,
                                                            const std::filesystem::path& path,
                                                            ControlHandler handler) {
  if (path.string().size() >= sizeof(sockaddr_un{}.sun_path)) {
    return Error{"path", "open control socket: path too long: " + path.string()};
  }
  if (std::filesystem::exists(path)) {
    auto answer = control_request(path, {{"command", "status"}}, 2);
    if (answer)
      return Error{"busy", "another quorvex-devhost already uses " + path.parent_path().string()};
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
  std::unique_ptr<ControlServer> server(new ControlServer(io, path, std::move(handler)));
  boost::system::error_code ec;
  const mode_t old_mask = ::umask(0177);  // the socket is born owner-only
  server->acceptor_.open(local(), ec);
  if (!ec) server->acceptor_.bind(local::endpoint(path.string()), ec);
  ::umask(old_mask);
  if (!ec) server->acceptor_.listen(8, ec);
  if (ec) return Error{"io", "open control socket " + path.string() + ": " + ec.message()};
  ::chmod(path.c_str(), 0600);
  server->accept();
  return server;
}

ControlServer::~ControlServer() { stop(); }

void ControlServer::stop() {
  if (!acceptor_.is_open()) return;
  boost::system::error_code ignored;
  acceptor_.close(ignored);
  std::error_code not_there;
  std::filesystem::remove(path_, not_there);
}

void ControlServer::accept() {
  acceptor_.async_accept([this](boost::system::error_code ec, local::socket socket) {
    if (ec) return;
    std::make_shared<ControlConnection>(std::move(socket), handler_)->run();
    accept();
  });
}

Result<nlohmann::json> control_request(const std::filesystem::path& socket_path,
                                       const nlohmann::json& request, int timeout_seconds) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return Error{"io", std::string("open socket: ") + std::strerror(errno)};
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return Error{"not_running", "no quorvex-devhost is running with state directory " +
                                    socket_path.parent_path().string()};
  }
  const std::string text = dump_json(request) + "\n";
  if (::send(fd, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size())) {
    ::close(fd);
    return Error{"io", "send control request: short write"};
  }
  std::string answer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  char buffer[4096];
  while (answer.find('\n') == std::string::npos && answer.size() < kMaxRequest) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd waiting{fd, POLLIN, 0};
    if (::poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  auto parsed = nlohmann::json::parse(answer.substr(0, answer.find('\n')), nullptr, false);
  if (parsed.is_discarded()) return Error{"timeout", "the daemon did not answer in time"};
  return parsed;
}

}  // namespace devhost
