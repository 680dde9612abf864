#include "pty_process.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <boost/asio/io_context.hpp>

#include "test_support.hpp"

namespace devhost::testing {
namespace {

struct Run {
  std::string output;
  int exit_code = -1;
};

Run run(const LaunchSpec& spec, const std::string& input = "") {
  boost::asio::io_context io;
  ChildReaper reaper(io);
  Run result;
  auto started = PtyProcess::start(io, spec, 80, 24);
  EXPECT_TRUE(started.ok());
  if (!started) return result;
  auto pty = started.value();
  pty->set_handlers([&](std::string_view bytes) { result.output.append(bytes); },
                    [&](int code) {
                      result.exit_code = code;
                      reaper.stop();
                    });
  reaper.watch(pty->pid(), [pty](int status) { pty->child_exited(status); });
  if (!input.empty()) pty->write(input);
  io.run_for(std::chrono::seconds(10));
  return result;
}

TEST(PtyProcess, RunsInTheDirectoryWithNoInheritedDescriptors) {
  TempDir dir;
  // A socket the daemon holds must not be visible to the program.
  int leaked = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(leaked, 0);
  auto result =
      run({{"/bin/sh", "-c", "pwd; ls -l /proc/self/fd; exit 5"}, dir.path().string(), {}});
  ::close(leaked);
  EXPECT_EQ(result.exit_code, 5);
  EXPECT_NE(result.output.find(std::filesystem::canonical(dir.path()).string()), std::string::npos);
  EXPECT_NE(result.output.find("/dev/pts/"), std::string::npos) << result.output;
  EXPECT_EQ(result.output.find("socket:"), std::string::npos) << result.output;
}

TEST(PtyProcess, TheLastOutputArrivesBeforeTheExit) {
  // A background job keeps the terminal open after the shell has gone; the session still ends.
  auto result = run({{"/bin/sh", "-c", "sleep 30 & printf 'bye\\n'; exit 0"}, "/", {}});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.output.find("bye"), std::string::npos);
}

TEST(PtyProcess, AStreamArrivesWholeAndInOrder) {
  // Reads are topped up while the terminal has more: every byte still comes once, in order.
  auto result = run({{"/bin/sh", "-c", "seq 1 200000"}, "/", {}});
  EXPECT_EQ(result.exit_code, 0);
  std::string expected;
  for (int i = 1; i <= 200000; ++i) expected += std::to_string(i) + "\r\n";
  EXPECT_EQ(result.output.size(), expected.size());
  EXPECT_TRUE(result.output == expected);
}

TEST(PtyProcess, InputReachesTheProgramAndSizeIsSet) {
  auto result = run({{"/bin/sh"}, "/", {{"GREETING", "hi there"}}},
                    "stty size; echo \"$GREETING\"; exit 2\n");
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.output.find("24 80"), std::string::npos);
  EXPECT_NE(result.output.find("hi there"), std::string::npos);
}

TEST(PtyProcess, AMissingProgramIsAnErrorNotAChild) {
  boost::asio::io_context io;
  auto started = PtyProcess::start(io, {{"no-such-program-here"}, "/", {}}, 80, 24);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().code, "not_found");
}

}  // namespace
}  // namespace devhost::testing
