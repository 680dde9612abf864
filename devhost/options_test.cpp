#include "options.hpp"

#include <gtest/gtest.h>

namespace devhost {
namespace {

Environment environment() { return {"/home/u", "", "/bin/sh", "", "", "/repo/build/served"}; }

TEST(CommandLine, DefaultsComeFromTheEnvironment) {
  auto line = parse_command_line({}, environment());
  ASSERT_TRUE(line.ok());
  EXPECT_EQ(line->command, "serve");
  EXPECT_EQ(line->server.listen_address, "127.0.0.1");
  EXPECT_EQ(line->server.port, 8787);
  EXPECT_EQ(line->server.state_dir, "/home/u/.local/state/quorvex-devhost");
  EXPECT_EQ(line->server.served_dir, "/repo/build/served");
  EXPECT_EQ(line->server.shell, "/bin/sh");
}

TEST(CommandLine, FlagsAndCommands) {
  auto line = parse_command_line(
      {"serve", "--listen", "0.0.0.0", "--port", "0", "--allow-origin", "quorvex-app://app",
       "--allow-origin", "http://x:1", "--pairing-ttl", "30", "--state-dir", "/s",
       "--pairing-devices", "3", "--detached-timeout", "600", "--output-window", "262144"},
      environment());
  ASSERT_TRUE(line.ok());
  EXPECT_EQ(line->server.port, 0);
  EXPECT_EQ(line->server.allowed_origins.size(), 2u);
  EXPECT_EQ(line->server.pairing_ttl, std::chrono::seconds(30));
  EXPECT_EQ(line->server.pairing_devices, 3);
  EXPECT_EQ(line->server.session_idle_timeout, std::chrono::seconds(600));
  EXPECT_EQ(line->server.state_dir, "/s");
  EXPECT_EQ(line->server.output_window, 262144u);

  auto alert = parse_command_line(
      {"alert", "--title", "Hi", "--severity", "warning", "--wait", "5"}, environment());
  ASSERT_TRUE(alert.ok());
  EXPECT_EQ(alert->command, "alert");
  EXPECT_EQ(alert->wait_seconds, 5);

  const std::vector<std::vector<std::string>> bad = {
      {"--port", "70000"},
      {"--port", "-1"},
      {"--port"},
      {"--nope", "1"},
      {"launch"},
      {"alert"},
      {"alert", "--title", "x", "--severity", "loud"},
      {"--shell", "/no/such/shell"},
      {"--pairing-devices", "0"},
      {"--detached-timeout", "99999999999"},
      {"--output-window", "1000"},
  };
  for (const auto& args : bad) {
    EXPECT_FALSE(parse_command_line(args, environment()).ok()) << args[0];
  }
}

}  // namespace
}  // namespace devhost
