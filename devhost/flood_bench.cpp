// Echo round trip of a paired client against a real quorvex-devhost, idle and while each kind of
// flood runs, side by side in one run. A round trip is one typed character until the shell's
// echo of it arrives. Fails when a flood makes the 99th percentile more than 3x the idle one.
//
//   devhost_flood_bench /path/to/quorvex-devhost [samples a phase and round] [rounds]
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

namespace {
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

unsigned short g_port = 0;

// Where the machine has more than one processor, the host, its shell and the measuring client run
// on the first and the flooders on the others, so that a figure shows what a flood costs the
// host's event loop rather than the scheduler sharing a core between the flood's busy threads and
// the host. QUORVEX_FLOOD_SHARED_CORES=1 lets everything run anywhere.
struct Cores {
  cpu_set_t host;
  cpu_set_t flood;
  bool split = false;
};

Cores plan_cores() {
  Cores cores;
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  CPU_ZERO(&cores.host);
  CPU_ZERO(&cores.flood);
  const char* shared = std::getenv("QUORVEX_FLOOD_SHARED_CORES");
  if ((shared != nullptr && std::string(shared) == "1") ||
      ::sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) {
    return cores;
  }
  bool first = true;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    CPU_SET(cpu, first ? &cores.host : &cores.flood);
    first = false;
  }
  cores.split = true;
  return cores;
}

const Cores g_cores = plan_cores();

void run_on(const cpu_set_t& set) {
  if (g_cores.split) ::sched_setaffinity(0, sizeof set, &set);
}

void set_receive_timeout(int fd, int ms) {
  timeval limit{ms / 1000, (ms % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
}

// A flooder whose writes the host has stopped reading must give up, or stopping the flood (which
// joins its threads) waits for ever.
void set_send_timeout(int fd, int ms) {
  timeval limit{ms / 1000, (ms % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

class Ws {
 public:
  explicit Ws(const std::string& token = "") : ws_(io_) {
    ws_.next_layer().connect({asio::ip::make_address("127.0.0.1"), g_port});
    ws_.handshake("127.0.0.1:" + std::to_string(g_port),
                  token.empty() ? "/ws" : "/ws?token=" + token);
    welcome = next("welcome", 5000);
  }
  void send(const json& message) {
    ws_.text(true);
    ws_.write(asio::buffer(message.dump()));
  }
  // The next message (of `type` when given); null on timeout or close. Asio's synchronous reads
  // ignore SO_RCVTIMEO (they poll again), so the read runs asynchronously under a deadline.
  json next(const std::string& type, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < deadline) {
      beast::flat_buffer buffer;
      bool done = false;
      beast::error_code ec;
      ws_.async_read(buffer, [&](beast::error_code e, std::size_t) {
        ec = e;
        done = true;
      });
      io_.restart();
      io_.run_until(deadline);
      if (!done) {
        beast::get_lowest_layer(ws_).cancel();
        io_.restart();
        io_.run();
        return nullptr;
      }
      if (ec) return nullptr;
      auto message = json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
      if (type.empty() || message.value("type", "") == type) return message;
      last_other = std::move(message);
    }
    return nullptr;
  }
  json welcome;
  json last_other;

 private:
  asio::io_context io_;
  websocket::stream<tcp::socket> ws_;
};

// Writes all of `bytes` with plain send(), which gives up after the socket's send timeout (asio's
// synchronous write would wait for ever on a peer that stopped reading).
void send_all(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) throw std::runtime_error("send: the host stopped reading");
    sent += static_cast<std::size_t>(n);
  }
}

// Reads what has arrived with plain recv(), which gives up after the socket's receive timeout;
// 0 once the host has closed or the time ran out.
std::size_t receive_some(int fd, char* buffer, std::size_t size) {
  const ssize_t n = ::recv(fd, buffer, size, 0);
  return n > 0 ? static_cast<std::size_t>(n) : 0;
}

// A bare WebSocket client for the floods: frames written by hand, answers drained unread, so a
// flooder never waits on the host.
class RawWs {
 public:
  explicit RawWs(asio::io_context& io) : socket_(io) {
    socket_.connect({asio::ip::make_address("127.0.0.1"), g_port});
    set_receive_timeout(socket_.native_handle(), 5000);
    set_send_timeout(socket_.native_handle(), 2000);
    const std::string request =
        "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    send_all(socket_.native_handle(), request);
    std::string answer;
    char buffer[1024];
    while (answer.find("\r\n\r\n") == std::string::npos) {
      const std::size_t n = receive_some(socket_.native_handle(), buffer, sizeof buffer);
      if (n == 0) throw std::runtime_error("no answer to the upgrade");
      answer.append(buffer, n);
    }
    if (answer.rfind("HTTP/1.1 101", 0) != 0) throw std::runtime_error("upgrade refused");
  }
  // A frame whose header announces `length` bytes, followed by `length` bytes of `fill`.
  void send_large(std::size_t length, char fill) {
    std::string frame{'\x81', static_cast<char>(0x80 | 127)};
    for (int shift = 56; shift >= 0; shift -= 8) frame += static_cast<char>(length >> shift);
    frame += std::string(4, '\0');
    frame += std::string(length, fill);
    send_all(socket_.native_handle(), frame);
  }
  void send(const json& message) {
    const std::string payload = message.dump();
    std::string frame{'\x81'};
    if (payload.size() < 126) {
      frame += static_cast<char>(0x80 | payload.size());
    } else {
      frame += static_cast<char>(0x80 | 126);
      frame += static_cast<char>(payload.size() >> 8);
      frame += static_cast<char>(payload.size() & 0xff);
    }
    frame += std::string(4, '\0');  // a zero mask leaves the payload as it is
    frame += payload;
    send_all(socket_.native_handle(), frame);
  }
  // Reads whatever has arrived, without waiting; false once the host has closed.
  bool drain() {
    char buffer[65536];
    for (;;) {
      const ssize_t n = ::recv(socket_.native_handle(), buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        seen_.append(buffer, static_cast<std::size_t>(n));
        if (seen_.size() > 4096) seen_.erase(0, seen_.size() - 4096);
        continue;
      }
      return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }
  const std::string& seen() const { return seen_; }
  // Waits (up to the receive timeout) until `text` has arrived.
  bool wait_for(const std::string& text) {
    char buffer[4096];
    while (seen_.find(text) == std::string::npos) {
      const std::size_t n = receive_some(socket_.native_handle(), buffer, sizeof buffer);
      if (n == 0) return false;
      seen_.append(buffer, n);
    }
    return true;
  }

 private:
  tcp::socket socket_;
  std::string seen_;
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// The legitimate client: one round trip per sample, each a typed "a" and then its erasure. The
// shell's prompt holds no "a", so only the echo ends a sample. Samples start 5 ms apart: 400
// messages a second, a fast key repeat and under the host's per-client rate limit (typing faster
// than that gets keys dropped, which is the limit working, not a flood's doing).
std::vector<double> measure(Ws& client, const std::string& session, int samples) {
  std::vector<double> round_trips;
  auto next_start = Clock::now();
  const auto echo = [&client](const char* what, bool want_a) {
    for (;;) {
      auto message = client.next("output", 10000);
      if (message.is_null()) {
        throw std::runtime_error(std::string("the echo of ") + what + " never came (last other message: " +
                                 client.last_other.dump() + ")");
      }
      if (!want_a || message.value("data", "").find('a') != std::string::npos) return;
    }
  };
  for (int i = 0; i < samples; ++i) {
    std::this_thread::sleep_until(next_start);
    next_start += std::chrono::milliseconds(5);
    const auto start = Clock::now();
    client.send({{"type", "input"}, {"session_id", session}, {"data", "a"}});
    echo("a key", true);
    round_trips.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    client.send({{"type", "input"}, {"session_id", session}, {"data", "\x7f"}});
    echo("its erasure", false);
  }
  return round_trips;
}

// Runs `attack` on `threads` threads until stopped; each thread loops, reconnecting as needed.
class Flood {
 public:
  Flood(int threads, std::function<void(std::atomic<bool>&)> attack) {
    for (int i = 0; i < threads; ++i) {
      workers_.emplace_back([this, attack] {
        run_on(g_cores.flood);
        while (!stop_) {
          try {
            attack(stop_);
          } catch (const std::exception&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }
      });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let it build up
  }
  ~Flood() {
    stop_ = true;
    for (auto& worker : workers_) worker.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::vector<std::thread> workers_;
};

// One request; the answer's first read, or (with `whole`) everything until the host closes.
std::string http_exchange(tcp::socket& socket, const std::string& request, bool whole = false) {
  send_all(socket.native_handle(), request);
  std::string answer;
  char buffer[4096];
  for (;;) {
    const std::size_t n = receive_some(socket.native_handle(), buffer, sizeof buffer);
    answer.append(buffer, n);
    if (n == 0 || !whole) return answer;
  }
}

tcp::socket connect_raw(asio::io_context& io) {
  tcp::socket socket(io);
  socket.connect({asio::ip::make_address("127.0.0.1"), g_port});
  set_receive_timeout(socket.native_handle(), 2000);
  set_send_timeout(socket.native_handle(), 2000);
  return socket;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s /path/to/quorvex-devhost [samples] [rounds]\n", argv[0]);
    return 2;
  }
  const int samples = argc > 2 ? std::atoi(argv[2]) : 300;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  ::signal(SIGPIPE, SIG_IGN);
  run_on(g_cores.host);  // the host forked below and its shell inherit it
  const auto scratch = std::filesystem::temp_directory_path() /
                       ("devhost-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(scratch / "served");
  std::filesystem::create_directories(scratch / "home");

  int out[2];
  if (::pipe(out) != 0) return 1;
  const pid_t daemon = ::fork();
  if (daemon == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::setenv("HOME", (scratch / "home").c_str(), 1);
    const std::string state = (scratch / "state").string();
    const std::string served = (scratch / "served").string();
    ::execl(argv[1], argv[1], "--port", "0", "--state-dir", state.c_str(), "--served",
            served.c_str(), "--shell", "/bin/sh", "--pairing-devices", "2", nullptr);
    ::_exit(127);
  }
  ::close(out[1]);
  std::string printed;
  std::string pairing_json;
  char buffer[4096];
  while (pairing_json.empty()) {
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n <= 0) {
      std::fprintf(stderr, "the host did not start\n");
      return 1;
    }
    printed.append(buffer, static_cast<std::size_t>(n));
    const auto listening = printed.find("Listening on http://127.0.0.1:");
    const auto line = printed.find("PAIRING_JSON: ");
    if (listening != std::string::npos && line != std::string::npos &&
        printed.find('\n', line) != std::string::npos) {
      g_port = static_cast<unsigned short>(std::atoi(printed.c_str() + listening + 30));
      pairing_json = printed.substr(line + 14, printed.find('\n', line) - line - 14);
    }
  }
  const std::string pairing_token = json::parse(pairing_json)["pairing_token"];
  // The host goes on printing (pairing links); a pipe nobody reads would stall it once full.
  std::thread([fd = out[0]] {
    char sink[4096];
    while (::read(fd, sink, sizeof sink) > 0) {
    }
  }).detach();

  int status = 0;
  try {
    Ws client;
    client.send({{"type", "auth"}, {"token", pairing_token}});
    if (!client.next("auth_result", 5000).value("ok", false)) throw std::runtime_error("auth");
    const std::string session = client.welcome["session_id"];
    client.send({{"type", "spawn"}, {"cols", 80}, {"rows", 24}, {"session_id", session}});
    // Past the start-up output: the shell computes the marker, so it comes after everything else.
    client.send({{"type", "input"}, {"session_id", session}, {"data", "echo 1$((1+1))3\r"}});
    for (;;) {
      auto output = client.next("output", 10000);
      if (output.is_null()) throw std::runtime_error("the shell did not start");
      if (output.value("data", "").find("123") != std::string::npos) break;
    }

    // A second device for the authenticated flood.
    asio::io_context io;
    std::string flooder_token;
    {
      auto socket = connect_raw(io);
      const std::string page = http_exchange(
          socket, "GET /pairing-qr HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
          true);
      const auto at = page.find("#pair=");
      const std::string code = page.substr(at + 6, page.find_first_of("\r\n", at) - at - 6);
      auto consume = connect_raw(io);
      const std::string answer = http_exchange(
          consume, "GET /pairing-consume?code=" + code +
                       " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
          true);
      const std::string token =
          json::parse(answer.substr(answer.find("\r\n\r\n") + 4))["pairing_token"];
      Ws second;
      second.send({{"type", "auth"}, {"token", token}});
      flooder_token = second.next("auth_result", 5000)["refreshToken"];
    }

    struct Phase {
      std::string name;
      int threads;
      std::function<void(std::atomic<bool>&)> attack;
    };
    const std::vector<Phase> phases = {
        {"idle", 0, nullptr},
        {"idle sockets", 2,
         [](std::atomic<bool>& stop) {
           asio::io_context io;
           std::vector<tcp::socket> held;
           while (!stop) {
             held.push_back(connect_raw(io));
             if (held.size() > 150) held.erase(held.begin());
             std::this_thread::sleep_for(std::chrono::microseconds(500));
           }
         }},
        {"2000 held sockets", 1,
         [](std::atomic<bool>& stop) {
           asio::io_context io;
           std::deque<tcp::socket> held;
           while (!stop) {
             held.push_back(connect_raw(io));
             if (held.size() > 2000) {
               held.pop_front();
               std::this_thread::sleep_for(std::chrono::milliseconds(1));
             }
           }
         }},
        {"1 MiB frames before auth", 2,
         [](std::atomic<bool>& stop) {
           if (stop) return;
           asio::io_context io;
           RawWs ws(io);
           ws.send_large(1 << 20, '[');
           ws.drain();
         }},
        {"unauthenticated sockets", 2,
         [](std::atomic<bool>& stop) {
           asio::io_context io;
           RawWs ws(io);
           for (int i = 0; i < 60 && !stop; ++i) ws.send({{"type", "list_sessions"}});
           ws.drain();
         }},
        {"failed logins", 2,
         [](std::atomic<bool>& stop) {
           if (stop) return;
           asio::io_context io;
           RawWs ws(io);
           ws.send({{"type", "refresh"}, {"refreshToken", "forged"}});
           ws.wait_for("auth_result");
         }},
        {"switch_model", 1,
         [&flooder_token](std::atomic<bool>& stop) {
           asio::io_context io;
           RawWs raw(io);
           raw.send({{"type", "refresh"}, {"refreshToken", flooder_token}});
           const std::string key = "\"refreshToken\":\"";
           if (!raw.wait_for(key) || !raw.wait_for("\"}")) throw std::runtime_error("refused");
           const std::string& seen = raw.seen();
           const auto at = seen.find(key) + key.size();
           flooder_token = seen.substr(at, seen.find('"', at) - at);
           for (int i = 0; !stop; ++i) {
             for (int j = 0; j < 100; ++j) {
               raw.send({{"type", "switch_model"},
                         {"cli", "kimi"},
                         {"modelId", "model-" + std::to_string((i + j) % 9)}});
             }
             if (!raw.drain()) return;
           }
         }},
        {"pairing requests", 2,
         [](std::atomic<bool>& stop) {
           asio::io_context io;
           auto socket = connect_raw(io);
           for (int i = 0; i < 50 && !stop; ++i) {
             http_exchange(socket,
                           "GET /pairing-consume?code=wrong HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
           }
         }},
        {"malformed requests", 2,
         [](std::atomic<bool>& stop) {
           if (stop) return;
           asio::io_context io;
           auto socket = connect_raw(io);
           http_exchange(socket, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX: " +
                                     std::string(20000, 'x') + "\r\n\r\n");
         }},
    };

    // Rounds interleave the phases, so that a slow moment of the machine falls on all of them
    // alike. A phase's figures are the medians over rounds of each round's percentiles: a
    // stall of the machine itself (a virtual machine's housekeeping) spoils one round, not the
    // figure.
    std::printf("%s; %d rounds of %d round trips a phase\n",
                g_cores.split ? "host and client on one core, floods on the others"
                              : "host, client and floods share every core",
                rounds, samples);
    std::vector<std::vector<double>> p50s(phases.size());
    std::vector<std::vector<double>> p99s(phases.size());
    std::vector<std::vector<double>> opens(phases.size());
    for (int round = 0; round < rounds; ++round) {
      for (std::size_t at = 0; at < phases.size(); ++at) {
        const auto& phase = phases[at];
        std::unique_ptr<Flood> flood;
        if (phase.threads > 0) flood = std::make_unique<Flood>(phase.threads, phase.attack);
        const auto measured = measure(client, session, samples);
        p50s[at].push_back(percentile(measured, 0.50));
        p99s[at].push_back(percentile(measured, 0.99));
        // How long a new client waits for its WebSocket and `welcome` beside the flood.
        const auto opening = Clock::now();
        try {
          Ws newcomer;
          opens[at].push_back(
              newcomer.welcome.is_null()
                  ? 5000.0
                  : std::chrono::duration<double, std::milli>(Clock::now() - opening).count());
        } catch (const std::exception&) {
          opens[at].push_back(5000.0);
        }
      }
    }
    std::printf("%-26s %10s %10s %8s %10s\n", "phase", "p50 ms", "p99 ms", "p99/idle", "open ms");
    const double idle_p99 = percentile(p99s[0], 0.5);
    for (std::size_t at = 0; at < phases.size(); ++at) {
      const double p50 = percentile(p50s[at], 0.5);
      const double p99 = percentile(p99s[at], 0.5);
      const double ratio = idle_p99 > 0 ? p99 / idle_p99 : 0;
      std::printf("%-26s %10.3f %10.3f %8.2f %10.1f\n", phases[at].name.c_str(), p50, p99, ratio,
                  percentile(opens[at], 0.5));
      if (ratio > 3.0) {
        std::printf("FAIL: %s makes the p99 round trip %.1fx the idle one (limit 3x)\n",
                    phases[at].name.c_str(), ratio);
        status = 1;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench failed: %s\n", e.what());
    status = 1;
  }
  ::kill(daemon, SIGTERM);
  ::waitpid(daemon, nullptr, 0);
  std::error_code ignored;
  std::filesystem::remove_all(scratch, ignored);
  return status;
}
