#include "install.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>

#include "testing/signing_key.hpp"

namespace quorvex::updater {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::size_t entries_in(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

TEST(InstallTest, ReplacesTheFileAtomicallyKeepingItsMode) {
  TempDir dir;
  auto target = dir.path() / "quorvex-terminal";
  write_file(target, "old build");
  ASSERT_EQ(::chmod(target.c_str(), 0751), 0);
  struct stat before {};
  ASSERT_EQ(::stat(target.c_str(), &before), 0);

  Status status = install_executable(target, bytes_of("new build, somewhat longer"));
  ASSERT_TRUE(status.ok()) << status.error().message;
  EXPECT_EQ(read_file(target), "new build, somewhat longer");
  struct stat after {};
  ASSERT_EQ(::stat(target.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 07777, 0751u);
  EXPECT_NE(after.st_ino, before.st_ino) << "a new file renamed over the old, not rewritten";
  EXPECT_EQ(entries_in(dir.path()), 1u) << "no staging file left behind";
}

TEST(InstallTest, AnOpenOldFileKeepsItsContent) {
  TempDir dir;
  auto target = dir.path() / "app";
  write_file(target, "old build");
  std::ifstream running(target, std::ios::binary);  // like the running process's image
  ASSERT_TRUE(install_executable(target, bytes_of("new")).ok());
  std::string seen(std::istreambuf_iterator<char>(running), {});
  EXPECT_EQ(seen, "old build");
}

TEST(InstallTest, FailuresLeaveTheOldFileUntouched) {
  TempDir dir;
  auto target = dir.path() / "app";
  write_file(target, "old build");
  std::filesystem::create_directory(dir.path() / "folder");
  const std::pair<std::filesystem::path, std::string> cases[] = {
      {dir.path() / "missing", "stat"},
      {dir.path() / "folder", "is not a file"},
      {target, "empty"},
  };
  for (const auto& [path, message_part] : cases) {
    std::string package = path == target ? "" : "new";
    Status status = install_executable(path, bytes_of(package));
    ASSERT_FALSE(status.ok()) << path;
    EXPECT_NE(status.error().message.find(message_part), std::string::npos)
        << status.error().message;
  }
  EXPECT_EQ(read_file(target), "old build");
  EXPECT_EQ(entries_in(dir.path()), 2u);
}

// A write that fails half-way (here: the file-size limit, as a full disk would) must not touch
// the installed file nor leave the partial one behind. Runs in a child so the limit stays there.
TEST(InstallTest, AFailedWriteLeavesNoTrace) {
  TempDir dir;
  auto target = dir.path() / "app";
  write_file(target, "old build");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    Status status = install_executable(target, bytes_of(std::string(100000, 'n')));
    ::_exit(!status.ok() && status.error().message.find("write") != std::string::npos ? 0 : 1);
  }
  int wait_status = 0;
  ASSERT_EQ(::waitpid(child, &wait_status, 0), child);
  EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0);
  EXPECT_EQ(read_file(target), "old build");
  EXPECT_EQ(entries_in(dir.path()), 1u);
}

}  // namespace
}  // namespace quorvex::updater
