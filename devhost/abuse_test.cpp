// The host under abuse, end to end on loopback: foreign pages, idle sockets, stray devices,
// replayed tokens, floods. Each case is what an attacker did against an earlier version.
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <thread>

#include "control.hpp"
#include "test_support.hpp"

namespace devhost::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

std::string host_of(const TestDaemon& daemon) {
  return "127.0.0.1:" + std::to_string(daemon.port());
}

// Sends a command whose output only the shell can compute and waits for it.
bool echoes(WsClient& client, const std::string& session_id, const std::string& word) {
  client.send({{"type", "input"}, {"session_id", session_id}, {"data", "echo " + word + "-$((6*7))\r"}});
  return client.wait_output(word + "-42");
}

// Counts how often a file in a directory is replaced (written by temporary file and rename).
class WriteCounter {
 public:
  WriteCounter(const std::filesystem::path& dir, std::string name) : name_(std::move(name)) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  }
  ~WriteCounter() { ::close(fd_); }
  std::size_t count() {
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & IN_MOVED_TO) && event->len > 0 && name_ == event->name) ++count_;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return count_;
  }

 private:
  int fd_ = -1;
  std::string name_;
  std::size_t count_ = 0;
};

template <typename Predicate>
bool eventually(Predicate done, std::chrono::milliseconds limit = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

TEST(HostUnderAbuse, OnlyThisMachineAndItsOwnPagesOpenTheSocket) {
  TestDaemon daemon(
      [](ServerOptions& options) { options.allowed_origins = {"https://allowed.example"}; });
  const std::string self = host_of(daemon);
  const std::string port = std::to_string(daemon.port());
  struct Case {
    std::map<std::string, std::string> headers;
    int status;
  };
  const std::vector<Case> cases = {
      {{}, 101},  // a program, not a browser: no Origin
      {{{"origin", "http://" + self}}, 101},  // the client this host serves
      {{{"origin", "quorvex-app://app"}}, 101},  // the desktop application
      {{{"origin", "https://allowed.example"}}, 101},
      {{{"origin", "https://evil.example"}}, 403},
      {{{"origin", "null"}}, 403},
      {{{"origin", "http://127.0.0.1:1"}}, 403},
      {{{"origin", "http://localhost:" + port}}, 403},  // another origin, though the same machine
      {{{"host", "[::1]:" + port}}, 101},
      {{{"host", "localhost"}}, 101},
      {{{"host", "localhost:" + port + ".evil.example"}}, 403},
      {{{"host", "evil.example:" + port}}, 403},
      {{{"host", "127.0.0.1:"}}, 403},
      {{{"host", "127.0.0.1:99999"}}, 403},
      {{{"host", "127.0.0.1:80x"}}, 403},
      {{{"host", "[::1]x"}}, 403},
      {{{"host", "[::1]:" + port}, {"origin", "http://[::1]:" + port}}, 101},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(upgrade_status(daemon.port(), c.headers), c.status) << json(c.headers).dump();
  }
  // A Host that is not this machine never reaches a pairing link either.
  auto qr = http_get(daemon.port(), "/pairing-qr", {{"host", "localhost:" + port + ".evil.example"}});
  EXPECT_EQ(qr.status, 403);
  EXPECT_EQ(qr.headers.count("x-quorvex-pair-url"), 0u);
}

TEST(HostUnderAbuse, MalformedAndOversizedRequestsAreAnswered) {
  TestDaemon daemon;
  const std::string host = "Host: " + host_of(daemon) + "\r\n";
  struct Case {
    std::string request;
    std::string status_line;
  };
  const std::vector<Case> cases = {
      {"NOT HTTP AT ALL\r\n\r\n", "HTTP/1.1 400"},
      {"GET / HTTP/1.1\r\n" + host + "Bad Header\r\n\r\n", "HTTP/1.1 400"},
      {"GET / HTTP/1.1\r\n" + host + "X-Big: " + std::string(20000, 'a') + "\r\n\r\n",
       "HTTP/1.1 431"},
      {"POST / HTTP/1.1\r\n" + host + "Content-Length: 100000\r\n\r\n" + std::string(100, 'b'),
       "HTTP/1.1 413"},
  };
  for (const auto& c : cases) {
    const std::string answer = raw_exchange(daemon.port(), c.request);
    EXPECT_EQ(answer.substr(0, c.status_line.size()), c.status_line) << c.request.substr(0, 60);
  }
  EXPECT_EQ(http_get(daemon.port(), "/app/").status, 200);
}

TEST(HostUnderAbuse, IdleUnauthenticatedSocketsDoNotKeepAPairedUserOut) {
  TestDaemon daemon([](ServerOptions& options) { options.auth_timeout = 2s; });
  auto before = paired_client(daemon, nullptr);
  ASSERT_TRUE(echoes(*before, before->session_id, "before"));

  // 200 sockets from another address that never authenticate: half never send a request, half
  // ask for the WebSocket and stay silent (those beyond the address's share are refused).
  boost::asio::io_context io;
  std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> raw;
  std::vector<std::unique_ptr<WsClient>> silent;
  for (int i = 0; i < 100; ++i) {
    raw.push_back(std::make_unique<boost::asio::ip::tcp::socket>(io));
    connect_from(*raw.back(), daemon.port(), "127.0.0.2");
    try {
      silent.push_back(std::make_unique<WsClient>(daemon.port(), "", "127.0.0.2"));
    } catch (const std::exception&) {
    }
  }

  // The client that was in keeps its slot and its shell; a new one pairs and types.
  ASSERT_TRUE(echoes(*before, before->session_id, "during"));
  auto after = paired_client(daemon, nullptr);
  ASSERT_TRUE(echoes(*after, after->session_id, "after"));

  // A socket that does not authenticate is closed after the short deadline.
  WsClient late(daemon.port());
  EXPECT_EQ(late.wait_close(6000), 1008);
  // Pushing the oldest out (some 170 times) is logged once, then as a count every 10 s.
  const std::string log = daemon.log_text();
  std::size_t lines = 0;
  for (std::size_t at = log.find("pool full"); at != std::string::npos;
       at = log.find("pool full", at + 1)) {
    ++lines;
  }
  EXPECT_GE(lines, 1u);
  EXPECT_LT(lines, 10u);
}

TEST(HostUnderAbuse, ADeviceCannotReachAnotherDevicesSessions) {
  TempDir work;
  TestDaemon daemon;
  std::string a_token;
  auto a = paired_client(daemon, &a_token);
  a->send({{"type", "input"}, {"session_id", a->session_id}, {"data", "export SECRET=a-s3cret\r"}});
  ASSERT_TRUE(echoes(*a, a->session_id, "a"));
  a->send({{"type", "spawn"}, {"cwd", work.path().string()}, {"agent", "shell"}});
  auto listed = a->next("sessions_list");
  ASSERT_EQ(listed["sessions"].size(), 2u);
  std::string a_agent;
  for (const auto& s : listed["sessions"]) {
    if (s["id"] != a->session_id) a_agent = s["id"].get<std::string>();
  }

  // A's tokens as they age: t1 and t2 are rotated out, t3 is current.
  std::string t1 = a_token, t2, t3;
  {
    WsClient c(daemon.port(), t1);
    t2 = c.refresh(t1);
  }
  {
    WsClient c(daemon.port(), t2);
    t3 = c.refresh(t2);
  }
  ASSERT_FALSE(t3.empty());

  std::string b_token;
  paired_client(daemon, &b_token, false);
  for (const std::string& query : {t1, t2, t3, std::string()}) {
    SCOPED_TRACE("?token=" + query.substr(0, 6));
    WsClient b(daemon.port(), query);
    b_token = b.refresh(b_token);
    ASSERT_FALSE(b_token.empty());
    if (b.session_id == a->session_id) {
      b.spawn_terminal();
      auto refused = b.next("error");
      EXPECT_EQ(refused["code"], "SESSION_NOT_FOUND");
      EXPECT_EQ(refused["session_id"], a->session_id);
    }
    for (const std::string& target : {a->session_id, a_agent}) {
      b.send({{"type", "input"}, {"session_id", target}, {"data", "echo $SECRET\r"}});
      EXPECT_EQ(b.next("error")["code"], "NOT_ATTACHED");
      b.send({{"type", "resize"}, {"session_id", target}, {"cols", 40}, {"rows", 10}});
      EXPECT_EQ(b.next("error")["code"], "NOT_ATTACHED");
      b.send({{"type", "close_session"}, {"session_id", target}});
      auto refused = b.next("error");
      EXPECT_EQ(refused["code"], "SESSION_NOT_FOUND");
      EXPECT_EQ(refused["session_id"], target);
      b.send({{"type", "timeline_query"}, {"session_id", target}, {"limit", 50}, {"offset", 0}});
      EXPECT_EQ(b.next("timeline")["total"], 0);
    }
    b.send({{"type", "list_sessions"}});
    const json listed = b.next("sessions_list");
    for (const auto& s : listed["sessions"]) {
      EXPECT_NE(s["id"], a->session_id);
      EXPECT_NE(s["id"], a_agent);
    }
    EXPECT_EQ(b.output().find("a-s3cret"), std::string::npos);
  }

  // A was never pushed off its shell, and both its sessions live on.
  ASSERT_TRUE(echoes(*a, a->session_id, "still"));
  a->send({{"type", "list_sessions"}});
  EXPECT_EQ(a->next("sessions_list")["sessions"].size(), 2u);
}

TEST(HostUnderAbuse, ARetiredRefreshTokenIsRefusedAndRevokesItsDevice) {
  TestDaemon daemon;
  std::string t1;
  auto shell = paired_client(daemon, &t1);
  ASSERT_TRUE(echoes(*shell, shell->session_id, "mine"));
  WsClient second(daemon.port(), t1);
  const std::string t2 = second.refresh(t1);
  WsClient third(daemon.port(), t2);
  const std::string t3 = third.refresh(t2);  // presenting t2 retires t1
  ASSERT_FALSE(t3.empty());

  WsClient thief(daemon.port(), t1);
  EXPECT_TRUE(thief.refresh(t1).empty());
  EXPECT_EQ(thief.wait_close(), 4001);
  // The whole family goes: the device's connections close, its current token is dead, its shell
  // has ended.
  EXPECT_EQ(shell->wait_close(), 4001);
  EXPECT_EQ(third.wait_close(), 4001);
  WsClient owner(daemon.port(), t3);
  EXPECT_TRUE(owner.refresh(t3).empty());
  EXPECT_EQ(daemon_status(daemon)["sessions"], 0);
}

TEST(HostUnderAbuse, FortySpawnsAcrossRepairedDevicesLeaveRoomForNewDevices) {
  TestDaemon daemon;
  for (int i = 0; i < 40; ++i) {
    auto client = paired_client(daemon, nullptr);
    ASSERT_TRUE(echoes(*client, client->session_id, "n" + std::to_string(i))) << i;
  }  // each device leaves its shell running, detached
  EXPECT_LE(daemon_status(daemon)["sessions"].get<int>(), 32);
  for (int i = 0; i < 3; ++i) {
    auto fresh = paired_client(daemon, nullptr);
    ASSERT_TRUE(echoes(*fresh, fresh->session_id, "fresh" + std::to_string(i)));
  }
  ASSERT_TRUE(eventually([&] { return daemon_status(daemon)["clients"] == 0; }));

  // Detached sessions idle past the limit end on their own.
  daemon.advance(std::chrono::hours(25));
  auto last = paired_client(daemon, nullptr);
  ASSERT_TRUE(echoes(*last, last->session_id, "last"));
  EXPECT_EQ(daemon_status(daemon)["sessions"], 1);
}

TEST(HostUnderAbuse, RevokeEndsEveryShellEvenOneThatIgnoresTheHangup) {
  TempDir work;
  write_file(work / "agents.json",
             R"({"stubborn": ["/bin/sh", "-c", "trap '' HUP; echo pid=$$ > pid; while :; do sleep 1; done"]})");
  TestDaemon daemon([&](ServerOptions& options) { options.agents_file = work / "agents.json"; });
  std::vector<pid_t> pids;
  auto read_pid = [](const std::string& text) {
    const auto at = text.find("pid=");
    return at == std::string::npos ? 0 : std::atoi(text.c_str() + at + 4);
  };
  auto a = paired_client(daemon, nullptr);
  a->send({{"type", "input"}, {"session_id", a->session_id}, {"data", "echo pid=$$\r"}});
  ASSERT_TRUE(a->wait_output("pid="));
  ASSERT_TRUE(a->wait_output("\n"));
  std::string detached_id;
  {
    auto b = paired_client(daemon, nullptr);
    b->send({{"type", "input"}, {"session_id", b->session_id}, {"data", "echo pid=$$\r"}});
    ASSERT_TRUE(b->wait_output("pid="));
    b->send({{"type", "spawn"}, {"cwd", work.path().string()}, {"agent", "stubborn"}});
    const json listed = b->next("sessions_list");
    for (const auto& s : listed["sessions"]) {
      if (s["id"] != b->session_id) detached_id = s["id"].get<std::string>();
    }
    // The agent leaves its process id in a file.
    ASSERT_TRUE(eventually([&] { return read_pid(read_file(work / "pid")) > 0; }));
    pids.push_back(read_pid(read_file(work / "pid")));
  }
  ASSERT_EQ(daemon_status(daemon)["sessions"], 3);

  auto reply = control_request(daemon.state_dir() / "control.sock", {{"command", "revoke"}}, 5);
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ(a->wait_close(), 4001);
  EXPECT_EQ(daemon_status(daemon)["sessions"], 0);
  const pid_t stubborn = pids.front();
  EXPECT_TRUE(eventually([&] { return ::kill(stubborn, 0) != 0; })) << "pid " << stubborn;
}

TEST(HostUnderAbuse, APairingWindowPairsTheDevicesItWasOpenedFor) {
  struct Case {
    int devices;  // 0: the default
    int paired;
  };
  for (const Case c : {Case{0, 1}, Case{3, 3}}) {
    SCOPED_TRACE(c.devices);
    TestDaemon daemon([&](ServerOptions& options) {
      if (c.devices > 0) options.pairing_devices = c.devices;
    });
    const json printed =
        json::parse(daemon.pairing_line().substr(std::string("PAIRING_JSON: ").size()));
    std::vector<std::string> spare;  // tokens handed out by codes, never used
    for (int i = 0; i < c.paired; ++i) {
      const std::string code = daemon.pairing_code();
      ASSERT_FALSE(code.empty());
      auto payload = json::parse(http_get(daemon.port(), "/pairing-consume?code=" + code).body);
      spare.push_back(json::parse(http_get(daemon.port(), "/pairing-consume?code=" +
                                                              daemon.pairing_code())
                                      .body)["pairing_token"]
                          .get<std::string>());
      WsClient client(daemon.port());
      client.send({{"type", "auth"}, {"token", payload["pairing_token"]}});
      ASSERT_TRUE(client.next("auth_result")["ok"].get<bool>()) << i;
    }
    // The window is spent: no code, and no token of it works any more.
    EXPECT_EQ(http_get(daemon.port(), "/pairing-qr").status, 401);
    spare.push_back(printed["pairing_token"].get<std::string>());
    for (const auto& token : spare) {
      WsClient client(daemon.port());
      client.send({{"type", "auth"}, {"token", token}});
      EXPECT_FALSE(client.next("auth_result")["ok"].get<bool>());
    }
  }

  // Codes consumed and never redeemed are bounded: the oldest tokens stop working.
  TestDaemon daemon;
  std::vector<std::string> tokens;
  for (int i = 0; i < 30; ++i) {
    auto consumed = http_get(daemon.port(), "/pairing-consume?code=" + daemon.pairing_code());
    ASSERT_EQ(consumed.status, 200);
    tokens.push_back(json::parse(consumed.body)["pairing_token"].get<std::string>());
  }
  WsClient oldest(daemon.port());
  oldest.send({{"type", "auth"}, {"token", tokens.front()}});
  EXPECT_FALSE(oldest.next("auth_result")["ok"].get<bool>());
  WsClient newest(daemon.port());
  newest.send({{"type", "auth"}, {"token", tokens.back()}});
  EXPECT_TRUE(newest.next("auth_result")["ok"].get<bool>());
}

TEST(HostUnderAbuse, FloodsWriteStateFilesABoundedNumberOfTimes) {
  TestDaemon daemon;
  std::string token;
  auto client = paired_client(daemon, &token, false);
  struct Case {
    std::string file;
    std::function<void()> flood;
    std::size_t most;
  };
  const std::vector<Case> cases = {
      {"models.json",
       [&] {
         for (int i = 0; i < 2000; ++i) {
           client->send({{"type", "switch_model"},
                         {"cli", "kimi"},
                         {"modelId", "model-" + std::to_string(i % 7)}});
         }
       },
       4},
      {"refresh-tokens.json",
       [&] {
         for (int i = 0; i < 30; ++i) {
           WsClient stranger(daemon.port());
           stranger.send({{"type", "refresh"}, {"refreshToken", "forged-" + std::to_string(i)}});
           stranger.next("auth_result");
         }
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    WriteCounter writes(daemon.state_dir(), c.file);
    const auto started = std::chrono::steady_clock::now();
    c.flood();
    std::this_thread::sleep_for(1500ms);
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started)
            .count();
    // At most one write a second, and none at all for a flood that changes nothing.
    EXPECT_LE(writes.count(), std::min<std::size_t>(c.most, static_cast<std::size_t>(seconds) + 1));
  }

  // The last choice reaches the file; a CLI this host cannot start is refused and never stored.
  // (The flood's own answers are still queued ahead of these.)
  client->send({{"type", "switch_model"}, {"cli", "kimi"}, {"modelId", "kimi-last"}});
  while (client->next("model_switched", 10000)["modelId"] != "kimi-last") {
  }
  client->send({{"type", "switch_model"}, {"cli", "no-such-cli"}, {"modelId", "x"}});
  json refused;
  do {
    refused = client->next("error");
  } while (refused["code"] == "RATE_LIMITED");
  EXPECT_EQ(refused["code"], "BAD_FIELD");
  EXPECT_TRUE(eventually([&] {
    return read_file(daemon.state_dir() / "models.json").find("kimi-last") != std::string::npos;
  }));
  EXPECT_EQ(read_file(daemon.state_dir() / "models.json").find("no-such-cli"), std::string::npos);
  // Each refused login was not a log line of its own.
  const std::string log = daemon.log_text();
  std::size_t lines = 0;
  for (std::size_t at = log.find("refused authentication"); at != std::string::npos;
       at = log.find("refused authentication", at + 1)) {
    ++lines;
  }
  EXPECT_LT(lines, 10u);
}

TEST(HostUnderAbuse, NumbersOutsideTheIntegerRangeAreRefusedBeforeConversion) {
  TestDaemon daemon;
  auto client = paired_client(daemon, nullptr);
  ASSERT_TRUE(echoes(*client, client->session_id, "ready"));
  for (const std::string cols :
       {"1e308", "-1e308", "9.3e18", "-9.3e18", "18446744073709551615", "1.5"}) {
    client->send_text(R"({"type":"resize","rows":24,"session_id":")" + client->session_id +
                      R"(","cols":)" + cols + "}");
    EXPECT_EQ(client->next("error")["code"], "BAD_FIELD") << cols;
  }
  client->send_text(R"({"type":"resize","rows":24.0,"cols":9e2,"session_id":")" +
                    client->session_id + R"("})");
  client->send({{"type", "input"}, {"session_id", client->session_id}, {"data", "stty size\r"}});
  EXPECT_TRUE(client->wait_output("24 900"));
}

TEST(HostUnderAbuse, ClosingASessionEndsItsProgramAndTellsTheDevice) {
  TempDir work;
  TestDaemon daemon;
  auto client = paired_client(daemon, nullptr);
  ASSERT_TRUE(echoes(*client, client->session_id, "open"));
  client->send({{"type", "spawn"}, {"cwd", work.path().string()}, {"agent", "shell"}});
  client->next("sessions_list");
  client->send({{"type", "close_session"}, {"session_id", client->session_id}});
  auto status = client->next("session_status");
  EXPECT_EQ(status["session_id"], client->session_id);
  EXPECT_EQ(status["status"], "closed");
  EXPECT_TRUE(status["exit_code"].is_number_integer());
  auto list = client->next("sessions_list");
  ASSERT_EQ(list["sessions"].size(), 1u);
  EXPECT_NE(list["sessions"][0]["id"], client->session_id);
  EXPECT_EQ(daemon_status(daemon)["sessions"], 1);
}


// ---- pre-authentication bytes, held connections ---------------------------------------------

namespace {

// A WebSocket opened by hand from `source`: the upgrade answered, nothing else read.
std::unique_ptr<boost::asio::ip::tcp::socket> raw_socket(boost::asio::io_context& io,
                                                         unsigned short port,
                                                         const std::string& source) {
  auto socket = std::make_unique<boost::asio::ip::tcp::socket>(io);
  connect_from(*socket, port, source);
  timeval limit{3, 0};
  ::setsockopt(socket->native_handle(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  return socket;
}

std::string receive_some(boost::asio::ip::tcp::socket& socket) {
  char buffer[4096];
  const ssize_t n = ::recv(socket.native_handle(), buffer, sizeof buffer, 0);
  return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

void upgrade(boost::asio::ip::tcp::socket& socket) {
  const std::string request =
      "GET /ws HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
      "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
  boost::asio::write(socket, boost::asio::buffer(request));
}

// The header of a masked text frame of `length` bytes (the mask is zero: the payload as is).
std::string frame_header(std::uint64_t length) {
  std::string header{'\x81', static_cast<char>(0x80 | 127)};
  for (int shift = 56; shift >= 0; shift -= 8) header += static_cast<char>(length >> shift);
  return header + std::string(4, '\0');
}

}  // namespace

TEST(HostUnderAbuse, AnUnauthenticatedSocketGetsOnlySmallFramesAndAFewBytesASecond) {
  TestDaemon daemon;
  auto user = paired_client(daemon, nullptr);
  ASSERT_TRUE(echoes(*user, user->session_id, "before"));

  // A 1 MiB frame of "[" before authentication: refused from its header (close 1009) before the
  // host reads or parses it.
  boost::asio::io_context io;
  for (int i = 0; i < 5; ++i) {
    auto socket = raw_socket(io, daemon.port(), "127.0.0.2");
    upgrade(*socket);
    std::string seen;
    while (seen.find("\"welcome\"") == std::string::npos) {
      const std::string more = receive_some(*socket);
      ASSERT_FALSE(more.empty());
      seen += more;
    }
    boost::system::error_code ec;
    boost::asio::write(*socket, boost::asio::buffer(frame_header(1 << 20) + std::string(8192, '[')),
                       ec);
    const std::string too_big("\x88\x02\x03\xf1", 4);  // close, 1009 (message too big)
    std::string closing;
    while (closing.find(too_big) == std::string::npos) {
      const std::string more = receive_some(*socket);
      if (more.empty()) break;
      closing += more;
    }
    EXPECT_NE(closing.find(too_big), std::string::npos);
  }
  EXPECT_TRUE(echoes(*user, user->session_id, "during"));

  // Deep nesting within the small frame is refused without parsing.
  WsClient nested(daemon.port(), "", "127.0.0.3");
  nested.send_text(std::string(4000, '['));
  auto refusal = nested.next("error");
  EXPECT_EQ(refusal["code"], "BAD_JSON");
  EXPECT_NE(refusal["message"].get<std::string>().find("nests deeper"), std::string::npos);

  // Bytes count, not only messages: frames of 4 KB soon outrun what an unauthenticated peer may
  // send, long before its message allowance would.
  WsClient flooder(daemon.port(), "", "127.0.0.4");
  for (int i = 0; i < 12; ++i) flooder.send_text("\"" + std::string(4000, 'x') + "\"");
  bool slowed = false;
  for (int i = 0; i < 13 && !slowed; ++i) {
    auto error = flooder.next("error");
    slowed = error["code"] == "RATE_LIMITED";
  }
  EXPECT_TRUE(slowed);

  // Once authenticated, a client sends frames of full size.
  const std::string pad(64 * 1024, 'p');
  user->send({{"type", "ping"}, {"pad", pad}});
  EXPECT_EQ(user->next("pong")["type"], "pong");
  EXPECT_TRUE(echoes(*user, user->session_id, "after"));
}

TEST(HostUnderAbuse, ASocketThatWasWelcomedIsNeverPushedOutForNewcomers) {
  TestDaemon daemon;
  auto payload = pair(daemon);
  // A phone on a slow link: welcomed, and answering 300 ms later, while 200 idle connections
  // arrive from its own address and from another.
  WsClient phone(daemon.port());
  boost::asio::io_context io;
  std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> idle;
  for (int i = 0; i < 200; ++i) {
    idle.push_back(raw_socket(io, daemon.port(), i % 2 == 0 ? "127.0.0.1" : "127.0.0.2"));
  }
  std::this_thread::sleep_for(300ms);
  phone.send({{"type", "auth"}, {"token", payload["pairing_token"]}});
  EXPECT_TRUE(phone.next("auth_result")["ok"].get<bool>());
  EXPECT_TRUE(eventually([&] { return daemon.log_text().find("pool full") != std::string::npos; }));
}

TEST(HostUnderAbuse, OneAddressCannotCrowdOutTheConnectionsOfAnother) {
  TestDaemon daemon;
  boost::asio::io_context io;
  // A connection from one peer, quiet for a moment (a browser's spare connection)...
  auto early = raw_socket(io, daemon.port(), "127.0.0.3");
  // ... outlives a flood of idle connections from another address, which only push out their own.
  std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> idle;
  for (int i = 0; i < 300; ++i) idle.push_back(raw_socket(io, daemon.port(), "127.0.0.2"));
  std::this_thread::sleep_for(200ms);
  boost::asio::write(*early, boost::asio::buffer(std::string(
                                 "GET /app/ HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")));
  EXPECT_EQ(receive_some(*early).rfind("HTTP/1.1 200", 0), 0u);

  // Sockets that sit on `welcome` are bounded per address: beyond the share, newcomers from that
  // address are refused (503) rather than pushing out those already welcomed.
  std::vector<std::unique_ptr<WsClient>> silent;
  int refused = 0;
  for (int i = 0; i < 24; ++i) {
    try {
      silent.push_back(std::make_unique<WsClient>(daemon.port(), "", "127.0.0.2"));
    } catch (const std::exception&) {
      ++refused;
    }
  }
  EXPECT_EQ(silent.size(), 16u);
  EXPECT_EQ(refused, 8);
  EXPECT_EQ(upgrade_status(daemon.port(), {}, "127.0.0.2"), 503);
  // Another address still signs in.
  auto user = paired_client(daemon, nullptr);
  EXPECT_TRUE(echoes(*user, user->session_id, "still"));
}

TEST(HostUnderAbuse, TwoThousandHeldConnectionsDoNotDelayANewClient) {
  rlimit files{};
  ::getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_cur < 6000 && files.rlim_max >= 6000) {
    files.rlim_cur = 6000;
    ::setrlimit(RLIMIT_NOFILE, &files);
  }
  if (files.rlim_cur < 6000) GTEST_SKIP() << "needs 6000 open files";
  TestDaemon daemon;
  boost::asio::io_context io;
  std::vector<std::unique_ptr<boost::asio::ip::tcp::socket>> held;
  for (int i = 0; i < 2000; ++i) held.push_back(raw_socket(io, daemon.port(), "127.0.0.2"));
  // Everything waits in the listen queue behind them unless the host takes connections on at
  // once: a new client pairs and types within the helpers' usual time limits.
  auto user = paired_client(daemon, nullptr);
  EXPECT_TRUE(echoes(*user, user->session_id, "through"));
}

TEST(HostUnderAbuse, AlertsRaisedBeforeAnyoneListensAreBoundedAndExpire) {
  TestDaemon daemon;
  daemon.on_io([](Server& server) {
    for (int i = 0; i < 2000; ++i) server.host().raise_alert({"manual", "alert " + std::to_string(i)});
  });
  auto client = paired_client(daemon, nullptr, false);
  // The newest ones, oldest first, and no more.
  for (int i = 1980; i < 2000; ++i) {
    EXPECT_EQ(client->next("alert", 2000)["title"], "alert " + std::to_string(i));
  }
  EXPECT_THROW(client->next("alert", 300), std::exception);

  // An alert nobody answered for a day is not shown to a client that comes later.
  daemon.on_io([](Server& server) { server.host().raise_alert({"manual", "stale"}); });
  daemon.advance(std::chrono::hours(25));
  daemon.on_io([](Server& server) { server.host().raise_alert({"manual", "fresh"}); });
  auto later = paired_client(daemon, nullptr, false);
  EXPECT_EQ(later->next("alert", 2000)["title"], "fresh");
  EXPECT_THROW(later->next("alert", 300), std::exception);
}

TEST(HostUnderAbuse, ASessionNamedInTheUrlIsReachedOnlyByItsDevice) {
  TestDaemon daemon;
  std::string token;
  auto first = paired_client(daemon, &token);
  ASSERT_TRUE(echoes(*first, first->session_id, "mine"));
  const std::string session = first->session_id;
  first.reset();

  // The client keeps its token out of the URL and names its last session instead ("?session=";
  // the helper puts it after an empty "?token=").
  WsClient back(daemon.port(), "&session=" + session);
  EXPECT_EQ(back.session_id, session);
  EXPECT_FALSE(back.refresh(token).empty());
  back.spawn_terminal();
  EXPECT_TRUE(back.wait_output("mine-42"));

  // Another device naming that session is welcomed with it but cannot take it.
  WsClient stranger(daemon.port(), "&session=" + session);
  EXPECT_EQ(stranger.session_id, session);
  auto paired = pair(daemon);
  stranger.send({{"type", "auth"}, {"token", paired["pairing_token"]}});
  ASSERT_TRUE(stranger.next("auth_result")["ok"].get<bool>());
  stranger.spawn_terminal();
  EXPECT_EQ(stranger.next("error")["code"], "SESSION_NOT_FOUND");
  EXPECT_TRUE(echoes(back, session, "still-mine"));
}

}  // namespace
}  // namespace devhost::testing
