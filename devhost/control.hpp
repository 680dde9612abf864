// The local control channel: a Unix socket in the state directory (readable by its owner alone)
// through which `quorvex-devhost alert|pair|revoke|status` reach the running daemon. One JSON
// request line in, one JSON reply line out.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "result.hpp"

namespace devhost {

using ControlReply = std::function<void(const nlohmann::json&)>;
using ControlHandler = std::function<void(const nlohmann::json& request, ControlReply reply)>;

class ControlServer {
 public:
  // Error "busy" when another daemon answers on the socket already.
  static Result<std::unique_ptr<ControlServer>> start(boost::asio::io_context& io,
                                                      const std::filesystem::path& socket_path,
                                                      ControlHandler handler);
  ~ControlServer();
  void stop();

 private:
  ControlServer(boost::asio::io_context& io, std::filesystem::path path, ControlHandler handler);
  void accept();

  boost::asio::local::stream_protocol::acceptor acceptor_;
  std::filesystem::path path_;
  ControlHandler handler_;
};

// Sends one request to the daemon behind `socket_path` and waits up to `timeout_seconds` for
// its reply.
Result<nlohmann::json> control_request(const std::filesystem::path& socket_path,
                                       const nlohmann::json& request, int timeout_seconds);

}  // namespace devhost
