#include "host.hpp"

#include <algorithm>
#include <cctype>

#include "fields.hpp"
#include "json_file.hpp"
#include "secrets.hpp"

namespace devhost {
namespace asio = boost::asio;
using nlohmann::json;

namespace {

// Messages before authentication that are refused before the connection is closed.
constexpr int kRefusedBeforeClose = 50;
constexpr std::size_t kEndedTimelinesKept = 32;
constexpr std::size_t kOutputEventBytes = 200;
// `auth` / `refresh` messages one connection may send; the client sends one.
constexpr int kAuthAttempts = 3;
// What a program that ignores its hang-up gets before it is killed.
constexpr auto kHangupGrace = std::chrono::seconds(3);
// The exit code a shell reports when its terminal hangs up (128 + SIGHUP).
constexpr int kHangupExitCode = 129;

int clamp_size(std::int64_t value, int low, int high) {
  return static_cast<int>(std::clamp<std::int64_t>(value, low, high));
}

std::string short_text(const std::string& text) { return utf8_prefix(text, 64); }

bool printable(const std::string& text) {
  return std::none_of(text.begin(), text.end(),
                      [](unsigned char c) { return c < 0x20 || c == 0x7f; });
}

// Whether the arrays and objects of a JSON text nest no deeper than `limit`, judged from its
// brackets alone (those inside strings do not count), so a hostile text costs one pass and no
// parsing. Malformed text may pass; the parser refuses it.
bool nesting_within(std::string_view text, int limit) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > limit) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

std::string program_name(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

Host::Host(asio::io_context& io, HostConfig config, const Clock& clock, Pairing& pairing,
           TokenStore& tokens, ConsoleData& console, LogFunction log)
    : io_(io),
      config_(std::move(config)),
      clock_(clock),
      pairing_(pairing),
      tokens_(tokens),
      console_(console),
      log_(std::move(log)),
      reaper_(io),
      repeated_(io, log_),
      reap_timer_(io) {
  schedule_reaping();
}

Host::~Host() { shutdown(); }

void Host::shutdown() {
  reap_timer_.cancel();
  for (auto& [id, session] : sessions_) {
    if (session->pty) session->pty->shutdown();
  }
  sessions_.clear();
  reaper_.stop();
  for (auto& [id, client] : clients_) {
    if (client.auth_timer) client.auth_timer->cancel();
  }
}

// ---- connection lifecycle -------------------------------------------------------------------

ClientId Host::open(std::shared_ptr<Peer> peer, std::string_view query_token,
                    std::string_view query_session) {
  const ClientId id = next_client_++;
  Client& client = clients_[id];
  client.peer = std::move(peer);
  client.limiter.bucket = TokenBucket(config_.burst_messages, config_.messages_per_second);
  client.limiter.bytes =
      TokenBucket(config_.unauthenticated_burst_bytes, config_.unauthenticated_bytes_per_second);

  // A client that comes back gets the session it had, so that it reattaches to its shell. The
  // token only suggests the id: the session is reached after authenticating as its device.
  if (auto device = tokens_.identify(query_token)) {
    auto known = device_sessions_.find(*device);
    if (known != device_sessions_.end() && sessions_.count(known->second) != 0) {
      client.welcome_id = known->second;
    }
  }
  // A client that keeps its token out of the URL names the session it had instead.
  if (client.welcome_id.empty() && !query_session.empty() &&
      sessions_.count(std::string(query_session)) != 0) {
    client.welcome_id = std::string(query_session);
  }
  if (client.welcome_id.empty()) client.welcome_id = "s-" + random_hex(12);

  client.auth_timer = std::make_unique<asio::steady_timer>(io_, config_.auth_timeout);
  client.auth_timer->async_wait([this, id](boost::system::error_code ec) {
    if (ec) return;
    auto it = clients_.find(id);
    if (it == clients_.end() || it->second.authenticated) return;
    repeated_("auth_timeout", "a client did not authenticate in time");
    it->second.peer->close(1008, "authentication timed out");
  });

  // `token_in_url` false: this host takes the token from `auth` / `refresh` alone, so a client
  // may keep it out of the URL (and name its last session with "?session=" instead).
  // `output_window`: output is paced by the client's acknowledgements. `binary_output`: a client
  // that asks (`output_binary`) gets its terminal output as binary frames (see output_frame.hpp).
  send(client, {{"type", "welcome"},
                {"session_id", client.welcome_id},
                {"token_in_url", false},
                {"output_window", config_.output_window},
                {"binary_output", true}});
  return id;
}

void Host::closed(ClientId id) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return;
  Client& client = it->second;
  if (client.auth_timer) client.auth_timer->cancel();
  for (const auto& watched : client.watching) {
    auto extra = sessions_.find(watched);
    if (extra != sessions_.end()) extra->second->watchers.erase(id);
  }
  std::vector<std::string> received(client.watching.begin(), client.watching.end());
  auto session = sessions_.find(client.attached_session);
  if (session != sessions_.end() && session->second->attached == id) {
    session->second->attached.reset();
    session->second->timeline.record(epoch_ms(clock_.now()), "detached",
                                     {{"message", "client left"}});
    received.push_back(client.attached_session);
  }
  clients_.erase(it);
  // Whoever this client held back goes on.
  for (const auto& session_id : received) {
    auto left = sessions_.find(session_id);
    if (left != sessions_.end()) pace(*left->second);
  }
}

void Host::writable(ClientId id) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return;
  std::vector<std::string> received(it->second.watching.begin(), it->second.watching.end());
  received.push_back(it->second.attached_session);
  for (const auto& session_id : received) {
    auto session = sessions_.find(session_id);
    if (session == sessions_.end()) continue;
    catch_up(it->second, session_id);
    pace(*session->second);
  }
}

// ---- sending ---------------------------------------------------------------------------------

void Host::send(Client& client, const json& message) { client.peer->send(dump_json(message)); }

void Host::send_error(Client& client, std::string code, std::string message) {
  send(client, {{"type", "error"}, {"code", std::move(code)}, {"message", std::move(message)}});
}

void Host::broadcast(const json& message) {
  const std::string text = dump_json(message);
  for (auto& [id, client] : clients_) {
    if (client.authenticated) client.peer->send(text);
  }
}

std::chrono::steady_clock::duration Host::read_delay(ClientId id) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return {};
  Client& client = it->second;
  const auto wait = std::max(client.limiter.bucket.wait(), client.limiter.bytes.wait());
  if (wait > std::chrono::steady_clock::duration::zero()) {
    complain(client, "too many messages: the host reads them more slowly");
  }
  return wait;
}

// For a peer that reads without asking read_delay() first: what is over the allowance is dropped.
bool Host::admit(Client& client) {
  if (client.limiter.bucket.take()) return true;
  complain(client, "too many messages: some were dropped");
  return false;
}

void Host::complain(Client& client, std::string message) {
  const auto now = std::chrono::steady_clock::now();
  if (now - client.limiter.last_complaint < std::chrono::seconds(1)) return;
  client.limiter.last_complaint = now;
  send_error(client, "RATE_LIMITED", std::move(message));
}

// ---- dispatch --------------------------------------------------------------------------------

void Host::receive(ClientId id, std::string_view text) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return;
  Client& client = it->second;
  client.limiter.bytes.spend(static_cast<double>(text.size()));
  if (!admit(client)) return;
  if (!nesting_within(text, config_.max_json_depth)) {
    return send_error(client, "BAD_JSON",
                      "message nests deeper than " + std::to_string(config_.max_json_depth) +
                          " levels");
  }

  json message = json::parse(text, nullptr, false);
  if (message.is_discarded()) return send_error(client, "BAD_JSON", "message is not valid JSON");
  if (!message.is_object() || !message.contains("type") || !message["type"].is_string()) {
    return send_error(client, "BAD_MESSAGE", "message must be an object with a string \"type\"");
  }
  const std::string type = message["type"];
  if (!client.authenticated && type != "auth" && type != "refresh" && type != "ping") {
    if (++client.refused >= kRefusedBeforeClose) {
      client.peer->close(1008, "not authenticated");
      return;
    }
    return send_error(client, "UNAUTHENTICATED", type + ": authenticate first (auth or refresh)");
  }
  handle(id, client, message, type);
}

void Host::receive_binary(ClientId id) {
  auto it = clients_.find(id);
  if (it == clients_.end() || !admit(it->second)) return;
  send_error(it->second, "BAD_MESSAGE", "binary frames are not understood; send JSON text");
}

void Host::handle(ClientId id, Client& client, const json& message, const std::string& type) {
  if (type == "auth") return handle_auth(client, message);
  if (type == "refresh") return handle_refresh(client, message);
  if (type == "ping") return send(client, {{"type", "pong"}});
  if (type == "spawn") return handle_spawn(id, client, message);
  if (type == "input") return handle_input(client, message);
  if (type == "resize") return handle_resize(client, message);
  if (type == "attach") return handle_attach(id, client, message);
  if (type == "detach") return handle_detach(id, client, message);
  if (type == "close_session") return handle_close_session(client, message);
  if (type == "output_ack") return handle_output_ack(client, message);
  if (type == "output_binary") {
    client.binary_output = true;
    return;
  }
  handle_console(client, message, type);
}

// ---- authentication --------------------------------------------------------------------------

bool Host::claim_auth_attempt(Client& client) {
  if (++client.auth_attempts > kAuthAttempts) {
    client.peer->close(1008, "too many authentication attempts");
    return false;
  }
  // The slot is taken before any token is spent, so a busy host does not eat a pairing.
  if (!client.peer->claim_authenticated_slot()) {
    repeated_("host_busy", "refused authentication: every connection slot is taken");
    send_error(client, "HOST_BUSY", "the host has no free connection slot; try again later");
    client.peer->close(1013, "host busy");
    return false;
  }
  return true;
}

void Host::handle_auth(Client& client, const json& message) {
  Fields fields(message, "auth");
  auto token = fields.text("token", true, 512);
  if (!fields.ok()) return send_error(client, "BAD_FIELD", fields.problem());
  if (!claim_auth_attempt(client)) return;
  if (!pairing_.can_redeem(*token)) {
    return refuse_auth(client, "pairing token invalid, already used or expired; pair again");
  }
  // The device is stored before the token is used up: a host that cannot write (a full disk)
  // leaves the pairing token and the window's device slot as they were, to be used again.
  auto device = tokens_.add_device();
  if (!device) {
    log_("cannot store the new device: " + device.error().message);
    send(client,
         {{"type", "auth_result"}, {"ok", false}, {"reason", "host cannot store credentials"}});
    client.peer->close(1011, "host error");
    return;
  }
  pairing_.redeem_token(*token);
  log_("paired a new device " + device->device_id);
  for (const auto& dropped : device->dropped) {
    log_("forgot device " + dropped + ": the device list is full and it was unused the longest");
    forget_device(dropped, "device dropped");
  }
  authenticated(client, device->device_id, device->token);
}

void Host::handle_refresh(Client& client, const json& message) {
  Fields fields(message, "refresh");
  auto token = fields.text("refreshToken", true, 512);
  fields.text("sessionId", false, 128);
  if (!fields.ok()) return send_error(client, "BAD_FIELD", fields.problem());
  if (!claim_auth_attempt(client)) return;
  auto refreshed = tokens_.refresh(*token);
  using Outcome = RefreshResult::Outcome;
  if (refreshed.outcome == Outcome::replayed) {
    // A token the device has already replaced: someone else holds a copy. Every token of the
    // device goes, with its connections and sessions; the device pairs again.
    log_("a retired refresh token of device " + refreshed.device_id +
         " was presented: the device is revoked");
    refuse_auth(client, "refresh token revoked or unknown; pair again");
    forget_device(refreshed.device_id, "token revoked");
    return;
  }
  if (refreshed.outcome == Outcome::store_failed) {
    log_("cannot store the rotated refresh token");
    send(client,
         {{"type", "auth_result"}, {"ok", false}, {"reason", "host cannot store credentials"}});
    client.peer->close(1011, "host error");
    return;
  }
  if (refreshed.outcome != Outcome::ok) {
    return refuse_auth(client, "refresh token revoked or unknown; pair again");
  }
  authenticated(client, refreshed.issued.device_id, refreshed.issued.token);
}

void Host::authenticated(Client& client, std::string device_id, std::string refresh_token) {
  const bool first = !client.authenticated;
  if (client.authenticated && client.device_id != device_id) {
    // A connection speaks for one device: what it reached as the first is not the second's.
    client.authenticated = false;
    client.peer->close(1008, "one device per connection");
    return;
  }
  client.authenticated = true;
  client.device_id = device_id;
  if (client.auth_timer) client.auth_timer->cancel();
  if (first) {
    client.limiter.bytes = TokenBucket(config_.burst_bytes, config_.bytes_per_second);
    client.peer->signed_in();
  }
  // A device holds a bounded number of connections: its oldest goes.
  std::vector<ClientId> mine;
  for (const auto& [other_id, other] : clients_) {
    if (other.authenticated && other.device_id == device_id) mine.push_back(other_id);
  }
  for (std::size_t i = 0; i + config_.max_connections_per_device < mine.size(); ++i) {
    auto& oldest = clients_[mine[i]];
    oldest.authenticated = false;
    oldest.peer->close(1008, "too many connections for this device");
  }
  send(client, {{"type", "auth_result"}, {"ok", true}, {"refreshToken", std::move(refresh_token)}});
  if (first) {
    prune_alerts();
    std::vector<const OpenAlert*> open;
    for (const auto& [id, alert] : alerts_) open.push_back(&alert);
    std::sort(open.begin(), open.end(),
              [](const OpenAlert* a, const OpenAlert* b) { return a->order < b->order; });
    for (const auto* alert : open) send(client, alert->message);
  }
}

void Host::refuse_auth(Client& client, std::string reason) {
  repeated_("refused_auth", "refused authentication: " + reason);
  send(client, {{"type", "auth_result"}, {"ok", false}, {"reason", std::move(reason)}});
  client.authenticated = false;
  client.peer->close(4001, "authentication refused");
}

std::size_t Host::revoke_all() {
  const auto devices = tokens_.revoke_all();
  device_sessions_.clear();
  std::size_t closed = 0;
  for (auto& [id, client] : clients_) {
    if (!client.authenticated) continue;
    client.authenticated = false;
    client.peer->close(4001, "token revoked");
    ++closed;
  }
  std::vector<std::string> ids;
  for (const auto& [id, session] : sessions_) ids.push_back(id);
  for (const auto& id : ids) end_session(id, "its device was revoked");
  log_("revoked " + std::to_string(devices.size()) + " device(s), ended " +
       std::to_string(ids.size()) + " session(s)");
  return closed;
}

void Host::forget_device(const std::string& device_id, const std::string& why) {
  for (auto& [id, client] : clients_) {
    if (!client.authenticated || client.device_id != device_id) continue;
    client.authenticated = false;
    client.peer->close(4001, why);
  }
  std::vector<std::string> ids;
  for (const auto& [id, session] : sessions_) {
    if (session->device_id == device_id) ids.push_back(id);
  }
  for (const auto& id : ids) end_session(id, "its device was revoked");
  device_sessions_.erase(device_id);
}

// ---- terminal sessions -----------------------------------------------------------------------

void Host::handle_spawn(ClientId id, Client& client, const json& message) {
  if (!message.contains("session_id")) return spawn_agent(client, message);
  Fields fields(message, "spawn");
  auto session_id = fields.text("session_id", true, 128);
  auto cols = fields.integer("cols", true);
  auto rows = fields.integer("rows", true);
  fields.integer("comfortCols", false);
  if (!fields.ok()) return send_error(client, "BAD_FIELD", fields.problem());
  if (*session_id != client.welcome_id) {
    return send_error(client, "BAD_SESSION", "spawn: \"session_id\" must be the one from welcome");
  }
  const int width = clamp_size(*cols, 2, 1000);
  const int height = clamp_size(*rows, 1, 500);

  auto existing = sessions_.find(*session_id);
  if (existing != sessions_.end()) {
    if (owned_session(client, *session_id) == nullptr) {
      // The id came with another device's token: that session is not this device's to take.
      return send(client, {{"type", "error"},
                           {"code", "SESSION_NOT_FOUND"},
                           {"message", "spawn: no session " + short_text(*session_id)},
                           {"session_id", *session_id}});
    }
    Session& session = *existing->second;
    session.pty->resize(width, height);
    if (session.attached != id) attach(id, client, session);
    return;
  }
  LaunchSpec spec{{config_.shell}, config_.home.string(), {{"QUORVEX_SESSION_ID", *session_id}}};
  std::string code, error;
  Session* session = start_session(*session_id, spec, "", width, height, &code, &error,
                                   client.device_id.value_or(""));
  if (session == nullptr) return send_error(client, code, error);
  session->device_id = client.device_id.value_or("");
  if (client.device_id) device_sessions_[*client.device_id] = session->id;
  attach(id, client, *session);
}

void Host::spawn_agent(Client& client, const json& message) {
  Fields fields(message, "spawn");
  auto agent = fields.text("agent", false, 64);
  auto cwd = fields.text("cwd", true, 4096);
  auto cols = fields.integer("cols", false);
  auto rows = fields.integer("rows", false);
  fields.integer("comfortCols", false);
  if (!fields.ok()) return send_error(client, "BAD_FIELD", fields.problem());
  std::string name = agent && !agent->empty() ? *agent : "shell";
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto* argv = config_.agents.find(name);
  if (argv == nullptr) {
    std::string known;
    for (const auto& each : config_.agents.names()) known += (known.empty() ? "" : ", ") + each;
    return send_error(
        client, "UNKNOWN_AGENT",
        "spawn: no agent \"" + short_text(name) + "\" on this host (known: " + known + ")");
  }
  auto directory = resolve_directory(*cwd, config_.home);
  if (!directory) return send_error(client, "NO_SUCH_DIRECTORY", directory.error().message);

  const std::string id = "s-" + random_hex(12);
  LaunchSpec spec{*argv, directory->string(), console_.provider_env(name)};
  spec.env.emplace_back("QUORVEX_SESSION_ID", id);
  if (auto model = console_.model_for(name)) spec.env.emplace_back("QUORVEX_MODEL", *model);
  std::string code, error;
  Session* session =
      start_session(id, spec, name == "shell" ? "" : name, clamp_size(cols.value_or(120), 2, 1000),
                    clamp_size(rows.value_or(40), 1, 500), &code, &error,
                    client.device_id.value_or(""));
  if (session == nullptr) return send_error(client, code, error);
  send(client, sessions_list(session->device_id));
}

Session* Host::start_session(const std::string& id, const LaunchSpec& spec, std::string agent,
                             int cols, int rows, std::string* error_code, std::string* error,
                             const std::string& device_id) {
  reap_idle();
  if (!make_room(device_id)) {
    *error_code = "TOO_MANY_SESSIONS";
    *error = "too many sessions: every session slot is in use";
    return nullptr;
  }
  auto started = PtyProcess::start(io_, spec, cols, rows);
  if (!started) {
    *error_code = started.error().code == "not_found" ? "AGENT_NOT_INSTALLED" : "SPAWN_FAILED";
    *error = started.error().message;
    return nullptr;
  }
  auto session = std::make_unique<Session>(id, config_.scrollback_bytes);
  session->device_id = device_id;
  session->agent = std::move(agent);
  session->program = program_name(spec.argv.front());
  session->cwd = spec.cwd;
  session->started_at = session->last_activity = clock_.now();
  session->pty = std::move(started.value());
  session->timeline.record(
      epoch_ms(session->started_at), "spawn",
      {{"message", session->program + " in " + session->cwd + " (" + std::to_string(cols) + "x" +
                       std::to_string(rows) + ")"}});
  Session* raw = session.get();
  sessions_[id] = std::move(session);
  raw->pty->set_handlers([this, id](std::string_view bytes) { on_output(id, bytes); },
                         [this, id](int exit_code) { on_exit(id, exit_code); });
  reaper_.watch(raw->pty->pid(), [pty = std::weak_ptr<PtyProcess>(raw->pty)](int status) {
    if (auto alive = pty.lock()) alive->child_exited(status);
  });
  log_("started session " + id + " (" + raw->program + ")");
  return raw;
}

void Host::attach(ClientId id, Client& client, Session& session) {
  if (session.attached && *session.attached != id) {
    auto previous = clients_.find(*session.attached);
    if (previous != clients_.end()) {
      previous->second.attached_session.clear();
      previous->second.peer->close(4002, "session taken over by another client");
    }
    session.attached.reset();
  }
  session.attached = id;
  session.watchers.erase(id);
  client.watching.erase(session.id);
  client.flows[session.id].skipping = false;
  client.attached_session = session.id;
  session.timeline.record(epoch_ms(clock_.now()), "attached", {{"message", "client attached"}});
  send_scrollback(client, session);
  pace(session);
}

void Host::handle_input(Client& client, const json& message) {
  Fields fields(message, "input");
  auto data = fields.text("data", true, 1 << 20);
  auto session_id = fields.text("session_id", true, 128);
  if (!fields.ok()) return send_error(client, "BAD_FIELD", fields.problem());
  auto it = sessions_.find(*session_id);
  if (it == sessions_.end() || !streams(client, *session_id)) {
    return send_error(client, "NOT_ATTACHED",
                      "input: not attached to session " + short_text(*session_id));
  }
  Session& session = *it->second;
  if (!session.pty->write(*data)) {
    return send_error(client, "INPUT_OVERFLOW",
                      "input dropped: the program is not reading its input");
  }
  session.last_activity = clock_.now();
  // Keystrokes may be passwords: the timeline records that input came, not what it was.
  const std::size_t size = data->size();
  session.timeline.record(
      epoch_ms(session.last_activity), "input",
      {{"message", std::to_string(size) + (size == 1 ? " byte" : " bytes")}, {"bytes", size}});
}

void Host::handle_resize(Client& client, const json& message) {
  Fields fields(message, "resize");
  auto cols = fields.integer("cols", true);
  auto rows = fields.integer("rows", true);
  auto session_id = fields.text("session_id", true, 128);
  fields.text("mode", false, 16);
  fields.integer("comfortCols", false);
  if (!fields.ok()) return send_error(client, "BAD_FIELD", fields.problem());
  auto it = sessions_.find(*session_id);
  if (it == sessions_.end() || !streams(client, *session_id)) {
    return send_error(client, "NOT_ATTACHED",
                      "resize: not attached to session " + short_text(*session_id));
  }
  it->second->pty->resize(clamp_size(*cols, 2, 1000), clamp_size(*rows, 1, 500));
}

bool Host::streams(const Client& client, const std::string& session_id) {
  return session_id == client.attached_session || client.watching.count(session_id) != 0;
}

void Host::handle_attach(ClientId id, Client& client, const json& message) {
  Fields fields(message, "attach");
  auto session_id = fields.text("session_id", true, 128);
  if (!fields.ok()) return send_error(client, "BAD_FIELD", fields.problem());
  // Another device's session is answered exactly like one that does not exist.
  Session* owned = owned_session(client, *session_id);
  if (owned == nullptr) {
    return send(client, {{"type", "error"},
                         {"code", "SESSION_NOT_FOUND"},
                         {"message", "attach: no session " + short_text(*session_id)},
                         {"session_id", *session_id}});
  }
  Session& session = *owned;
  // Already streaming to this connection (its terminal session, or attached before): nothing
  // more, so the output never arrives twice.
  if (session.attached == id || session.watchers.count(id) != 0) return;
  session.watchers.insert(id);
  client.watching.insert(session.id);
  session.timeline.record(epoch_ms(clock_.now()), "attached", {{"message", "client watches"}});
  client.flows[session.id].skipping = false;
  send_scrollback(client, session);
  pace(session);
}

void Host::handle_detach(ClientId id, Client& client, const json& message) {
  Fields fields(message, "detach");
  auto session_id = fields.text("session_id", true, 128);
  if (!fields.ok()) return send_error(client, "BAD_FIELD", fields.problem());
  // The terminal session stays: detach ends only streams added by `attach`.
  if (client.watching.erase(*session_id) == 0) return;
  client.flows.erase(*session_id);
  auto it = sessions_.find(*session_id);
  if (it == sessions_.end()) return;
  it->second->watchers.erase(id);
  pace(*it->second);
}

void Host::on_output(const std::string& session_id, std::string_view bytes) {
  auto it = sessions_.find(session_id);
  if (it == sessions_.end()) return;
  Session& session = *it->second;
  std::string text = session.joiner.push(bytes);
  if (!text.empty()) deliver_output(session, text);
}

void Host::deliver_output(Session& session, const std::string& text) {
  session.last_activity = clock_.now();
  session.scrollback.append(text);
  session.timeline.record(epoch_ms(session.last_activity), "output",
                          {{"data", utf8_prefix(text, kOutputEventBytes)}});
  if (!session.attached && session.watchers.empty()) return;
  stream_output(session, OutputFrame("output", session.id, text));
}

void Host::send_output(Client& client, const std::string& session_id, const OutputFrame& frame) {
  const std::string* binary = client.binary_output ? frame.binary() : nullptr;
  if (binary != nullptr) {
    client.peer->send_binary(*binary);
  } else {
    client.peer->send(frame.json());
  }
  client.flows[session_id].unacknowledged += frame.data_units();
}

void Host::send_scrollback(Client& client, const Session& session) {
  if (session.scrollback.empty()) return;
  send_output(client, session.id, OutputFrame("scrollback", session.id, session.scrollback.text()));
}

bool Host::behind(const Client& client, const std::string& session_id) const {
  if (!client.acknowledges_output) return client.peer->queued_bytes() > config_.output_high_water;
  auto flow = client.flows.find(session_id);
  return flow != client.flows.end() && flow->second.unacknowledged > config_.output_window;
}

void Host::stream_output(Session& session, const OutputFrame& frame) {
  // The attached terminal sets the pace and gets everything. Without one, the watchers that keep
  // up set it; when none does, the program is held back (below) and they all get this last read.
  std::vector<Client*> keeping_up;
  std::vector<Client*> lagging;
  Client* terminal = nullptr;
  if (session.attached) {
    auto it = clients_.find(*session.attached);
    if (it != clients_.end()) terminal = &it->second;
  }
  for (ClientId watcher : session.watchers) {
    auto it = clients_.find(watcher);
    if (it == clients_.end()) continue;
    Client& client = it->second;
    const bool skipping = client.flows[session.id].skipping;
    (skipping || behind(client, session.id) ? lagging : keeping_up).push_back(&client);
  }
  if (terminal != nullptr) send_output(*terminal, session.id, frame);
  if (terminal == nullptr && keeping_up.empty()) {
    keeping_up.swap(lagging);
  }
  for (Client* client : keeping_up) send_output(*client, session.id, frame);
  const TimePoint now = clock_.now();
  for (Client* client : lagging) {
    // A viewer that stopped reading (a phone asleep with the session in a panel) holds nobody
    // back: it misses this output and hears how much once it has caught up.
    auto& flow = client->flows[session.id];
    if (!flow.skipping) {
      flow.skipping = true;
      flow.skipped = 0;
      flow.behind_since = now;
    }
    flow.skipped += frame.data_units();
    if (now - flow.behind_since > config_.stalled_reader_timeout) {
      repeated_("stalled_reader", "closed a connection that stopped reading its output");
      client->peer->close(1008, "not reading its output");
    }
  }
  pace(session);
}

void Host::catch_up(Client& client, const std::string& session_id) {
  auto flow = client.flows.find(session_id);
  if (flow == client.flows.end() || !flow->second.skipping || behind(client, session_id)) return;
  const std::size_t skipped = flow->second.skipped;
  flow->second.skipping = false;
  flow->second.skipped = 0;
  send_output(client, session_id,
              OutputFrame("output", session_id,
                           "\x1b[0m\r\n\x1b[33m[" + std::to_string(skipped) +
                               " characters of output skipped while this view was behind]"
                               "\x1b[0m\r\n"));
}

void Host::pace(Session& session) {
  if (!session.pty) return;
  bool hold = false;
  if (session.attached) {
    auto it = clients_.find(*session.attached);
    hold = it != clients_.end() && behind(it->second, session.id);
  } else if (!session.watchers.empty()) {
    hold = std::all_of(session.watchers.begin(), session.watchers.end(), [&](ClientId watcher) {
      auto it = clients_.find(watcher);
      return it == clients_.end() || behind(it->second, session.id);
    });
  }
  if (hold == session.paused) return;
  session.paused = hold;
  if (hold) {
    session.pty->pause();
  } else {
    session.pty->resume();
  }
}

void Host::handle_output_ack(Client& client, const json& message) {
  Fields fields(message, "output_ack");
  auto session_id = fields.text("session_id", true, 128);
  auto length = fields.integer("length", true);
  if (!fields.ok()) return send_error(client, "BAD_FIELD", fields.problem());
  if (*length < 0) return send_error(client, "BAD_FIELD", "output_ack: \"length\" must not be negative");
  client.acknowledges_output = true;
  auto flow = client.flows.find(*session_id);
  // An acknowledgement of a session no longer received (detached, ended) changes nothing.
  if (flow == client.flows.end()) return;
  auto& unacknowledged = flow->second.unacknowledged;
  unacknowledged -= std::min<std::size_t>(unacknowledged, static_cast<std::size_t>(*length));
  auto session = sessions_.find(*session_id);
  if (session == sessions_.end()) return;
  catch_up(client, *session_id);
  pace(*session->second);
}

void Host::on_exit(const std::string& session_id, int exit_code) {
  auto it = sessions_.find(session_id);
  if (it == sessions_.end()) return;
  std::string rest = it->second->joiner.flush();
  if (!rest.empty()) deliver_output(*it->second, rest);
  finish_session(session_id, exit_code);
}

void Host::end_session(const std::string& session_id, const std::string& why) {
  auto it = sessions_.find(session_id);
  if (it == sessions_.end()) return;
  Session& session = *it->second;
  log_("ending session " + session.id + ": " + why);
  if (session.pty) {
    const pid_t pid = session.pty->pid();
    const bool running = session.pty->running();
    session.pty->shutdown();
    if (running) reaper_.kill_if_lingering(pid, kHangupGrace);
  }
  finish_session(session_id, kHangupExitCode);
}

void Host::finish_session(const std::string& session_id, int exit_code) {
  auto it = sessions_.find(session_id);
  if (it == sessions_.end()) return;
  Session& session = *it->second;
  const TimePoint now = clock_.now();
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(now - session.started_at).count();
  console_.add_closed_session(session.started_at, now);
  session.timeline.record(epoch_ms(now), session.agent.empty() ? "exit" : "agent_completed",
                          {{"message", "exit " + std::to_string(exit_code) + " after " +
                                           std::to_string(seconds) + "s"}});
  const json status{{"type", "session_status"},
                    {"session_id", session.id},
                    {"status", "closed"},
                    {"exit_code", exit_code}};
  if (session.attached) {
    auto client = clients_.find(*session.attached);
    if (client != clients_.end()) {
      client->second.attached_session.clear();
      send(client->second, status);
    }
  }
  for (ClientId watcher : session.watchers) {
    auto client = clients_.find(watcher);
    if (client == clients_.end()) continue;
    client->second.watching.erase(session.id);
    send(client->second, status);
  }
  if (!session.agent.empty()) {
    send_to_device(session.device_id, {{"type", "viral_card"},
                                       {"session_id", session.id},
                                       {"agent_name", session.agent},
                                       {"duration_seconds", seconds},
                                       {"exit_code", exit_code},
                                       {"cwd", session.cwd}});
  }
  log_("session " + session.id + " ended with exit " + std::to_string(exit_code));
  const std::string device_id = session.device_id;
  ended_timelines_.push_back({session.id, device_id, std::move(session.timeline)});
  if (ended_timelines_.size() > kEndedTimelinesKept) ended_timelines_.pop_front();
  sessions_.erase(it);
  send_to_device(device_id, sessions_list(device_id));
}

void Host::send_to_device(const std::string& device_id, const json& message) {
  const std::string text = dump_json(message);
  for (auto& [id, client] : clients_) {
    if (client.authenticated && client.device_id == device_id) client.peer->send(text);
  }
}

Session* Host::owned_session(const Client& client, const std::string& session_id) {
  auto it = sessions_.find(session_id);
  if (it == sessions_.end() || !client.authenticated || !client.device_id ||
      it->second->device_id != *client.device_id) {
    return nullptr;
  }
  return it->second.get();
}

void Host::handle_close_session(Client& client, const json& message) {
  Fields fields(message, "close_session");
  auto session_id = fields.text("session_id", true, 128);
  if (!fields.ok()) return send_error(client, "BAD_FIELD", fields.problem());
  Session* session = owned_session(client, *session_id);
  if (session == nullptr) {
    return send(client, {{"type", "error"},
                         {"code", "SESSION_NOT_FOUND"},
                         {"message", "close_session: no session " + short_text(*session_id)},
                         {"session_id", *session_id}});
  }
  end_session(session->id, "closed by its device");
}

bool Host::make_room(const std::string& device_id) {
  // Detached sessions, longest idle first, of the device (when it is at its own limit) or of
  // anyone (when the host is).
  auto evict = [&](bool own_only) {
    Session* idlest = nullptr;
    for (auto& [id, session] : sessions_) {
      if (session->attached || !session->watchers.empty() ||
          (own_only && session->device_id != device_id)) {
        continue;
      }
      if (idlest == nullptr || session->last_activity < idlest->last_activity) {
        idlest = session.get();
      }
    }
    if (idlest == nullptr) return false;
    end_session(idlest->id, "its slot was needed for a new session");
    return true;
  };
  std::size_t mine = 0;
  for (const auto& [id, session] : sessions_) mine += session->device_id == device_id ? 1 : 0;
  if (mine >= config_.max_sessions_per_device && !evict(true)) return false;
  if (sessions_.size() >= config_.max_sessions && !evict(false)) return false;
  return true;
}

void Host::reap_idle() {
  const TimePoint now = clock_.now();
  std::vector<std::string> idle;
  for (const auto& [id, session] : sessions_) {
    if (!session->attached && session->watchers.empty() &&
        now - session->last_activity >= config_.session_idle_timeout) {
      idle.push_back(id);
    }
  }
  for (const auto& id : idle) end_session(id, "detached and idle for too long");
}

void Host::schedule_reaping() {
  const auto every = std::clamp<std::chrono::seconds>(config_.session_idle_timeout / 4,
                                                      std::chrono::seconds(1),
                                                      std::chrono::seconds(60));
  reap_timer_.expires_after(every);
  reap_timer_.async_wait([this](boost::system::error_code ec) {
    if (ec) return;
    reap_idle();
    schedule_reaping();
  });
}

nlohmann::json Host::sessions_list(const std::string& device_id) const {
  json list = json::array();
  const TimePoint now = clock_.now();
  for (const auto& [id, session] : sessions_) {
    if (session->device_id == device_id) list.push_back(session_record(*session, now));
  }
  std::sort(list.begin(), list.end(),
            [](const json& a, const json& b) { return a["started_at"] < b["started_at"]; });
  return {{"type", "sessions_list"}, {"sessions", std::move(list)}};
}

Timeline* Host::find_timeline(const std::string& device_id, const std::string& session_id) {
  auto live = sessions_.find(session_id);
  if (live != sessions_.end()) {
    return live->second->device_id == device_id ? &live->second->timeline : nullptr;
  }
  for (auto& ended : ended_timelines_) {
    if (ended.session_id == session_id && ended.device_id == device_id) return &ended.timeline;
  }
  return nullptr;
}

// ---- console ---------------------------------------------------------------------------------

void Host::handle_console(Client& client, const json& message, const std::string& type) {
  Fields fields(message, type);
  const std::string device_id = client.device_id.value_or("");
  if (type == "list_sessions") return send(client, sessions_list(device_id));

  if (type == "workspaces_list") {
    auto list = console_.workspaces();
    if (!list) return send_error(client, "WORKSPACES_UNAVAILABLE", list.error().message);
    return send(client, {{"type", "workspaces_list"}, {"workspaces", *list}});
  }

  if (type == "workspaces_update") {
    auto id = fields.text("workspaceId", true, 128);
    auto status = fields.text("status", true, 64);
    auto priority = fields.text("prioridade", true, 64);
    auto partner = fields.text("parceiro", false, 200);
    auto next_step = fields.text("proximo_passo", false, 2000);
    if (!fields.ok()) return send_error(client, "BAD_FIELD", fields.problem());
    auto updated = console_.update_workspace(
        *id, {*status, *priority, partner.value_or(""), next_step.value_or("")});
    if (!updated) return send_error(client, updated.error().code, updated.error().message);
    auto list = console_.workspaces();
    if (list) broadcast({{"type", "workspaces_list"}, {"workspaces", *list}});
    return;
  }

  if (type == "life_data_request") {
    auto life = console_.life_data();
    if (!life) return send_error(client, life.error().code, life.error().message);
    json reply = *life;
    reply["type"] = "life_data";
    return send(client, reply);
  }

  if (type == "get_usage") {
    std::int64_t session_seconds = 0;
    std::int64_t day_seconds = console_.closed_seconds_today();
    const TimePoint now = clock_.now();
    for (const auto& [id, session] : sessions_) {
      day_seconds += console_.seconds_today(session->started_at);
      if (id == client.attached_session) {
        session_seconds =
            std::chrono::duration_cast<std::chrono::seconds>(now - session->started_at).count();
      }
    }
    return send(client, {{"type", "usage_info"},
                         {"session_seconds", session_seconds},
                         {"day_seconds", day_seconds},
                         {"sessions_running", sessions_.size()}});
  }

  if (type == "timeline_query") {
    auto session_id = fields.text("session_id", true, 128);
    auto limit = fields.integer("limit", false);
    auto offset = fields.integer("offset", false);
    if (!fields.ok()) return send_error(client, "BAD_FIELD", fields.problem());
    const auto page_size =
        static_cast<std::size_t>(std::clamp<std::int64_t>(limit.value_or(50), 1, 200));
    const auto start = static_cast<std::size_t>(std::max<std::int64_t>(offset.value_or(0), 0));
    Timeline* timeline = find_timeline(device_id, *session_id);
    return send(client, {{"type", "timeline"},
                         {"session_id", *session_id},
                         {"events", timeline ? timeline->page(start, page_size) : json::array()},
                         {"total", timeline ? timeline->size() : 0},
                         {"offset", start},
                         {"limit", page_size}});
  }

  if (type == "apply_provider") {
    auto cli = fields.text("cli", true, 32);
    auto provider = fields.text("provider", true, 32);
    auto key = fields.text("apiKey", true, 1024);
    if (!fields.ok()) return send_error(client, "BAD_FIELD", fields.problem());
    if (*cli != "kimi" && *cli != "claude") {
      return send_error(client, "BAD_FIELD", "apply_provider: \"cli\" must be kimi or claude");
    }
    if (provider_env_names(*provider).empty()) {
      return send_error(
          client, "BAD_FIELD",
          "apply_provider: \"provider\" must be deepseek, openrouter, anthropic or google");
    }
    if (key->empty() || !printable(*key)) {
      return send_error(client, "BAD_FIELD", "apply_provider: \"apiKey\" must be a non-empty key");
    }
    if (auto stored = console_.apply_provider(*cli, *provider, *key); !stored) {
      return send_error(client, "STORE_FAILED", "apply_provider: cannot store the key");
    }
    log_("stored a " + *provider + " key for " + *cli);
    return send(client, {{"type", "provider_applied"}, {"cli", *cli}, {"provider", *provider}});
  }

  if (type == "switch_model") {
    auto cli = fields.text("cli", true, 32);
    auto model = fields.text("modelId", true, 128);
    if (!fields.ok()) return send_error(client, "BAD_FIELD", fields.problem());
    if (cli->empty() || model->empty() || !printable(*cli) || !printable(*model)) {
      return send_error(client, "BAD_FIELD", "switch_model: \"cli\" and \"modelId\" must be names");
    }
    // Only a CLI this host can start takes a model; the file names no others.
    if (config_.agents.find(*cli) == nullptr) {
      return send_error(client, "BAD_FIELD",
                        "switch_model: no agent \"" + short_text(*cli) + "\" on this host");
    }
    if (auto stored = console_.record_model(*cli, *model); !stored) {
      return send_error(client, "STORE_FAILED", "switch_model: cannot record the model");
    }
    if (auto session = sessions_.find(client.attached_session); session != sessions_.end()) {
      session->second->timeline.record(epoch_ms(clock_.now()), "switch_model",
                                       {{"message", *cli + " -> " + *model}});
    }
    repeated_("switch_model", "model for " + *cli + " is now " + *model);
    return send(client, {{"type", "model_switched"}, {"cli", *cli}, {"modelId", *model}});
  }

  if (type == "alert_response") {
    auto alert_id = fields.text("alert_id", true, 128);
    auto action = fields.text("action", true, 16);
    if (!fields.ok()) return send_error(client, "BAD_FIELD", fields.problem());
    if (*action != "approve" && *action != "reject" && *action != "postpone") {
      return send_error(client, "BAD_FIELD",
                        "alert_response: \"action\" must be approve, reject or postpone");
    }
    auto alert = alerts_.find(*alert_id);
    if (alert == alerts_.end()) {
      return send_error(client, "NOT_FOUND",
                        "alert_response: no open alert " + short_text(*alert_id));
    }
    log_("alert " + *alert_id + " answered: " + *action);
    auto on_answer = alert->second.on_answer;
    // A postponed alert stays open and is shown again to the next client that authenticates.
    if (*action != "postpone") alerts_.erase(alert);
    if (on_answer) on_answer(*action);
    return send(client, {{"type", "alert_recorded"}, {"alert_id", *alert_id}, {"action", *action}});
  }

  send_error(client, "UNKNOWN_TYPE", "unknown message type \"" + short_text(type) + "\"");
}

// ---- alerts ----------------------------------------------------------------------------------

std::pair<std::string, std::size_t> Host::raise_alert(
    const AlertSpec& spec, std::function<void(const std::string&)> on_answer) {
  const std::string id = "a-" + random_hex(8);
  const std::string severity =
      spec.severity == "critical" || spec.severity == "warning" ? spec.severity : "info";
  json message{{"type", "alert"},       {"id", id},
               {"event", spec.event},   {"title", spec.title},
               {"detail", spec.detail}, {"timestamp", epoch_ms(clock_.now())},
               {"severity", severity}};
  std::size_t reached = 0;
  for (auto& [client_id, client] : clients_) reached += client.authenticated ? 1 : 0;
  broadcast(message);
  alerts_[id] = {std::move(message), std::move(on_answer), clock_.now(), next_alert_order_++};
  prune_alerts();
  log_("raised alert " + id + " to " + std::to_string(reached) + " client(s)");
  return {id, reached};
}

void Host::prune_alerts() {
  const TimePoint oldest_kept = clock_.now() - config_.alert_lifetime;
  std::size_t dropped = 0;
  for (auto it = alerts_.begin(); it != alerts_.end();) {
    if (it->second.raised < oldest_kept) {
      it = alerts_.erase(it);
      ++dropped;
    } else {
      ++it;
    }
  }
  while (alerts_.size() > config_.pending_alerts) {
    auto oldest = std::min_element(alerts_.begin(), alerts_.end(), [](const auto& a, const auto& b) {
      return a.second.order < b.second.order;
    });
    alerts_.erase(oldest);
    ++dropped;
  }
  if (dropped > 0) {
    repeated_("alerts_dropped", "dropped unanswered alerts that were too old or too many");
  }
}

}  // namespace devhost
