#include "server.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <cstdio>
#include <deque>
#include <optional>

#include "agents.hpp"
#include "console_data.hpp"
#include "control.hpp"
#include "http_api.hpp"
#include "identity.hpp"
#include "json_file.hpp"
#include "pairing.hpp"
#include "repeated_log.hpp"
#include "slots.hpp"
#include "static_files.hpp"
#include "token_bucket.hpp"
#include "token_store.hpp"

namespace devhost {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr std::size_t kHttpHeaderLimit = 16 * 1024;
constexpr std::size_t kHttpBodyLimit = 16 * 1024;
// A client that stops reading while this much waits for it is dropped.
constexpr std::size_t kSendQueueLimit = 16 << 20;

std::optional<asio::ip::address> remote_address(const tcp::socket& socket) {
  beast::error_code ec;
  const auto endpoint = socket.remote_endpoint(ec);
  if (ec) return std::nullopt;
  auto address = endpoint.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return asio::ip::address(asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6()));
  }
  return address;
}

// What outlives the Server object itself: connections still winding down give their slots
// back here.
struct Shared {
  Shared(SlotLimits limits, double burst, double rate) : slots(limits), pace(burst, rate) {}
  ConnectionSlots slots;
  // Work taken on for anyone who has not authenticated (HTTP requests): beyond it, requests wait
  // in their sockets, so a flood of them cannot keep the host busy while a paired client types.
  // New connections are always taken on (the listen queue must not grow behind a flood, or a
  // real client waits its turn for seconds); the slot pools bound what they hold.
  TokenBucket pace;
  RepeatedLog* log = nullptr;  // cleared when the server stops

  void note(const std::string& kind, const std::string& line) {
    if (log != nullptr) (*log)(kind, line);
  }
};

// A connection's slot, handed from the HTTP session to the WebSocket session on an upgrade. When
// the pool pushes the connection out, whatever owns it then is told to close.
class Slot {
 public:
  Slot(std::shared_ptr<Shared> shared, const std::string& address)
      : shared_(std::move(shared)),
        closer_(std::make_shared<std::function<void()>>()),
        busy_(std::make_shared<std::function<bool()>>()) {
    const std::size_t evicted = shared_->slots.admit(
        &ticket_, peer_address_key(address),
        [closer = closer_] {
          if (*closer) (*closer)();
        },
        [busy = busy_] { return *busy && (*busy)(); });
    if (evicted > 0) {
      shared_->note("evicted", "unauthenticated connection pool full: dropped the oldest");
    }
  }
  ~Slot() {
    *closer_ = nullptr;
    *busy_ = nullptr;
    shared_->slots.release(ticket_);
  }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;

  void on_evict(std::function<void()> close) { *closer_ = std::move(close); }
  // Tells the pool whether the connection is in the middle of a request.
  void on_busy(std::function<bool()> busy) { *busy_ = std::move(busy); }
  // From here on the connection is never pushed out for a newcomer; false when the pool of such
  // connections has no room for it.
  bool hold() { return shared_->slots.hold(ticket_); }
  bool promote() { return shared_->slots.promote(ticket_); }

 private:
  std::shared_ptr<Shared> shared_;
  ConnectionSlots::Ticket ticket_ = 0;
  std::shared_ptr<std::function<void()>> closer_;
  std::shared_ptr<std::function<bool()>> busy_;
};

class WsSession : public Peer, public std::enable_shared_from_this<WsSession> {
 public:
  WsSession(tcp::socket socket, Host& host, std::unique_ptr<Slot> slot, std::size_t max_frame,
            std::size_t max_unauthenticated_frame, std::size_t low_water)
      : ws_(std::move(socket)),
        hold_(ws_.get_executor()),
        host_(host),
        slot_(std::move(slot)),
        max_frame_(max_frame),
        max_unauthenticated_frame_(max_unauthenticated_frame),
        low_water_(low_water) {}

  void run(HttpRequest request) {
    slot_->on_evict([weak = weak_from_this()] {
      if (auto self = weak.lock()) self->drop();
    });
    beast::get_lowest_layer(ws_).expires_never();
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = std::chrono::seconds(5);
    timeouts.idle_timeout = std::chrono::seconds(120);
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    ws_.set_option(websocket::stream_base::decorator([](websocket::response_type& response) {
      response.set(beast::http::field::server, "quorvex-devhost");
    }));
    // Until it authenticates, a peer sends one small message: a larger frame ends the
    // connection from its header, before any of it is read or parsed.
    ws_.read_message_max(max_unauthenticated_frame_);
    // Output goes out as one frame in one write as soon as it is queued: no splitting into
    // write-buffer-sized fragments, and no waiting for the peer's acknowledgement of the last
    // small frame (an echoed key is a few bytes).
    ws_.auto_fragment(false);
    // Terminal output repeats itself (prompts, colours, `yes`): compressed it costs a fraction of
    // its size on the wire. Browsers and WebKitGTK offer the extension by themselves. Level 3 keeps
    // the host's CPU per output byte low; above it the gain for terminal output is small.
    websocket::permessage_deflate deflate;
    deflate.server_enable = true;
    deflate.compLevel = 3;
    ws_.set_option(deflate);
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().set_option(tcp::no_delay(true), ignored);
    const std::string_view target = request.target();
    const auto question = target.find('?');
    std::string token;
    std::string session;
    if (question != std::string_view::npos) {
      token = query_parameter(target.substr(question + 1), "token").value_or("");
      session = query_parameter(target.substr(question + 1), "session").value_or("");
    }
    ws_.async_accept(request, [self = shared_from_this(), token, session](beast::error_code ec) {
      if (ec) return;
      self->id_ = self->host_.open(self, token, session);
      self->open_ = true;
      self->read();
    });
  }

  void send(std::string text) override { enqueue(std::move(text), false); }

  void send_binary(std::string bytes) override { enqueue(std::move(bytes), true); }

  void close(std::uint16_t code, std::string reason) override {
    if (closing_ || failed_) return;
    closing_ = true;
    close_reason_ = websocket::close_reason(static_cast<websocket::close_code>(code), reason);
    if (!writing_) do_close();
  }

  std::size_t queued_bytes() const override { return queued_; }

  bool claim_authenticated_slot() override { return slot_->promote(); }

  void signed_in() override { ws_.read_message_max(max_frame_); }

 private:
  struct Outgoing {
    std::string payload;
    bool binary;
  };

  void enqueue(std::string payload, bool binary) {
    if (closing_ || failed_) return;
    queued_ += payload.size();
    queue_.push_back({std::move(payload), binary});
    if (queued_ > kSendQueueLimit) {
      // The client is not reading at all: drop it rather than hold its backlog.
      drop();
      return;
    }
    if (!writing_) write_next();
  }

  // Ends the connection at once, without a closing handshake.
  void drop() {
    if (failed_) return;
    failed_ = true;
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
    beast::get_lowest_layer(ws_).cancel();
    hold_.cancel();
  }

  void read() {
    // A client over its message allowance is read no faster than the allowance refills.
    if (const auto delay = host_.read_delay(id_); delay > std::chrono::steady_clock::duration::zero()) {
      hold_.expires_after(delay);
      hold_.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (ec || self->failed_) return self->finished();
        self->read();
      });
      return;
    }
    ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      if (ec) {
        self->finished();
        return;
      }
      std::string text = beast::buffers_to_string(self->buffer_.data());
      self->buffer_.consume(self->buffer_.size());
      if (self->ws_.got_text()) {
        self->host_.receive(self->id_, text);
      } else {
        self->host_.receive_binary(self->id_);
      }
      self->read();
    });
  }

  void write_next() {
    if (queue_.empty()) {
      if (closing_) do_close();
      return;
    }
    writing_ = true;
    ws_.binary(queue_.front().binary);
    ws_.async_write(asio::buffer(queue_.front().payload), [self = shared_from_this()](beast::error_code ec,
                                                                              std::size_t) {
      self->writing_ = false;
      if (ec || self->failed_) return;
      const bool was_high = self->queued_ > self->low_water_;
      self->queued_ -= self->queue_.front().payload.size();
      self->queue_.pop_front();
      if (was_high && self->queued_ <= self->low_water_ && self->open_ && !self->done_) {
        self->host_.writable(self->id_);
      }
      self->write_next();
    });
  }

  void do_close() {
    if (close_sent_) return;
    close_sent_ = true;
    ws_.async_close(close_reason_, [self = shared_from_this()](beast::error_code) {});
  }

  void finished() {
    if (done_ || !open_) return;
    done_ = true;
    host_.closed(id_);
  }

  websocket::stream<beast::tcp_stream> ws_;
  asio::steady_timer hold_;  // a client over its allowance waits here before its next read
  Host& host_;
  std::unique_ptr<Slot> slot_;
  std::size_t max_frame_;
  std::size_t max_unauthenticated_frame_;
  std::size_t low_water_;
  beast::flat_buffer buffer_;
  std::deque<Outgoing> queue_;
  std::size_t queued_ = 0;
  ClientId id_ = 0;
  bool open_ = false;
  bool done_ = false;
  bool writing_ = false;
  bool closing_ = false;
  bool close_sent_ = false;
  bool failed_ = false;
  websocket::close_reason close_reason_;
};

class HttpSession : public std::enable_shared_from_this<HttpSession> {
 public:
  HttpSession(tcp::socket socket, const HttpApi& api, Host& host, std::shared_ptr<Shared> shared,
              const ServerOptions& options, std::size_t low_water)
      : stream_(std::move(socket)),
        hold_(stream_.get_executor()),
        idle_(stream_.get_executor()),
        api_(api),
        host_(host),
        shared_(shared),
        peer_(remote_address(stream_.socket())),
        slot_(std::make_unique<Slot>(shared, peer_ ? peer_->to_string() : std::string())),
        options_(options),
        low_water_(low_water) {}

  void run() {
    slot_->on_evict([weak = weak_from_this()] {
      if (auto self = weak.lock()) {
        beast::error_code ignored;
        self->stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        self->stream_.socket().cancel(ignored);
        self->stream_.cancel();
        self->hold_.cancel();
        self->idle_.cancel();
      }
    });
    // A connection whose request has begun to arrive is about to be served (a client opening its
    // WebSocket): idle ones of its address go first.
    slot_->on_busy([weak = weak_from_this()] {
      auto self = weak.lock();
      if (!self) return false;
      beast::error_code ec;
      return self->buffer_.size() > 0 || self->stream_.socket().available(ec) > 0;
    });
    read();
  }

 private:
  // A request (or the next one on a kept-alive connection) must arrive within the request time;
  // the pace is spent only once its first bytes are there, so idle connections cost none of it.
  void read() {
    stream_.expires_after(options_.request_timeout);
    if (buffer_.size() > 0) return paced_read();
    // A wait on the bare socket is not covered by the stream's expiry: a timer of its own ends
    // a connection that sends nothing.
    idle_.expires_after(options_.request_timeout);
    idle_.async_wait([weak = weak_from_this()](beast::error_code ec) {
      auto self = weak.lock();
      if (ec || !self) return;
      beast::error_code ignored;
      self->stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
      self->stream_.socket().cancel(ignored);
    });
    stream_.socket().async_wait(tcp::socket::wait_read,
                                [self = shared_from_this()](beast::error_code ec) {
                                  self->idle_.cancel();
                                  if (ec) return;
                                  self->paced_read();
                                });
  }

  void paced_read() {
    if (const auto wait = shared_->pace.wait(); wait > std::chrono::steady_clock::duration::zero()) {
      hold_.expires_after(wait);
      hold_.async_wait([self = shared_from_this()](beast::error_code ec) {
        if (!ec) self->paced_read();
      });
      return;
    }
    shared_->pace.take();
    parser_.emplace();
    parser_->header_limit(kHttpHeaderLimit);
    parser_->body_limit(kHttpBodyLimit);
    beast::http::async_read(
        stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
          if (ec) return self->failed_read(ec);
          self->dispatch(self->parser_->release());
        });
  }

  // A request that could not be read: malformed ones get 400, too large ones 431 (header) or
  // 413 (body), then the connection closes; a peer that went away or timed out is just closed.
  void failed_read(beast::error_code ec) {
    beast::error_code ignored;
    const bool parse_error = ec.category() == beast::http::make_error_code(
                                                  beast::http::error::bad_method)
                                                  .category() &&
                             ec != beast::http::error::end_of_stream &&
                             ec != beast::http::error::partial_message;
    if (!parse_error) {
      stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
      return;
    }
    auto status = beast::http::status::bad_request;
    if (ec == beast::http::error::header_limit) {
      status = beast::http::status::request_header_fields_too_large;
    } else if (ec == beast::http::error::body_limit) {
      status = beast::http::status::payload_too_large;
    }
    shared_->note("bad_request", "refused a malformed or oversized HTTP request: " + ec.message());
    reply_and_close(status, status == beast::http::status::bad_request
                                ? "malformed request\n"
                                : "request too large\n");
  }

  void reply_and_close(beast::http::status status, std::string body) {
    auto response = std::make_shared<HttpResponse>(status, 11);
    response->set(beast::http::field::content_type, "text/plain; charset=utf-8");
    response->set(beast::http::field::connection, "close");
    response->keep_alive(false);
    response->body() = std::move(body);
    response->prepare_payload();
    stream_.expires_after(options_.request_timeout);
    beast::http::async_write(stream_, *response,
                             [self = shared_from_this(), response](beast::error_code, std::size_t) {
                               beast::error_code ignored;
                               self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                             });
  }

  void dispatch(HttpRequest request) {
    const std::string_view target = request.target();
    const std::string_view path = target.substr(0, target.find('?'));
    const std::string_view host = request[beast::http::field::host];
    if (websocket::is_upgrade(request) && path == "/ws" && api_.host_allowed(host)) {
      const std::string_view origin = request[beast::http::field::origin];
      if (!api_.socket_origin_allowed(origin, host)) {
        shared_->note("origin", "refused a WebSocket from origin " +
                                    std::string(origin.substr(0, 100)));
        return reply_and_close(beast::http::status::forbidden, "origin not allowed\n");
      }
      if (!slot_->hold()) {
        shared_->note("signing_in_full",
                      "refused a WebSocket: too many connections are signing in");
        return reply_and_close(beast::http::status::service_unavailable,
                               "too many connections are signing in; try again shortly\n");
      }
      std::make_shared<WsSession>(stream_.release_socket(), host_, std::move(slot_),
                                  options_.max_frame_bytes,
                                  options_.max_unauthenticated_frame_bytes, low_water_)
          ->run(std::move(request));
      return;
    }
    RequestContext context;
    context.from_this_machine = peer_ && peer_->is_loopback();
    auto response = std::make_shared<HttpResponse>(api_.handle(request, context));
    if (websocket::is_upgrade(request)) response->keep_alive(false);
    beast::http::async_write(
        stream_, *response,
        [self = shared_from_this(), response](beast::error_code ec, std::size_t) {
          if (ec) return;
          if (!response->keep_alive()) {
            beast::error_code ignored;
            self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
            return;
          }
          self->read();
        });
  }

  beast::tcp_stream stream_;
  asio::steady_timer hold_;  // the pace is spent: the next request waits
  asio::steady_timer idle_;  // no request has begun to arrive
  const HttpApi& api_;
  Host& host_;
  std::shared_ptr<Shared> shared_;
  std::optional<asio::ip::address> peer_;
  std::unique_ptr<Slot> slot_;
  const ServerOptions& options_;
  std::size_t low_water_;
  beast::flat_buffer buffer_;
  std::optional<beast::http::request_parser<beast::http::string_body>> parser_;
};

std::string machine_name() {
  char name[256] = {0};
  ::gethostname(name, sizeof name - 1);
  return name;
}

}  // namespace

struct Server::Impl {
  Impl(asio::io_context& io_, ServerOptions options_, const Clock& clock_, LogFunction log_)
      : io(io_),
        options(std::move(options_)),
        clock(clock_),
        log(std::move(log_)),
        acceptor(io_),
        repeated(io_, log),
        shared(std::make_shared<Shared>(
            SlotLimits{options.max_pending_connections, options.max_pending_per_address,
                       options.max_signing_in, options.max_signing_in_per_address,
                       options.max_connections},
            options.unauthenticated_burst, options.unauthenticated_per_second)),
        accept_wait(io_),
        files(options.served_dir),
        pairing(clock_, options.pairing_ttl, options.pairing_devices),
        tokens(options.state_dir / "refresh-tokens.json", clock_),
        console(options.state_dir, home_directory(), clock_, &io_) {}

  static std::filesystem::path home_directory() {
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? home : "/";
  }

  void accept() {
    acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
      if (ec == asio::error::operation_aborted) return;
      if (ec == asio::error::no_descriptors) {
        // Out of file descriptors: the pools free some as deadlines pass; try again shortly.
        repeated("no_descriptors", "cannot accept a connection: out of file descriptors");
        accept_wait.expires_after(std::chrono::milliseconds(100));
        accept_wait.async_wait([this](beast::error_code wait_ec) {
          if (!wait_ec && acceptor.is_open()) accept();
        });
        return;
      }
      if (!ec) {
        std::make_shared<HttpSession>(std::move(socket), *api, *host, shared, options,
                                      host_config_low_water)
            ->run();
      }
      accept();
    });
  }

  void open_pairing_window() {
    PairingToken token = pairing.open_window();
    const std::string authority = api->authority("");
    line = "PAIRING_JSON: " + dump_json(api->payload(authority, token));
    link = api->pair_url(authority, *pairing.current_code());
  }

  void control(const nlohmann::json& request, ControlReply reply) {
    const std::string command = field_or(request, "command", std::string());
    if (command == "status") {
      reply({{"ok", true},
             {"sessions", host->session_count()},
             {"clients", host->client_count()},
             {"port", acceptor.local_endpoint().port()}});
    } else if (command == "pair") {
      open_pairing_window();
      std::printf("%s\nPairing link: %s\n", line.c_str(), link.c_str());
      std::fflush(stdout);
      reply({{"ok", true}, {"line", line}, {"link", link}});
    } else if (command == "revoke") {
      reply({{"ok", true}, {"closed", host->revoke_all()}});
    } else if (command == "alert") {
      AlertSpec spec{field_or(request, "event", std::string("manual")),
                     field_or(request, "title", std::string()),
                     field_or(request, "detail", std::string()),
                     field_or(request, "severity", std::string("info"))};
      if (spec.title.empty()) return reply({{"ok", false}, {"error", "an alert needs a title"}});
      const int wait_seconds = std::clamp(field_or(request, "wait_seconds", 0), 0, 3600);
      auto answered = std::make_shared<bool>(false);
      auto id = std::make_shared<std::string>();
      auto on_answer = [reply, answered, id, wait_seconds](const std::string& action) {
        if (wait_seconds == 0 || *answered) return;
        *answered = true;
        reply({{"ok", true}, {"id", *id}, {"action", action}});
      };
      auto [alert_id, reached] = host->raise_alert(spec, on_answer);
      *id = alert_id;
      if (wait_seconds == 0) return reply({{"ok", true}, {"id", alert_id}, {"delivered", reached}});
      auto timer = std::make_shared<asio::steady_timer>(io, std::chrono::seconds(wait_seconds));
      timer->async_wait([timer, reply, answered, alert_id](boost::system::error_code) {
        if (*answered) return;
        *answered = true;
        reply({{"ok", true}, {"id", alert_id}, {"action", nullptr}});
      });
    } else {
      reply({{"ok", false}, {"error", "unknown command \"" + command + "\""}});
    }
  }

  asio::io_context& io;
  ServerOptions options;
  const Clock& clock;
  LogFunction log;
  tcp::acceptor acceptor;
  RepeatedLog repeated;
  std::shared_ptr<Shared> shared;
  asio::steady_timer accept_wait;  // the pace is spent: the next accept waits
  HostIdentity identity;
  StaticFiles files;
  Pairing pairing;
  TokenStore tokens;
  ConsoleData console;
  std::unique_ptr<HttpApi> api;
  std::unique_ptr<Host> host;
  std::unique_ptr<ControlServer> control_server;
  std::size_t host_config_low_water = 256 * 1024;
  std::string line;
  std::string link;
};

Server::Server(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Server::~Server() { stop(); }

Result<std::unique_ptr<Server>> Server::start(asio::io_context& io, ServerOptions options,
                                              const Clock& clock, LogFunction log) {
  if (auto made = ensure_private_directory(options.state_dir); !made) return made.error();
  auto impl = std::make_unique<Impl>(io, std::move(options), clock, std::move(log));
  Impl& s = *impl;

  auto identity = load_or_create_identity(s.options.state_dir);
  if (!identity) return identity.error();
  s.identity = *identity;
  if (auto loaded = s.tokens.load(); !loaded) return loaded.error();

  HostConfig config;
  config.shell = s.options.shell.empty() ? "/bin/sh" : s.options.shell;
  config.home = Impl::home_directory();
  config.agents = AgentTable::defaults(config.shell);
  std::filesystem::path agents_file = s.options.agents_file;
  if (agents_file.empty() && std::filesystem::exists(s.options.state_dir / "agents.json")) {
    agents_file = s.options.state_dir / "agents.json";
  }
  if (!agents_file.empty()) {
    if (auto merged = config.agents.merge_file(agents_file); !merged) return merged.error();
  }
  s.host_config_low_water = config.output_low_water;
  config.auth_timeout = s.options.auth_timeout;
  config.session_idle_timeout = s.options.session_idle_timeout;
  config.output_window = s.options.output_window;
  config.burst_messages = s.options.burst_messages;
  config.messages_per_second = s.options.messages_per_second;
  s.shared->log = &s.repeated;

  // Listen first: the pairing line must carry the real port (the port may be 0).
  beast::error_code ec;
  auto address = asio::ip::make_address(s.options.listen_address, ec);
  if (ec) return Error{"address", "listen: bad address " + s.options.listen_address};
  tcp::endpoint endpoint(address, s.options.port);
  s.acceptor.open(endpoint.protocol(), ec);
  if (!ec) s.acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) s.acceptor.bind(endpoint, ec);
  if (!ec) s.acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) {
    return Error{"listen", "listen on " + s.options.listen_address + ":" +
                               std::to_string(s.options.port) + ": " + ec.message()};
  }
  ::fcntl(s.acceptor.native_handle(), F_SETFD, FD_CLOEXEC);

  HttpConfig http;
  http.port = s.acceptor.local_endpoint().port();
  http.allowed_origins = s.options.allowed_origins;
  http.lan_pairing_lookup = s.options.lan_pairing_lookup;
  const bool wildcard = address.is_unspecified();
  const std::string name = machine_name();
  http.advertised_host = !s.options.advertise.empty() ? s.options.advertise
                         : wildcard                   ? name
                                                      : s.options.listen_address;
  if (!name.empty()) {
    http.host_names = {name, name + ".local"};
  }
  s.api = std::make_unique<HttpApi>(http, s.pairing, s.identity, s.files);
  s.host =
      std::make_unique<Host>(io, std::move(config), clock, s.pairing, s.tokens, s.console, s.log);

  auto control = ControlServer::start(io, s.options.state_dir / "control.sock",
                                      [&s](const nlohmann::json& request, ControlReply reply) {
                                        s.control(request, std::move(reply));
                                      });
  if (!control) {
    if (control.error().code == "busy") return control.error();
    s.log("local commands unavailable: " + control.error().message);
  } else {
    s.control_server = std::move(control.value());
  }

  s.open_pairing_window();
  if (!s.files.available()) {
    s.log("no client tree at " + s.options.served_dir.string() + ": pages will answer 404");
  }
  s.accept();
  return std::unique_ptr<Server>(new Server(std::move(impl)));
}

unsigned short Server::port() const {
  beast::error_code ec;
  auto endpoint = impl_->acceptor.local_endpoint(ec);
  return ec ? 0 : endpoint.port();
}

const std::string& Server::pairing_line() const { return impl_->line; }
const std::string& Server::pairing_link() const { return impl_->link; }
void Server::open_pairing_window() { impl_->open_pairing_window(); }
Host& Server::host() { return *impl_->host; }

void Server::stop() {
  if (!impl_) return;
  beast::error_code ignored;
  impl_->acceptor.close(ignored);
  impl_->accept_wait.cancel();
  if (impl_->control_server) impl_->control_server->stop();
  if (impl_->host) impl_->host->shutdown();
  impl_->console.flush();
  impl_->shared->log = nullptr;
  impl_->repeated.flush();
}

}  // namespace devhost
