// Helpers for the tests: a temporary directory, a daemon running on loopback in a thread of its
// own, and small synchronous HTTP and WebSocket clients that give up after a time limit.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "clock.hpp"
#include "server.hpp"

namespace devhost::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

void write_file(const std::filesystem::path& file, const std::string& text);
std::string read_file(const std::filesystem::path& file);
unsigned file_mode(const std::filesystem::path& file);

// A daemon on 127.0.0.1 with a port of its own, a private state directory, a tiny served tree
// and /bin/sh as its shell. The clock is manual: tests move it with advance().
class TestDaemon {
 public:
  explicit TestDaemon(std::function<void(ServerOptions&)> adjust = nullptr,
                      std::filesystem::path state_dir = {});
  ~TestDaemon();

  unsigned short port() const { return port_; }
  const std::filesystem::path& state_dir() const { return options_.state_dir; }
  std::string pairing_line();
  // The current code of the pairing link.
  std::string pairing_code();
  void advance(std::chrono::seconds by);
  // Runs `work` on the daemon's thread and waits for it.
  void on_io(const std::function<void(Server&)>& work);
  // Everything the daemon logged so far.
  std::string log_text();

 private:
  std::unique_ptr<TempDir> own_state_;
  TempDir served_;
  ServerOptions options_;
  ManualClock clock_;
  boost::asio::io_context io_;
  std::unique_ptr<Server> server_;
  std::thread thread_;
  unsigned short port_ = 0;
  std::mutex log_mutex_;
  std::string log_;
};

struct HttpResult {
  int status = 0;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string body;
};

HttpResult http_get(unsigned short port, const std::string& target,
                    const std::map<std::string, std::string>& headers = {},
                    const std::string& source = "");

// A TCP connection to the daemon. `source`, a loopback address such as "127.0.0.2", makes it
// come from another peer address than the tests' own 127.0.0.1.
void connect_from(boost::asio::ip::tcp::socket& socket, unsigned short port,
                  const std::string& source = "");

// Consumes the daemon's current code and returns the pairing payload. A window that has paired
// its devices is followed by a new one, as `quorvex-devhost pair` would open.
nlohmann::json pair(TestDaemon& daemon);

// Sends `bytes` on a fresh connection and returns everything read until the peer closes (or
// `timeout_ms` passes).
std::string raw_exchange(unsigned short port, const std::string& bytes, int timeout_ms = 5000);

// The status of a WebSocket upgrade request to "/ws" with these extra headers (101 when
// accepted); "host" replaces the default Host header.
int upgrade_status(unsigned short port, const std::map<std::string, std::string>& headers,
                   const std::string& source = "");

// The daemon's `status` answer over its control socket.
nlohmann::json daemon_status(TestDaemon& daemon);

// A binary output frame as the message it stands for: `type`, `session_id`, `data`, and the
// UTF-16 length its header gives as `binary_units`. Throws when the frame is malformed.
nlohmann::json binary_output_message(const std::string& frame);

class WsClient {
 public:
  WsClient(unsigned short port, const std::string& token = "", const std::string& source = "");
  ~WsClient();

  void send(const nlohmann::json& message);
  void send_text(const std::string& text);
  void send_binary(const std::string& bytes);
  // `count` text frames of `text` (under 126 bytes) in one write: the host gets them as one
  // burst however slowly this client runs.
  void send_burst(const std::string& text, int count);
  // The next message of this type (others are kept for later calls); throws after the timeout.
  nlohmann::json next(const std::string& type, int timeout_ms = 5000);
  // Reads until the server closes the connection; returns the close code (0 on timeout).
  int wait_close(int timeout_ms = 5000);
  // Output and scrollback data seen so far, concatenated, until `text` shows up in it.
  bool wait_output(const std::string& text, int timeout_ms = 5000);
  // The same for the frames of one session only.
  bool wait_session_output(const std::string& session_id, const std::string& text,
                           int timeout_ms = 5000);
  std::string session_output(const std::string& session_id) const;
  const std::string& output() const { return output_; }
  // How many binary output frames arrived so far.
  int binary_frames() const { return binary_frames_; }
  // Authenticates with a refresh token; returns the rotated one, or "" when refused.
  std::string refresh(const std::string& token);
  void spawn_terminal();

  std::string session_id;  // from welcome

 private:
  bool read_one(int timeout_ms);

  boost::asio::io_context io_;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
  // One read at a time; one that outlives its caller's time limit stays pending for the next
  // call (cancelling it would end the stream).
  boost::beast::flat_buffer read_buffer_;
  bool reading_ = false;
  bool read_done_ = false;
  boost::beast::error_code read_error_;
  std::vector<nlohmann::json> pending_;
  std::string output_;
  std::map<std::string, std::string> session_output_;
  int close_code_ = -1;
  int binary_frames_ = 0;
};

// Pairs a new client and authenticates it; it has its shell spawned when `spawn` is true.
std::unique_ptr<WsClient> paired_client(TestDaemon& daemon, std::string* refresh_token,
                                        bool spawn = true);

}  // namespace devhost::testing
