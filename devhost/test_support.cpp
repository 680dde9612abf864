#include "test_support.hpp"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <boost/asio/connect.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "control.hpp"
#include "secrets.hpp"

namespace devhost::testing {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

TempDir::TempDir() {
  path_ = std::filesystem::temp_directory_path() / ("devhost-test-" + random_hex(6));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

std::string read_file(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

unsigned file_mode(const std::filesystem::path& file) {
  struct stat info {};
  ::stat(file.c_str(), &info);
  return info.st_mode & 0777;
}

TestDaemon::TestDaemon(std::function<void(ServerOptions&)> adjust,
                       std::filesystem::path state_dir) {
  if (state_dir.empty()) {
    own_state_ = std::make_unique<TempDir>();
    state_dir = own_state_->path() / "state";
  }
  write_file(served_ / "index.html", "<!doctype html><title>landing</title>");
  write_file(served_ / "app" / "index.html", "<!doctype html><title>QU0RVEX Terminal</title>");
  write_file(served_ / "assets" / "app-1.js", "console.log(1)");
  options_.port = 0;
  options_.state_dir = state_dir;
  options_.served_dir = served_.path();
  options_.shell = "/bin/sh";
  if (adjust) adjust(options_);
  auto started = Server::start(io_, options_, clock_, [this](const std::string& line) {
    std::lock_guard<std::mutex> lock(log_mutex_);
    log_ += line + "\n";
  });
  if (!started) throw std::runtime_error("start daemon: " + started.error().message);
  server_ = std::move(started.value());
  port_ = server_->port();
  thread_ = std::thread([this] { io_.run(); });
}

TestDaemon::~TestDaemon() {
  on_io([](Server& server) { server.stop(); });
  io_.stop();
  thread_.join();
  server_.reset();
}

void TestDaemon::on_io(const std::function<void(Server&)>& work) {
  std::promise<void> done;
  asio::post(io_, [&] {
    work(*server_);
    done.set_value();
  });
  done.get_future().wait();
}

std::string TestDaemon::pairing_line() {
  std::string line;
  on_io([&](Server& server) { line = server.pairing_line(); });
  return line;
}

std::string TestDaemon::pairing_code() {
  auto response = http_get(port_, "/pairing-qr");
  const std::string url = response.headers["x-quorvex-pair-url"];
  auto at = url.find("#pair=");
  return at == std::string::npos ? "" : url.substr(at + 6);
}

void TestDaemon::advance(std::chrono::seconds by) {
  on_io([&](Server&) { clock_.advance(by); });
}

std::string TestDaemon::log_text() {
  std::lock_guard<std::mutex> lock(log_mutex_);
  return log_;
}

void connect_from(tcp::socket& socket, unsigned short port, const std::string& source) {
  const auto target = asio::ip::make_address("127.0.0.1");
  socket.open(tcp::v4());
  if (!source.empty()) socket.bind({asio::ip::make_address(source), 0});
  socket.connect({target, port});
}

HttpResult http_get(unsigned short port, const std::string& target,
                    const std::map<std::string, std::string>& headers, const std::string& source) {
  asio::io_context io;
  tcp::socket socket(io);
  connect_from(socket, port, source);
  http::request<http::empty_body> request{http::verb::get, target, 11};
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  for (const auto& [name, value] : headers) request.set(name, value);
  http::write(socket, request);
  beast::flat_buffer buffer;
  http::response<http::string_body> response;
  http::read(socket, buffer, response);
  HttpResult result;
  result.status = static_cast<int>(response.result_int());
  for (const auto& field : response) {
    std::string name(field.name_string());
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    result.headers[name] = std::string(field.value());
  }
  result.body = response.body();
  return result;
}

nlohmann::json pair(TestDaemon& daemon) {
  std::string code = daemon.pairing_code();
  if (code.empty()) {
    daemon.on_io([](Server& server) { server.open_pairing_window(); });
    code = daemon.pairing_code();
  }
  auto response = http_get(daemon.port(), "/pairing-consume?code=" + code);
  if (response.status != 200)
    throw std::runtime_error("pairing-consume answered " + std::to_string(response.status));
  return nlohmann::json::parse(response.body);
}

std::string raw_exchange(unsigned short port, const std::string& bytes, int timeout_ms) {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), port});
  timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  ::setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  beast::error_code ec;
  asio::write(socket, asio::buffer(bytes), ec);
  std::string answer;
  char buffer[4096];
  // Plain recv() gives up after SO_RCVTIMEO; asio's read_some would wait again.
  for (;;) {
    const ssize_t n = ::recv(socket.native_handle(), buffer, sizeof buffer, 0);
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
  }
  return answer;
}

int upgrade_status(unsigned short port, const std::map<std::string, std::string>& headers,
                   const std::string& source) {
  std::map<std::string, std::string> all{{"upgrade", "websocket"},
                                         {"connection", "Upgrade"},
                                         {"sec-websocket-key", "dGhlIHNhbXBsZSBub25jZQ=="},
                                         {"sec-websocket-version", "13"}};
  for (const auto& [name, value] : headers) all[name] = value;
  return http_get(port, "/ws", all, source).status;
}

nlohmann::json daemon_status(TestDaemon& daemon) {
  auto reply = control_request(daemon.state_dir() / "control.sock", {{"command", "status"}}, 5);
  if (!reply) throw std::runtime_error("status: " + reply.error().message);
  return *reply;
}

WsClient::WsClient(unsigned short port, const std::string& token, const std::string& source)
    : ws_(io_) {
  connect_from(ws_.next_layer(), port, source);
  ws_.handshake("127.0.0.1:" + std::to_string(port), token.empty() ? "/ws" : "/ws?token=" + token);
  session_id = next("welcome")["session_id"];
}

WsClient::~WsClient() {
  beast::error_code ignored;
  ws_.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
  ws_.next_layer().close(ignored);
}

void WsClient::send(const nlohmann::json& message) { send_text(message.dump()); }

void WsClient::send_text(const std::string& text) {
  ws_.text(true);
  ws_.write(asio::buffer(text));
}

void WsClient::send_burst(const std::string& text, int count) {
  std::string frame{'\x81', static_cast<char>(0x80 | text.size())};
  frame += std::string(4, '\0');  // a zero mask leaves the payload as it is
  frame += text;
  std::string burst;
  burst.reserve(frame.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) burst += frame;
  asio::write(ws_.next_layer(), asio::buffer(burst));
}

void WsClient::send_binary(const std::string& bytes) {
  ws_.binary(true);
  ws_.write(asio::buffer(bytes));
}

// Asio's synchronous reads ignore SO_RCVTIMEO (they wait again), so the read runs
// asynchronously for at most `timeout_ms`.
nlohmann::json binary_output_message(const std::string& frame) {
  if (frame.size() < 6) throw std::runtime_error("binary frame shorter than its header");
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(frame[at]); };
  if (byte(0) != 1 && byte(0) != 2) throw std::runtime_error("binary frame of an unknown kind");
  const std::size_t units = (std::size_t{byte(1)} << 24) | (std::size_t{byte(2)} << 16) |
                            (std::size_t{byte(3)} << 8) | byte(4);
  const std::size_t id_length = byte(5);
  if (frame.size() < 6 + id_length) throw std::runtime_error("binary frame cut inside its session id");
  return {{"type", byte(0) == 1 ? "output" : "scrollback"},
          {"session_id", frame.substr(6, id_length)},
          {"data", frame.substr(6 + id_length)},
          {"binary_units", units}};
}

bool WsClient::read_one(int timeout_ms) {
  if (close_code_ >= 0) return false;
  if (!reading_) {
    reading_ = true;
    read_done_ = false;
    ws_.async_read(read_buffer_, [this](beast::error_code ec, std::size_t) {
      read_error_ = ec;
      read_done_ = true;
    });
  }
  io_.restart();
  io_.run_for(std::chrono::milliseconds(std::max(timeout_ms, 1)));
  if (!read_done_) return false;
  reading_ = false;
  const beast::error_code ec = read_error_;
  if (ec == beast::websocket::error::closed) {
    close_code_ = ws_.reason().code;
    return false;
  }
  if (ec) {
    close_code_ = 0;
    return false;
  }
  const std::string frame = beast::buffers_to_string(read_buffer_.data());
  read_buffer_.consume(read_buffer_.size());
  if (ws_.got_binary()) ++binary_frames_;
  auto message = ws_.got_binary() ? binary_output_message(frame) : nlohmann::json::parse(frame);
  if (message["type"] == "output" || message["type"] == "scrollback") {
    output_ += message["data"].get<std::string>();
    session_output_[message.value("session_id", "")] += message["data"].get<std::string>();
  }
  pending_.push_back(std::move(message));
  return true;
}

nlohmann::json WsClient::next(const std::string& type, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
      if ((*it)["type"] == type) {
        auto message = std::move(*it);
        pending_.erase(it);
        return message;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0 || (!read_one(static_cast<int>(left)) && close_code_ >= 0)) {
      throw std::runtime_error("no \"" + type + "\" message arrived");
    }
  }
}

int WsClient::wait_close(int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (close_code_ < 0 && std::chrono::steady_clock::now() < deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    read_one(static_cast<int>(std::max<long>(left, 1)));
  }
  return std::max(close_code_, 0);
}

bool WsClient::wait_output(const std::string& text, int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (output_.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return false;
    if (!read_one(static_cast<int>(left)) && close_code_ >= 0) return false;
  }
  return true;
}

bool WsClient::wait_session_output(const std::string& session_id, const std::string& text,
                                   int timeout_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (session_output_[session_id].find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return false;
    if (!read_one(static_cast<int>(left)) && close_code_ >= 0) return false;
  }
  return true;
}

std::string WsClient::session_output(const std::string& session_id) const {
  auto it = session_output_.find(session_id);
  return it == session_output_.end() ? std::string() : it->second;
}

std::string WsClient::refresh(const std::string& token) {
  send({{"type", "refresh"}, {"refreshToken", token}, {"sessionId", session_id}});
  auto result = next("auth_result");
  return result["ok"].get<bool>() ? result["refreshToken"].get<std::string>() : std::string();
}

void WsClient::spawn_terminal() {
  send({{"type", "spawn"},
        {"cols", 80},
        {"rows", 24},
        {"session_id", session_id},
        {"comfortCols", 120}});
}

std::unique_ptr<WsClient> paired_client(TestDaemon& daemon, std::string* refresh_token,
                                        bool spawn) {
  auto payload = pair(daemon);
  auto client = std::make_unique<WsClient>(daemon.port(), payload["pairing_token"]);
  client->send({{"type", "auth"}, {"token", payload["pairing_token"]}});
  auto result = client->next("auth_result");
  if (!result["ok"].get<bool>()) throw std::runtime_error("auth refused");
  if (refresh_token != nullptr) *refresh_token = result["refreshToken"];
  if (spawn) {
    client->send({{"type", "spawn"},
                  {"cols", 80},
                  {"rows", 24},
                  {"session_id", client->session_id},
                  {"comfortCols", 120}});
  }
  return client;
}

}  // namespace devhost::testing
