// The output path: frames written without a JSON value, the scrollback ring, and output paced by
// the client's acknowledgements (a real daemon, real shells).
#include <gtest/gtest.h>

#include <thread>

#include "output_frame.hpp"
#include "sessions.hpp"
#include "test_support.hpp"

namespace devhost::testing {
namespace {

using nlohmann::json;

std::size_t utf16_length(const std::string& utf8) {
  std::size_t units = 0;
  for (unsigned char byte : utf8) {
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

TEST(OutputFrame, EscapesHostileTextAndCountsWhatTheClientSeesInBothForms) {
  std::string controls;
  for (int byte = 0; byte < 0x20; ++byte) controls.push_back(static_cast<char>(byte));
  controls += "\x7f\"\\/";
  const std::string bad = "\xEF\xBF\xBD";
  struct Case {
    std::string data;
    std::string expected;  // what JSON.parse gives back
  } cases[] = {
      {"", ""},
      {"plain text\r\n", "plain text\r\n"},
      {controls, controls},
      {"\"},\"type\":\"x", "\"},\"type\":\"x"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xE2\x80\xA8",
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xE2\x80\xA8"},
      {"a\xFF"
       "b",
       "a" + bad + "b"},
      {"\xC0\xAF", bad + bad},                      // overlong
      {"\xED\xA0\x80", bad + bad + bad},            // a surrogate
      {"\xF4\x90\x80\x80", bad + bad + bad + bad},  // past U+10FFFF
      {"\xE2\x82", bad + bad},                      // cut short at the end
      {"\xE2\x82"
       "x",
       bad + bad + "x"},
      {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
  };
  for (const auto& test : cases) {
    const OutputFrame frame("output", "s-\"1\"", test.data);
    const json parsed = json::parse(frame.json());
    ASSERT_TRUE(parsed.is_object()) << frame.json();
    EXPECT_EQ(parsed.size(), 3u);
    EXPECT_EQ(parsed["type"], "output");
    EXPECT_EQ(parsed["session_id"], "s-\"1\"");
    EXPECT_EQ(parsed["data"].get<std::string>(), test.expected) << frame.json();
    EXPECT_EQ(frame.data_units(), utf16_length(test.expected)) << frame.json();

    const std::string* binary = frame.binary();
    ASSERT_NE(binary, nullptr);
    const json unpacked = binary_output_message(*binary);
    EXPECT_EQ(unpacked["type"], "output");
    EXPECT_EQ(unpacked["session_id"], "s-\"1\"");
    EXPECT_EQ(unpacked["data"].get<std::string>(), test.expected) << frame.json();
    EXPECT_EQ(unpacked["binary_units"], frame.data_units());
  }
  const OutputFrame scrollback("scrollback", "s-1", "ok");
  ASSERT_NE(scrollback.binary(), nullptr);
  EXPECT_EQ(binary_output_message(*scrollback.binary())["type"], "scrollback");
  // A session id too long for the header has the JSON form only.
  const OutputFrame long_id("output", std::string(256, 'x'), "ok");
  EXPECT_EQ(long_id.binary(), nullptr);
  EXPECT_EQ(json::parse(long_id.json())["data"], "ok");
}

TEST(Scrollback, KeepsTheLatestOutputFromALineStart) {
  {
    Scrollback small(64);
    EXPECT_TRUE(small.empty());
    small.append("one\n");
    small.append("two\n");
    EXPECT_EQ(small.text(), "one\ntwo\n");
  }
  // Lines in chunks of every size: always a suffix of the stream, starting at a line, and
  // never much shorter than the capacity.
  for (std::size_t chunk : {1u, 7u, 63u, 64u, 65u, 500u}) {
    Scrollback ring(256);
    std::string stream;
    for (int line = 0; line < 300; ++line) stream += "line " + std::to_string(line) + "\n";
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
      ring.append(std::string_view(stream).substr(at, chunk));
    }
    const std::string kept = ring.text();
    ASSERT_LE(kept.size(), 256u);
    EXPECT_GE(kept.size(), 256u - 64u) << chunk;
    EXPECT_EQ(stream.compare(stream.size() - kept.size(), kept.size(), kept), 0) << chunk;
    EXPECT_EQ(stream[stream.size() - kept.size() - 1], '\n') << chunk;
    EXPECT_EQ(kept.substr(kept.size() - 9), "line 299\n");
  }
  // One line longer than the capacity: cut at a character boundary.
  Scrollback wide(101);
  std::string accents;
  for (int i = 0; i < 200; ++i) accents += "\xC3\xA9";
  wide.append(accents);
  const std::string kept = wide.text();
  EXPECT_EQ(kept.size(), 100u);
  EXPECT_EQ(kept.substr(0, 2), "\xC3\xA9");
}

// Acknowledges everything the client has received so far.
void acknowledge(WsClient& client, const std::string& session_id, std::size_t& acknowledged) {
  const std::size_t units = utf16_length(client.session_output(session_id));
  if (units == acknowledged) return;
  client.send(
      {{"type", "output_ack"}, {"session_id", session_id}, {"length", units - acknowledged}});
  acknowledged = units;
}

// Reads for `ms` without acknowledging anything.
void read_for(WsClient& client, int ms) { client.wait_output("\x01never\x01", ms); }

constexpr std::size_t kWindow = 64 * 1024;
constexpr std::size_t kOneRead = 64 * 1024;  // the host reads the PTY up to this much at a time

void small_window(ServerOptions& options) { options.output_window = kWindow; }

// Both forms of output frames: JSON messages, and binary frames for a client that asks for them.
class HostOutputPacing : public ::testing::TestWithParam<bool> {};

TEST_P(HostOutputPacing, AProgramWaitsForTheClientToShowItsOutput) {
  const bool binary = GetParam();
  TestDaemon daemon(small_window);
  auto client = paired_client(daemon, nullptr, false);
  const std::string session = client->session_id;
  if (binary) client->send({{"type", "output_binary"}});
  client->send({{"type", "output_ack"}, {"session_id", session}, {"length", 0}});
  client->spawn_terminal();
  client->send({{"type", "input"}, {"session_id", session}, {"data", "yes\r"}});

  // Unacknowledged, the stream stops within the window: the program blocks in write().
  read_for(*client, 1500);
  const std::size_t first = client->session_output(session).size();
  EXPECT_GT(first, kWindow / 2);
  EXPECT_LE(first, kWindow + kOneRead + 4096);
  read_for(*client, 500);
  EXPECT_EQ(client->session_output(session).size(), first);

  // Acknowledged, it goes on.
  std::size_t acknowledged = 0;
  acknowledge(*client, session, acknowledged);
  read_for(*client, 500);
  EXPECT_GT(client->session_output(session).size(), first);

  // An interrupt meets a short queue: the prompt comes back while output is acknowledged.
  client->send({{"type", "input"}, {"session_id", session}, {"data", "\x03"}});
  client->send({{"type", "input"}, {"session_id", session}, {"data", "echo done-$((20 + 22))\r"}});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  bool done = false;
  while (!done && std::chrono::steady_clock::now() < deadline) {
    done = client->wait_session_output(session, "done-42", 50);
    acknowledge(*client, session, acknowledged);
  }
  EXPECT_TRUE(done);
  EXPECT_EQ(client->binary_frames() > 0, binary);
}

INSTANTIATE_TEST_SUITE_P(Forms, HostOutputPacing, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Binary" : "Json"; });

TEST(HostOutputFlowForms, ClientsOfOneSessionEachGetTheFormTheyAskedFor) {
  std::string refresh;
  TestDaemon daemon;
  auto terminal = paired_client(daemon, &refresh, false);
  const std::string session = terminal->session_id;
  terminal->send({{"type", "output_binary"}});
  terminal->spawn_terminal();
  terminal->send({{"type", "input"}, {"session_id", session}, {"data", "echo first-$((2 * 3))\r"}});
  ASSERT_TRUE(terminal->wait_session_output(session, "first-6"));

  WsClient viewer(daemon.port(), refresh);
  ASSERT_FALSE(viewer.refresh(refresh).empty());
  viewer.send({{"type", "attach"}, {"session_id", session}});
  const json scrollback = viewer.next("scrollback");
  EXPECT_EQ(scrollback.count("binary_units"), 0u);
  EXPECT_NE(scrollback["data"].get<std::string>().find("first-6"), std::string::npos);

  const std::string accents = "printf '\\303\\251\\342\\202\\254\\360\\237\\230\\200 \\377 n-%s\\n' $((4 + 5))\r";
  terminal->send({{"type", "input"}, {"session_id", session}, {"data", accents}});
  const std::string shown = "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 \xEF\xBF\xBD n-9";
  ASSERT_TRUE(terminal->wait_session_output(session, shown));
  ASSERT_TRUE(viewer.wait_session_output(session, shown));
  EXPECT_GT(terminal->binary_frames(), 0);
  EXPECT_EQ(viewer.binary_frames(), 0);
}

TEST(HostOutputFlow, AViewerThatStopsReadingHoldsNobodyBack) {
  TestDaemon daemon(small_window);
  std::string refresh;
  auto terminal = paired_client(daemon, &refresh, false);
  const std::string session = terminal->session_id;
  terminal->send({{"type", "output_ack"}, {"session_id", session}, {"length", 0}});
  terminal->spawn_terminal();
  std::size_t acknowledged = 0;
  terminal->send({{"type", "input"}, {"session_id", session}, {"data", "echo ready-$((1 + 2))\r"}});
  ASSERT_TRUE(terminal->wait_session_output(session, "ready-3"));
  acknowledge(*terminal, session, acknowledged);

  // The same device's second connection watches the session and never acknowledges.
  WsClient viewer(daemon.port(), refresh);
  ASSERT_FALSE(viewer.refresh(refresh).empty());
  viewer.send({{"type", "output_ack"}, {"session_id", ""}, {"length", 0}});
  viewer.send({{"type", "attach"}, {"session_id", session}});
  ASSERT_NO_THROW(viewer.next("scrollback"));

  terminal->send({{"type", "input"},
                  {"session_id", session},
                  {"data", "seq 1 100000; echo end-$((6 * 7))\r"}});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() < deadline) {
    ended = terminal->wait_session_output(session, "end-42", 50);
    acknowledge(*terminal, session, acknowledged);
  }
  ASSERT_TRUE(ended);
  EXPECT_NE(terminal->session_output(session).find("\r\n99999\r\n100000\r\n"), std::string::npos);

  // The viewer got no more than its window, then is told what it missed once it catches up.
  read_for(viewer, 300);
  EXPECT_LE(viewer.session_output(session).size(), kWindow + kOneRead + 4096);
  EXPECT_EQ(viewer.session_output(session).find("end-42"), std::string::npos);
  std::size_t viewer_acknowledged = 0;
  acknowledge(viewer, session, viewer_acknowledged);
  EXPECT_TRUE(viewer.wait_session_output(session, "characters of output skipped"));
  terminal->send({{"type", "input"}, {"session_id", session}, {"data", "echo again-$((1 + 1))\r"}});
  EXPECT_TRUE(viewer.wait_session_output(session, "again-2"));

  // One that stays behind for long is closed.
  terminal->send(
      {{"type", "input"}, {"session_id", session}, {"data", "seq 1 50000; echo mid-$((2 + 3))\r"}});
  bool middle = false;
  while (!middle && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(30)) {
    middle = terminal->wait_session_output(session, "mid-5", 50);
    acknowledge(*terminal, session, acknowledged);
  }
  ASSERT_TRUE(middle);
  daemon.advance(std::chrono::seconds(61));
  terminal->send({{"type", "input"}, {"session_id", session}, {"data", "seq 1 50000\r"}});
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    terminal->wait_session_output(session, "\x01never\x01", 50);
    acknowledge(*terminal, session, acknowledged);
    if (viewer.wait_close(20) != 0) break;
  }
  EXPECT_EQ(viewer.wait_close(100), 1008);
}

}  // namespace
}  // namespace devhost::testing
