// The host protocol end to end: a real daemon on loopback, real shells in PTYs, and a WebSocket
// client speaking to it as the web client does.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "control.hpp"
#include "test_support.hpp"

namespace devhost::testing {
namespace {

using nlohmann::json;

TEST(HostProtocol, PairsRunsAShellAndReattachesWithScrollback) {
  TestDaemon daemon;
  std::string refresh;
  auto first = paired_client(daemon, &refresh);
  // The quotes keep the echoed command line from matching: only the shell's output does.
  first->send({{"type", "input"}, {"session_id", first->session_id}, {"data", "echo hel''lo\r"}});
  ASSERT_TRUE(first->wait_output("hello"));

  // Coming back with the refresh token in the URL finds the same session; taking it over closes
  // the first client for good (4002).
  WsClient second(daemon.port(), refresh);
  EXPECT_EQ(second.session_id, first->session_id);
  second.send({{"type", "refresh"}, {"refreshToken", refresh}, {"sessionId", second.session_id}});
  auto result = second.next("auth_result");
  ASSERT_TRUE(result["ok"].get<bool>());
  EXPECT_NE(result["refreshToken"], refresh);
  second.send({{"type", "spawn"},
               {"cols", 100},
               {"rows", 30},
               {"session_id", second.session_id},
               {"comfortCols", 120}});
  auto scrollback = second.next("scrollback");
  EXPECT_NE(scrollback["data"].get<std::string>().find("hello"), std::string::npos);
  EXPECT_EQ(first->wait_close(), 4002);

  second.send(
      {{"type", "input"}, {"session_id", second.session_id}, {"data", "stty size; exit 0\r"}});
  ASSERT_TRUE(second.wait_output("30 100"));
  auto closed = second.next("session_status");
  EXPECT_EQ(closed["status"], "closed");
  EXPECT_EQ(closed["exit_code"], 0);
  EXPECT_EQ(daemon.log_text().find(refresh), std::string::npos);
}

TEST(HostProtocol, TimelineCountsInputWithoutItsText) {
  TestDaemon daemon;
  auto client = paired_client(daemon, nullptr);
  const std::string id = client->session_id;
  client->send({{"type", "input"}, {"session_id", id}, {"data", "x"}});
  client->send({{"type", "input"}, {"session_id", id}, {"data", "\x7f\x7f" "echo ok\r"}});
  ASSERT_TRUE(client->wait_output("ok"));

  client->send({{"type", "timeline_query"}, {"session_id", id}, {"limit", 50}, {"offset", 0}});
  std::vector<json> inputs;
  const json timeline = client->next("timeline");
  for (const auto& event : timeline["events"]) {
    if (event["event_type"] == "input") inputs.push_back(json::parse(event["event_data"].get<std::string>()));
  }
  ASSERT_EQ(inputs.size(), 2u) << timeline.dump();
  EXPECT_EQ(inputs[0], (json{{"message", "1 byte"}, {"bytes", 1}}));
  EXPECT_EQ(inputs[1], (json{{"message", "10 bytes"}, {"bytes", 10}}));
}

TEST(HostProtocol, AttachStreamsAnotherSessionOfTheSameDeviceOnly) {
  TempDir work;
  TestDaemon daemon;
  auto client = paired_client(daemon, nullptr);
  const std::string own = client->session_id;
  client->send({{"type", "input"}, {"session_id", own}, {"data", "echo own-$((20 + 1))\r"}});
  ASSERT_TRUE(client->wait_session_output(own, "own-21"));

  // A second session of this device, started from the fleet, then attached beside the terminal.
  client->send({{"type", "spawn"}, {"cwd", work.path().string()}, {"agent", "shell"}});
  auto listed = client->next("sessions_list");
  std::string other;
  for (const auto& session : listed["sessions"]) {
    if (session["id"] != own) other = session["id"];
  }
  ASSERT_FALSE(other.empty());
  client->send({{"type", "attach"}, {"session_id", other}});
  client->send({{"type", "input"}, {"session_id", other}, {"data", "echo other-$((40 + 2))\r"}});
  ASSERT_TRUE(client->wait_session_output(other, "other-42"));
  client->send({{"type", "resize"}, {"session_id", other}, {"cols", 50}, {"rows", 12}});
  client->send({{"type", "input"}, {"session_id", other}, {"data", "stty size\r"}});
  ASSERT_TRUE(client->wait_session_output(other, "12 50"));
  // Each frame names its session: the terminal's stream never carried the other's output.
  EXPECT_EQ(client->session_output(own).find("other-42"), std::string::npos);

  // Attaching again (or the terminal's own session) adds no second stream.
  client->send({{"type", "attach"}, {"session_id", other}});
  client->send({{"type", "attach"}, {"session_id", own}});
  client->send({{"type", "input"}, {"session_id", other}, {"data", "echo once-$((3 * 3))\r"}});
  ASSERT_TRUE(client->wait_session_output(other, "once-9"));
  client->send({{"type", "input"}, {"session_id", own}, {"data", "echo fence-$((5 + 5))\r"}});
  ASSERT_TRUE(client->wait_session_output(own, "fence-10"));
  const std::string seen = client->session_output(other);
  const auto first = seen.find("once-9");
  EXPECT_EQ(seen.find("once-9", first + 1), std::string::npos);

  // Another device can neither attach nor type into it.
  auto stranger = paired_client(daemon, nullptr);
  stranger->send({{"type", "attach"}, {"session_id", other}});
  auto refused = stranger->next("error");
  EXPECT_EQ(refused["code"], "SESSION_NOT_FOUND");
  EXPECT_EQ(refused["session_id"], other);
  stranger->send({{"type", "input"}, {"session_id", other}, {"data", "echo intruder\r"}});
  EXPECT_EQ(stranger->next("error")["code"], "NOT_ATTACHED");

  // Detach stops the stream and its input path; the session keeps running.
  client->send({{"type", "detach"}, {"session_id", other}});
  client->send({{"type", "input"}, {"session_id", other}, {"data", "echo gone\r"}});
  EXPECT_EQ(client->next("error")["code"], "NOT_ATTACHED");
  // Both of this device's sessions still run; the stranger's own shell is not listed here.
  client->send({{"type", "list_sessions"}});
  EXPECT_EQ(client->next("sessions_list")["sessions"].size(), 2u);

  // An attached session that ends tells the watching connection; the terminal goes on.
  client->send({{"type", "attach"}, {"session_id", other}});
  client->send({{"type", "input"}, {"session_id", other}, {"data", "exit 5\r"}});
  auto closed = client->next("session_status");
  EXPECT_EQ(closed["session_id"], other);
  EXPECT_EQ(closed["exit_code"], 5);
  client->send({{"type", "input"}, {"session_id", own}, {"data", "echo still-$((6 * 7))\r"}});
  EXPECT_TRUE(client->wait_session_output(own, "still-42"));
}

TEST(HostProtocol, CodesAndPairingTokensWorkOnce) {
  TestDaemon daemon;
  const std::string code = daemon.pairing_code();
  auto consumed = http_get(daemon.port(), "/pairing-consume?code=" + code);
  ASSERT_EQ(consumed.status, 200);
  EXPECT_EQ(http_get(daemon.port(), "/pairing-consume?code=" + code).status, 401);
  EXPECT_NE(daemon.pairing_code(), code);  // a fresh code is current

  const std::string token = json::parse(consumed.body)["pairing_token"];
  {
    WsClient client(daemon.port(), token);
    client.send({{"type", "auth"}, {"token", token}});
    EXPECT_TRUE(client.next("auth_result")["ok"].get<bool>());
  }
  WsClient again(daemon.port(), token);
  again.send({{"type", "auth"}, {"token", token}});
  auto refused = again.next("auth_result");
  EXPECT_FALSE(refused["ok"].get<bool>());
  EXPECT_FALSE(refused["reason"].get<std::string>().empty());
  EXPECT_EQ(again.wait_close(), 4001);
}

TEST(HostProtocol, ExpiredPairingIsRefused) {
  TestDaemon daemon([](ServerOptions& options) { options.pairing_ttl = std::chrono::seconds(60); });
  const json printed =
      json::parse(daemon.pairing_line().substr(std::string("PAIRING_JSON: ").size()));
  const std::string code = daemon.pairing_code();
  daemon.advance(std::chrono::seconds(61));
  EXPECT_EQ(http_get(daemon.port(), "/pairing-qr").status, 401);
  EXPECT_EQ(http_get(daemon.port(), "/pairing-qr?format=svg").status, 401);
  EXPECT_EQ(http_get(daemon.port(), "/pairing-consume?code=" + code).status, 401);
  WsClient client(daemon.port(), printed["pairing_token"]);
  client.send({{"type", "auth"}, {"token", printed["pairing_token"]}});
  EXPECT_FALSE(client.next("auth_result")["ok"].get<bool>());

  // A new window makes pairing possible again.
  daemon.on_io([](Server& server) { server.open_pairing_window(); });
  EXPECT_EQ(http_get(daemon.port(), "/pairing-qr").status, 200);
}

TEST(HostProtocol, ExpiredAndUsedUpPairingSayWhich) {
  {
    TestDaemon daemon([](ServerOptions& options) { options.pairing_ttl = std::chrono::seconds(60); });
    daemon.pairing_code();
    daemon.advance(std::chrono::seconds(61));
    const auto answer = http_get(daemon.port(), "/pairing-qr");
    EXPECT_EQ(answer.status, 401);
    EXPECT_NE(answer.body.find("pairing code expired"), std::string::npos) << answer.body;
  }
  TestDaemon daemon;
  const auto consumed = http_get(daemon.port(), "/pairing-consume?code=" + daemon.pairing_code());
  const std::string token = json::parse(consumed.body)["pairing_token"];
  WsClient client(daemon.port(), token);
  client.send({{"type", "auth"}, {"token", token}});
  ASSERT_TRUE(client.next("auth_result")["ok"].get<bool>());
  const auto answer = http_get(daemon.port(), "/pairing-qr");
  EXPECT_EQ(answer.status, 401);
  EXPECT_NE(answer.body.find("pairing code used up"), std::string::npos) << answer.body;
  EXPECT_NE(answer.body.find("quorvex-devhost pair"), std::string::npos) << answer.body;
}

TEST(HostProtocol, AHostThatCannotStoreADeviceKeepsThePairingSlot) {
  TestDaemon daemon;
  const auto consumed = http_get(daemon.port(), "/pairing-consume?code=" + daemon.pairing_code());
  const std::string token = json::parse(consumed.body)["pairing_token"];
  // A directory where the device list goes: no write reaches it, whoever runs the test.
  const auto tokens_file = daemon.state_dir() / "refresh-tokens.json";
  std::filesystem::remove(tokens_file);
  std::filesystem::create_directories(tokens_file / "blocked");
  {
    WsClient client(daemon.port(), token);
    client.send({{"type", "auth"}, {"token", token}});
    const auto refused = client.next("auth_result");
    EXPECT_FALSE(refused["ok"].get<bool>());
    EXPECT_EQ(refused["reason"], "host cannot store credentials");
    EXPECT_EQ(client.wait_close(), 1011);
  }
  // Space is back: the same pairing token pairs, on the same window.
  std::filesystem::remove_all(tokens_file);
  WsClient again(daemon.port(), token);
  again.send({{"type", "auth"}, {"token", token}});
  EXPECT_TRUE(again.next("auth_result")["ok"].get<bool>());
}

TEST(HostProtocol, RefreshTokensRotateAreStoredHashedAndSurviveRestart) {
  TempDir state;
  std::string t1;
  {
    TestDaemon daemon(nullptr, state / "state");
    paired_client(daemon, &t1, false);
  }
  const auto file = state / "state" / "refresh-tokens.json";
  EXPECT_EQ(file_mode(file), 0600u);
  EXPECT_EQ(read_file(file).find(t1), std::string::npos);

  TestDaemon daemon(nullptr, state / "state");
  auto refresh = [&](const std::string& token) {
    WsClient client(daemon.port(), token);
    client.send({{"type", "refresh"}, {"refreshToken", token}, {"sessionId", client.session_id}});
    auto result = client.next("auth_result");
    return result["ok"].get<bool>() ? result["refreshToken"].get<std::string>() : std::string();
  };
  const std::string t2 = refresh(t1);
  ASSERT_FALSE(t2.empty());
  // The client may not have stored t2 (its connection dropped): t1 still works once more...
  const std::string t3 = refresh(t1);
  ASSERT_FALSE(t3.empty());
  const std::string t4 = refresh(t3);
  ASSERT_FALSE(t4.empty());
  // Using t3 proved the client holds it: t1 is retired for good, and the successor t2 it never
  // received is gone. Either one coming back means a copy is loose: the device is revoked.
  WsClient stale(daemon.port(), t1);
  stale.send({{"type", "refresh"}, {"refreshToken", t1}});
  EXPECT_FALSE(stale.next("auth_result")["ok"].get<bool>());
  EXPECT_EQ(stale.wait_close(), 4001);
  EXPECT_TRUE(refresh(t2).empty());
  EXPECT_TRUE(refresh(t4).empty());
}

TEST(HostProtocol, BadInputGetsAClearErrorAndTheConnectionGoesOn) {
  TestDaemon daemon;
  auto payload = pair(daemon);
  WsClient client(daemon.port(), payload["pairing_token"]);
  client.send({{"type", "input"}, {"session_id", client.session_id}, {"data", "ls\r"}});
  EXPECT_EQ(client.next("error")["code"], "UNAUTHENTICATED");
  client.send({{"type", "auth"}, {"token", payload["pairing_token"]}});
  ASSERT_TRUE(client.next("auth_result")["ok"].get<bool>());

  struct Case {
    std::string frame;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"not json", "BAD_JSON"},
      {"[1,2]", "BAD_MESSAGE"},
      {R"({"type":5})", "BAD_MESSAGE"},
      {R"({"type":"launch_missiles"})", "UNKNOWN_TYPE"},
      {R"({"type":"spawn","cols":"80","rows":24,"session_id":"x"})", "BAD_FIELD"},
      {R"({"type":"input","data":42,"session_id":"x"})", "BAD_FIELD"},
      {R"({"type":"input","data":"ls","session_id":"s-someone-else"})", "NOT_ATTACHED"},
      {R"({"type":"spawn","cols":80,"rows":24,"session_id":"s-not-mine"})", "BAD_SESSION"},
      {R"j({"type":"spawn","agent":"$(touch /tmp/owned)","cwd":"/tmp"})j", "UNKNOWN_AGENT"},
      {R"({"type":"spawn","agent":"shell","cwd":"/no/such/dir"})", "NO_SUCH_DIRECTORY"},
      {R"({"type":"alert_response","alert_id":"a-0","action":"approve"})", "NOT_FOUND"},
      {R"({"type":"apply_provider","cli":"vim","provider":"google","apiKey":"k"})", "BAD_FIELD"},
  };
  for (const auto& c : cases) {
    client.send_text(c.frame);
    EXPECT_EQ(client.next("error")["code"], c.code) << c.frame;
  }
  client.send_binary(std::string("\x00\x01", 2));
  EXPECT_EQ(client.next("error")["code"], "BAD_MESSAGE");
  EXPECT_FALSE(std::filesystem::exists("/tmp/owned"));
  client.send({{"type", "ping"}});
  client.next("pong");

  // A frame over the limit ends the connection: with "message too big" (1009) when the close
  // frame gets through, else by a reset, since the rest of the frame is never read. The daemon
  // itself goes on.
  try {
    client.send_text(std::string(2 << 20, 'x'));
  } catch (const boost::system::system_error& error) {
    // The host may close before the rest of the frame has been written.
    EXPECT_TRUE(error.code() == boost::asio::error::broken_pipe ||
                error.code() == boost::asio::error::connection_reset)
        << error.what();
  }
  const int code = client.wait_close();
  EXPECT_TRUE(code == 1009 || code == 0) << code;
  WsClient next(daemon.port());
  next.send({{"type", "ping"}});
  next.next("pong");
}

TEST(HostProtocol, AFloodIsSlowedWithAnErrorAndLosesNothing) {
  // A small allowance, so that the flood outruns it however slowly a sanitized build on a busy
  // machine gets through it (the allowance refills in real time).
  TestDaemon daemon([](ServerOptions& options) {
    options.burst_messages = 50;
    options.messages_per_second = 100;
  });
  auto client = paired_client(daemon, nullptr, false);
  constexpr int kFlood = 300;
  client->send_burst(json{{"type", "ping"}}.dump(), kFlood);
  EXPECT_EQ(client->next("error", 10000)["code"], "RATE_LIMITED");
  // Another client is answered at once meanwhile.
  auto other = paired_client(daemon, nullptr, false);
  other->send({{"type", "list_sessions"}});
  other->next("sessions_list", 2000);
  // The flood is read more slowly, not dropped: every ping is answered, then what came after.
  client->send({{"type", "list_sessions"}});
  for (int i = 0; i < kFlood; ++i) client->next("pong", 10000);
  client->next("sessions_list", 10000);
}

TEST(HostProtocol, AgentsComeFromTheTableAndEndWithAShareCard) {
  TempDir work;
  write_file(work / "agents.json",
             R"({"fails": ["/bin/sh", "-c", "exit 3"],
                 "claude": ["/bin/sh", "-c", "test \"$ANTHROPIC_API_KEY\" = sk-test-123 && exit 7"]})");
  TestDaemon daemon([&](ServerOptions& options) { options.agents_file = work / "agents.json"; });
  auto client = paired_client(daemon, nullptr, false);

  client->send({{"type", "spawn"},
                {"cwd", work.path().string()},
                {"agent", "fails"},
                {"cols", 120},
                {"rows", 40},
                {"comfortCols", 120}});
  auto listed = client->next("sessions_list");
  ASSERT_EQ(listed["sessions"].size(), 1u);
  EXPECT_EQ(listed["sessions"][0]["agent"], "fails");
  EXPECT_EQ(listed["sessions"][0]["cwd"], std::filesystem::canonical(work.path()).string());
  auto card = client->next("viral_card");
  EXPECT_EQ(card["agent_name"], "fails");
  EXPECT_EQ(card["exit_code"], 3);

  // A key applied to a CLI reaches that agent's environment, and only there.
  client->send({{"type", "apply_provider"},
                {"cli", "claude"},
                {"provider", "anthropic"},
                {"apiKey", "sk-test-123"}});
  client->next("provider_applied");
  client->send({{"type", "spawn"}, {"cwd", " " + work.path().string() + " "}, {"agent", "Claude"}});
  EXPECT_EQ(client->next("viral_card")["exit_code"], 7);
  EXPECT_EQ(file_mode(daemon.state_dir() / "providers.json"), 0600u);
  EXPECT_EQ(daemon.log_text().find("sk-test-123"), std::string::npos);

  // The timeline of the ended session is still there.
  const std::string id = card["session_id"];
  client->send({{"type", "timeline_query"}, {"session_id", id}, {"limit", 50}, {"offset", 0}});
  auto timeline = client->next("timeline");
  ASSERT_GE(timeline["total"].get<int>(), 2);
  EXPECT_EQ(timeline["events"][0]["event_type"], "spawn");
  EXPECT_EQ(timeline["events"].back()["event_type"], "agent_completed");
}

TEST(HostProtocol, ConsoleDataLivesInTheStateDirectory) {
  TestDaemon daemon;
  auto client = paired_client(daemon, nullptr, false);

  client->send({{"type", "workspaces_list"}});
  auto list = client->next("workspaces_list");
  ASSERT_EQ(list["workspaces"].size(), 1u);
  const std::string id = list["workspaces"][0]["id"];
  client->send({{"type", "workspaces_update"},
                {"workspaceId", id},
                {"status", "pausado"},
                {"prioridade", "alta"},
                {"parceiro", "Ana"}});
  auto updated = client->next("workspaces_list");
  EXPECT_EQ(updated["workspaces"][0]["status"], "pausado");
  EXPECT_EQ(updated["workspaces"][0]["parceiro"], "Ana");
  // Leaving the partner out clears it, as the client means by it.
  client->send({{"type", "workspaces_update"},
                {"workspaceId", id},
                {"status", "ativo"},
                {"prioridade", "alta"}});
  EXPECT_FALSE(client->next("workspaces_list")["workspaces"][0].contains("parceiro"));
  client->send({{"type", "workspaces_update"},
                {"workspaceId", "nope"},
                {"status", "ativo"},
                {"prioridade", "alta"}});
  EXPECT_EQ(client->next("error")["code"], "NOT_FOUND");

  client->send({{"type", "life_data_request"}});
  EXPECT_EQ(client->next("error")["code"], "LIFE_DATA_UNAVAILABLE");
  write_file(daemon.state_dir() / "life.json",
             R"({"projects":[{"slug":"site","status":"ativo","ambiente":"prod"}],"tasks":[]})");
  client->send({{"type", "life_data_request"}});
  EXPECT_EQ(client->next("life_data")["projects"][0]["slug"], "site");

  client->send({{"type", "switch_model"}, {"cli", "kimi"}, {"modelId", "kimi-k2"}});
  EXPECT_EQ(client->next("model_switched")["modelId"], "kimi-k2");

  client->send({{"type", "spawn"}, {"cols", 80}, {"rows", 24}, {"session_id", client->session_id}});
  client->send({{"type", "get_usage"}});
  auto usage = client->next("usage_info");
  EXPECT_TRUE(usage["session_seconds"].is_number_integer());
  EXPECT_TRUE(usage["day_seconds"].is_number_integer());
  EXPECT_EQ(usage["sessions_running"], 1);
}

TEST(HostProtocol, LocalAlertsReachClientsAndTheirAnswersComeBack) {
  TestDaemon daemon;
  auto client = paired_client(daemon, nullptr, false);
  const auto socket = daemon.state_dir() / "control.sock";
  auto answer = std::async(std::launch::async, [&] {
    return control_request(socket,
                           {{"command", "alert"},
                            {"title", "Deploy?"},
                            {"detail", "rm -rf build"},
                            {"severity", "critical"},
                            {"wait_seconds", 10}},
                           15);
  });
  auto alert = client->next("alert");
  EXPECT_EQ(alert["title"], "Deploy?");
  EXPECT_EQ(alert["severity"], "critical");
  EXPECT_TRUE(alert["timestamp"].is_number());
  client->send({{"type", "alert_response"}, {"alert_id", alert["id"]}, {"action", "approve"}});
  client->next("alert_recorded");
  auto reply = answer.get();
  ASSERT_TRUE(reply.ok()) << reply.error().message;
  EXPECT_EQ((*reply)["action"], "approve");

  // Nobody answers: the waiting command hears so when its time is up.
  auto unanswered =
      control_request(socket, {{"command", "alert"}, {"title", "Later?"}, {"wait_seconds", 1}}, 5);
  ASSERT_TRUE(unanswered.ok()) << unanswered.error().message;
  EXPECT_TRUE((*unanswered)["action"].is_null());
  EXPECT_EQ(client->next("alert")["title"], "Later?");
}

TEST(HostProtocol, RevokingClosesClientsWith4001) {
  TestDaemon daemon;
  std::string refresh;
  auto client = paired_client(daemon, &refresh);
  auto reply = control_request(daemon.state_dir() / "control.sock", {{"command", "revoke"}}, 5);
  ASSERT_TRUE(reply.ok());
  EXPECT_EQ(client->wait_close(), 4001);
  WsClient again(daemon.port(), refresh);
  again.send({{"type", "refresh"}, {"refreshToken", refresh}});
  EXPECT_FALSE(again.next("auth_result")["ok"].get<bool>());
}

}  // namespace
}  // namespace devhost::testing
