// The daemon put together: one TCP listener that answers HTTP (pairing endpoints, the client
// tree) and upgrades "/ws" to the host protocol, the control socket, and the state they share.
// Everything runs on the io_context it is given; run that on one thread.
#pragma once

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "clock.hpp"
#include "host.hpp"
#include "result.hpp"

namespace devhost {

struct ServerOptions {
  std::string listen_address = "127.0.0.1";
  unsigned short port = 8787;
  std::filesystem::path served_dir;
  std::filesystem::path state_dir;
  std::string advertise;  // name or address in pairing links; default: the listen address
  std::vector<std::string> allowed_origins;
  std::chrono::seconds pairing_ttl{600};
  std::string shell;
  std::filesystem::path agents_file;  // optional; else <state>/agents.json when present
  // Authenticated WebSockets. Unauthenticated connections share pools of their own (see
  // slots.hpp): waiting ones, pushed out oldest first from the busiest address, and ones held
  // after `welcome`, which are never pushed out (a newcomer beyond them is refused).
  std::size_t max_connections = 64;
  std::size_t max_pending_connections = 32;
  std::size_t max_pending_per_address = 16;
  std::size_t max_signing_in = 64;
  std::size_t max_signing_in_per_address = 16;
  std::size_t max_frame_bytes = 1 << 20;
  // Frames before authentication carry `auth` or `refresh` alone: a larger one ends the
  // connection before it is read.
  std::size_t max_unauthenticated_frame_bytes = 4096;
  // Who may read the current pairing code from "/pairing-qr": this machine only, unless set.
  bool lan_pairing_lookup = false;
  // Time for an HTTP request to arrive, and for a new WebSocket to authenticate.
  std::chrono::seconds request_timeout{10};
  std::chrono::seconds auth_timeout{5};
  // Devices one pairing window may pair.
  int pairing_devices = 1;
  // A session no client is attached to ends after this long without output or input.
  std::chrono::seconds session_idle_timeout{24 * 3600};
  // Messages a client may send in a burst, and per second after it.
  double burst_messages = 1000;
  double messages_per_second = 500;
  // HTTP requests of unauthenticated peers taken on in a burst, and per second after it.
  double unauthenticated_burst = 200;
  double unauthenticated_per_second = 200;
  // Output on its way to a client that acknowledges it (UTF-16 code units of `data`).
  std::size_t output_window = 1024 * 1024;
};

class Server {
 public:
  static Result<std::unique_ptr<Server>> start(boost::asio::io_context& io, ServerOptions options,
                                               const Clock& clock, LogFunction log);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  unsigned short port() const;
  // "PAIRING_JSON: {...}" for the current window, and its pairing link.
  const std::string& pairing_line() const;
  const std::string& pairing_link() const;
  // Opens a new pairing window; the new line and link replace the old ones.
  void open_pairing_window();

  Host& host();
  // Stops listening and hangs up every session. Pending connections end with the io_context.
  void stop();

  struct Impl;

 private:
  explicit Server(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace devhost
