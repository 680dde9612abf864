// A program running in a pseudo-terminal: started with forkpty, its output read and its input
// written asynchronously on the daemon's one I/O thread. The program's command line is an argv
// vector handed to execve; nothing here goes through a shell.
#pragma once

#include <sys/types.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "result.hpp"

namespace devhost {

struct LaunchSpec {
  std::vector<std::string> argv;  // argv[0] is looked up in PATH when it holds no slash
  std::string cwd;                // an existing directory; the child changes into it
  std::vector<std::pair<std::string, std::string>> env;  // added to the daemon's environment
};

// The exit code a shell would report: the status, or 128 + the signal number.
int exit_code_of(int wait_status);

// The full path of an executable: `name` itself when it holds a slash, else its first match in
// PATH. Nothing when there is no such executable file.
std::optional<std::string> find_executable(const std::string& name);

class PtyProcess : public std::enable_shared_from_this<PtyProcess> {
 public:
  using OutputHandler = std::function<void(std::string_view)>;
  using ExitHandler = std::function<void(int exit_code)>;

  // Pending input beyond this is refused rather than buffered without bound.
  static constexpr std::size_t kMaxPendingInput = 1 << 20;

  static Result<std::shared_ptr<PtyProcess>> start(boost::asio::io_context& io,
                                                   const LaunchSpec& spec, int cols, int rows);
  ~PtyProcess();
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  // The handlers are called on the I/O thread; the exit handler once, after the last output.
  void set_handlers(OutputHandler output, ExitHandler exit);

  // Queues input for the program; false (and nothing queued) when too much is already pending.
  bool write(std::string_view data);
  void resize(int cols, int rows);

  // Flow control: while paused the PTY is not read, so a program that writes faster than the
  // client reads is held back by the kernel instead of growing our buffers.
  void pause();
  void resume();

  // Called by the reaper with the status from waitpid.
  void child_exited(int wait_status);

  // Hangs the program up (SIGHUP to its process group) and closes the PTY; no handler runs after.
  void shutdown();

  pid_t pid() const { return pid_; }
  bool running() const { return !exited_; }

 private:
  PtyProcess(boost::asio::io_context& io, int master_fd, pid_t pid);
  void read_more();
  void write_more();
  void drain_and_finish();
  std::size_t top_up(std::size_t n);

  boost::asio::posix::stream_descriptor master_;
  pid_t pid_;
  OutputHandler on_output_;
  ExitHandler on_exit_;
  std::string pending_input_;
  std::string writing_;
  // A read of the terminal returns at most what its line discipline buffers (4 KiB on Linux).
  static constexpr std::size_t kFullRead = 4000;
  char read_buffer_[65536];  // reads topped up to 64 KiB, sent as one frame
  bool reading_ = false;
  bool paused_ = false;
  bool eof_ = false;
  bool exited_ = false;
  bool finished_ = false;
  int exit_code_ = 0;
};

// Reaps exited children (SIGCHLD) and tells their PtyProcess.
class ChildReaper {
 public:
  explicit ChildReaper(boost::asio::io_context& io);
  void watch(pid_t pid, std::function<void(int wait_status)> on_exit);
  // Kills the process group of a watched child that is still there after `grace` (it ignored
  // the hang-up it was sent).
  void kill_if_lingering(pid_t pid, std::chrono::milliseconds grace);
  void stop();

 private:
  void wait_signal();
  void reap();

  boost::asio::signal_set signals_;
  std::map<pid_t, std::function<void(int)>> watched_;
  bool stopped_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace devhost
