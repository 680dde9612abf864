// The host side of the protocol, independent of how frames travel: the opening handshake
// (`welcome`, `auth` / `refresh`, `auth_result`), the terminal sessions, and the console
// messages. The WebSocket layer hands it each text frame of a client and gives it a Peer to
// answer through. Everything runs on the daemon's one I/O thread.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "agents.hpp"
#include "clock.hpp"
#include "console_data.hpp"
#include "output_frame.hpp"
#include "pairing.hpp"
#include "pty_process.hpp"
#include "repeated_log.hpp"
#include "sessions.hpp"
#include "token_bucket.hpp"
#include "token_store.hpp"

namespace devhost {

// One connected client, as the host sees it.
class Peer {
 public:
  virtual ~Peer() = default;
  virtual void send(std::string text) = 0;
  // A binary frame (terminal output for a client that asked for it).
  virtual void send_binary(std::string bytes) = 0;
  // Closes after everything already sent has gone out.
  virtual void close(std::uint16_t code, std::string reason) = 0;
  virtual std::size_t queued_bytes() const = 0;
  // Takes one of the slots kept for authenticated connections; false when none is free.
  virtual bool claim_authenticated_slot() { return true; }
  // The connection has authenticated: it may now send frames of full size.
  virtual void signed_in() {}
};

using LogFunction = std::function<void(const std::string&)>;

struct HostConfig {
  std::string shell = "/bin/sh";
  std::filesystem::path home = "/";
  AgentTable agents = AgentTable::defaults("/bin/sh");
  std::size_t max_sessions = 32;
  std::size_t max_sessions_per_device = 16;
  std::size_t max_connections_per_device = 8;
  std::size_t scrollback_bytes = 256 * 1024;
  std::chrono::seconds auth_timeout{5};
  // A session no client is attached to ends after this long without input or output.
  std::chrono::seconds session_idle_timeout{24 * 3600};
  // Output a client that acknowledges it (`output_ack`, announced in `welcome`) may have on its
  // way, in UTF-16 code units of `data`. Past it the session's program is held back (its reads
  // stop, so it blocks in write() and an interrupt meets a short queue), or, for a connection that
  // only watches the session while another sets the pace, output to it is skipped. The window
  // trades the two ends of heavy output: all of it is parsed and drawn before the prompt that
  // follows Ctrl+C (with 2 Mi, Ctrl+C during `yes` took 0.6-0.9 s in Chromium on a loaded
  // machine, with 512 Ki 0.2-0.4 s), while a small window leaves the page waiting for output
  // between acknowledgements, drawing more frames with less in each (512 Ki cost 20-25% more CPU
  // than 2 Mi on a 32 MiB coloured stream at 300x100). 1 Mi sits between.
  std::size_t output_window = 1024 * 1024;
  // A watching connection that has skipped output for this long without catching up is closed.
  std::chrono::seconds stalled_reader_timeout{60};
  // For clients that do not acknowledge output: output is held back while more than this waits
  // to be sent to them.
  std::size_t output_high_water = 1 << 20;
  std::size_t output_low_water = 256 * 1024;
  // Messages a client may send in a burst, and per second after it. Typing and pasting stay far
  // below; a flood beyond it is dropped with one `error` a second.
  double burst_messages = 1000;
  double messages_per_second = 500;
  // Bytes of messages in a burst and per second after it, counted beside the messages: a paste
  // of some megabytes goes through at this pace; a flood of large frames waits in its socket.
  double burst_bytes = 4 << 20;
  double bytes_per_second = 1 << 20;
  // The same before authentication, when one small `auth` or `refresh` is all a client sends.
  double unauthenticated_burst_bytes = 16 * 1024;
  double unauthenticated_bytes_per_second = 4 * 1024;
  // Nesting of arrays and objects a message may have; deeper ones are refused unparsed.
  int max_json_depth = 32;
  // Alerts kept for clients that authenticate later: the newest this many, each for this long.
  std::size_t pending_alerts = 20;
  std::chrono::seconds alert_lifetime{24 * 3600};
};

struct AlertSpec {
  std::string event = "manual";
  std::string title;
  std::string detail;
  std::string severity = "info";
};

class Host {
 public:
  Host(boost::asio::io_context& io, HostConfig config, const Clock& clock, Pairing& pairing,
       TokenStore& tokens, ConsoleData& console, LogFunction log);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // A new WebSocket client. `query_token` is the "?token=" of its URL and `query_session` its
  // "?session=": both only suggest the session `welcome` names (the one it had), never
  // authenticate; the session is reached only after authenticating as its device. Sends
  // `welcome`.
  ClientId open(std::shared_ptr<Peer> peer, std::string_view query_token,
                std::string_view query_session = {});
  void receive(ClientId client, std::string_view text);
  // How long the connection should wait before reading its next message: zero while the client
  // is within its allowance. A connection that reads no faster than the allowance refills keeps
  // a flood waiting in its own socket (slowed, not dropped) instead of costing the host a read
  // and a refusal for every message.
  std::chrono::steady_clock::duration read_delay(ClientId client);
  void receive_binary(ClientId client);
  // The client's send queue has drained below the low-water mark.
  void writable(ClientId client);
  void closed(ClientId client);

  // Raises an alert to every authenticated client (and to those who authenticate later, until
  // it is answered). `on_answer` gets each answer's action. Returns the alert id and how many
  // clients it reached now.
  std::pair<std::string, std::size_t> raise_alert(
      const AlertSpec& spec, std::function<void(const std::string& action)> on_answer = nullptr);
  // Drops every refresh token, closes every authenticated client with 4001 and ends every
  // session.
  std::size_t revoke_all();
  // Hangs up every session; used when the daemon stops.
  void shutdown();

  std::size_t session_count() const { return sessions_.size(); }
  std::size_t client_count() const { return clients_.size(); }

 private:
  struct RateLimiter {
    TokenBucket bucket;
    TokenBucket bytes;
    std::chrono::steady_clock::time_point last_complaint{};
  };
  struct Client {
    std::shared_ptr<Peer> peer;
    std::string welcome_id;
    std::optional<std::string> device_id;
    bool authenticated = false;
    std::string attached_session;
    // Sessions this connection receives besides its terminal session (`attach`).
    std::set<std::string> watching;
    std::unique_ptr<boost::asio::steady_timer> auth_timer;
    RateLimiter limiter;
    int refused = 0;        // messages refused before authentication
    int auth_attempts = 0;  // `auth` and `refresh` on this connection
    // Sent an `output_ack`: from then on its acknowledgements, not its send queue, say whether
    // it keeps up.
    bool acknowledges_output = false;
    bool binary_output = false;  // asked for with `output_binary`
    struct OutputFlow {
      std::size_t unacknowledged = 0;  // UTF-16 code units of `data` sent and not acknowledged
      bool skipping = false;           // behind while others set the pace: output not sent
      std::size_t skipped = 0;
      TimePoint behind_since{};
    };
    std::map<std::string, OutputFlow> flows;  // by session
  };
  struct OpenAlert {
    nlohmann::json message;
    std::function<void(const std::string&)> on_answer;
    TimePoint raised;
    std::uint64_t order = 0;
  };
  // Drops alerts past their lifetime, then the oldest beyond the number kept.
  void prune_alerts();

  void send(Client& client, const nlohmann::json& message);
  void send_error(Client& client, std::string code, std::string message);
  void broadcast(const nlohmann::json& message);
  bool admit(Client& client);
  // RATE_LIMITED with `message`, at most once a second.
  void complain(Client& client, std::string message);

  void handle(ClientId id, Client& client, const nlohmann::json& message, const std::string& type);
  void handle_auth(Client& client, const nlohmann::json& message);
  void handle_refresh(Client& client, const nlohmann::json& message);
  void authenticated(Client& client, std::string device_id, std::string refresh_token);
  void refuse_auth(Client& client, std::string reason);
  void handle_spawn(ClientId id, Client& client, const nlohmann::json& message);
  void spawn_agent(Client& client, const nlohmann::json& message);
  void handle_input(Client& client, const nlohmann::json& message);
  void handle_resize(Client& client, const nlohmann::json& message);
  void handle_attach(ClientId id, Client& client, const nlohmann::json& message);
  void handle_detach(ClientId id, Client& client, const nlohmann::json& message);
  // Whether this connection may send input to and resize the session: its terminal session or
  // one it attached.
  static bool streams(const Client& client, const std::string& session_id);
  void handle_output_ack(Client& client, const nlohmann::json& message);
  // Sends an `output` or `scrollback` frame and counts it as not yet acknowledged.
  void send_output(Client& client, const std::string& session_id, const OutputFrame& frame);
  void send_scrollback(Client& client, const Session& session);
  void stream_output(Session& session, const OutputFrame& frame);
  // Whether the client has more of the session's output on its way than it may.
  bool behind(const Client& client, const std::string& session_id) const;
  // A client that skipped output and keeps up again is told what it missed.
  void catch_up(Client& client, const std::string& session_id);
  // Holds the session's program back while whoever sets its pace is behind (the attached
  // terminal; without one, every watcher), and lets it go on otherwise.
  void pace(Session& session);
  void handle_console(Client& client, const nlohmann::json& message, const std::string& type);
  void handle_close_session(Client& client, const nlohmann::json& message);

  // Sessions belong to the device that started them; nothing reaches another device's.
  Session* owned_session(const Client& client, const std::string& session_id);
  bool claim_auth_attempt(Client& client);
  // Ends a session at once: its program is hung up (and killed if it lingers), attached clients
  // hear `session_status` "closed".
  void end_session(const std::string& session_id, const std::string& why);
  void finish_session(const std::string& session_id, int exit_code);
  // What a device leaves behind when it is revoked or dropped: connections and sessions.
  void forget_device(const std::string& device_id, const std::string& why);
  // Frees a session slot for `device` when the host or the device is at its limit, by ending the
  // session that has been detached and idle the longest. False when every session is in use.
  bool make_room(const std::string& device_id);
  void reap_idle();
  void schedule_reaping();
  void send_to_device(const std::string& device_id, const nlohmann::json& message);
  Session* start_session(const std::string& id, const LaunchSpec& spec, std::string agent, int cols,
                         int rows, std::string* error_code, std::string* error,
                         const std::string& device_id);
  void attach(ClientId id, Client& client, Session& session);
  void on_output(const std::string& session_id, std::string_view bytes);
  void on_exit(const std::string& session_id, int exit_code);
  void deliver_output(Session& session, const std::string& text);
  nlohmann::json sessions_list(const std::string& device_id) const;
  Timeline* find_timeline(const std::string& device_id, const std::string& session_id);

  boost::asio::io_context& io_;
  HostConfig config_;
  const Clock& clock_;
  Pairing& pairing_;
  TokenStore& tokens_;
  ConsoleData& console_;
  LogFunction log_;
  ChildReaper reaper_;
  RepeatedLog repeated_;
  boost::asio::steady_timer reap_timer_;
  ClientId next_client_ = 1;
  std::map<ClientId, Client> clients_;
  std::map<std::string, std::unique_ptr<Session>> sessions_;
  struct EndedTimeline {
    std::string session_id;
    std::string device_id;
    Timeline timeline;
  };
  std::deque<EndedTimeline> ended_timelines_;
  std::map<std::string, std::string> device_sessions_;  // device → its terminal session
  std::map<std::string, OpenAlert> alerts_;
  std::uint64_t next_alert_order_ = 0;
};

}  // namespace devhost
