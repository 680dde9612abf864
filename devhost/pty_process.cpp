#include "pty_process.hpp"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <boost/asio/write.hpp>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

extern char** environ;

namespace devhost {
namespace asio = boost::asio;

int exit_code_of(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

std::optional<std::string> find_executable(const std::string& name) {
  auto executable = [](const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
  };
  if (name.empty()) return std::nullopt;
  if (name.find('/') != std::string::npos) {
    if (executable(name)) return name;
    return std::nullopt;
  }
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    if (dir.empty()) continue;
    std::string candidate = dir + "/" + name;
    if (executable(candidate)) return candidate;
  }
  return std::nullopt;
}

namespace {

winsize window_size(int cols, int rows) {
  winsize size{};
  size.ws_col = static_cast<unsigned short>(cols);
  size.ws_row = static_cast<unsigned short>(rows);
  return size;
}

}  // namespace

Result<std::shared_ptr<PtyProcess>> PtyProcess::start(asio::io_context& io, const LaunchSpec& spec,
                                                      int cols, int rows) {
  if (spec.argv.empty()) return Error{"spawn", "start program: empty command line"};
  auto program = find_executable(spec.argv[0]);
  if (!program) return Error{"not_found", "start program: " + spec.argv[0] + " is not installed"};

  // Everything the child needs is built before fork: after it only async-signal-safe calls run.
  std::vector<std::string> env_strings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    std::string_view key = text.substr(0, text.find('='));
    bool replaced = key == "TERM" || key == "COLORTERM";
    for (const auto& [name, value] : spec.env) replaced = replaced || key == name;
    if (!replaced) env_strings.emplace_back(text);
  }
  env_strings.emplace_back("TERM=xterm-256color");
  env_strings.emplace_back("COLORTERM=truecolor");
  for (const auto& [name, value] : spec.env) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : env_strings) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> argv_strings = spec.argv;
  std::vector<char*> argv;
  for (auto& arg : argv_strings) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string cwd = spec.cwd;
  static const char kChdirFailed[] = "cannot change into the working directory\r\n";
  static const char kExecFailed[] = "cannot start the program\r\n";

  winsize size = window_size(cols, rows);
  int master = -1;
  pid_t pid = ::forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0)
    return Error{"spawn", std::string("open a pseudo-terminal: ") + std::strerror(errno)};
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGTERM, SIGQUIT}) ::signal(sig, SIG_DFL);
    ::close_range(3, ~0U, 0);  // sockets of the daemon must not leak into the shell
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) {
      (void)!::write(2, kChdirFailed, sizeof kChdirFailed - 1);
      ::_exit(126);
    }
    ::execve(program->c_str(), argv.data(), envp.data());
    (void)!::write(2, kExecFailed, sizeof kExecFailed - 1);
    ::_exit(127);
  }
  ::fcntl(master, F_SETFD, FD_CLOEXEC);
  // Never blocking: reads beyond the one the event loop reported must come back empty-handed
  // rather than wait for the program.
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  return std::shared_ptr<PtyProcess>(new PtyProcess(io, master, pid));
}

PtyProcess::PtyProcess(asio::io_context& io, int master_fd, pid_t pid)
    : master_(io, master_fd), pid_(pid) {}

PtyProcess::~PtyProcess() {
  if (!exited_) ::kill(-pid_, SIGHUP);
}

void PtyProcess::set_handlers(OutputHandler output, ExitHandler exit) {
  on_output_ = std::move(output);
  on_exit_ = std::move(exit);
  read_more();
}

bool PtyProcess::write(std::string_view data) {
  if (finished_ || exited_) return false;
  if (pending_input_.size() + writing_.size() + data.size() > kMaxPendingInput) return false;
  pending_input_.append(data);
  write_more();
  return true;
}

void PtyProcess::write_more() {
  if (!writing_.empty() || pending_input_.empty() || !master_.is_open()) return;
  writing_.swap(pending_input_);
  asio::async_write(master_, asio::buffer(writing_),
                    [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
                      self->writing_.clear();
                      if (ec) {
                        self->pending_input_.clear();  // the program is gone
                        return;
                      }
                      self->write_more();
                    });
}

void PtyProcess::resize(int cols, int rows) {
  if (!master_.is_open()) return;
  winsize size = window_size(cols, rows);
  ::ioctl(master_.native_handle(), TIOCSWINSZ, &size);
}

void PtyProcess::pause() { paused_ = true; }

void PtyProcess::resume() {
  paused_ = false;
  read_more();
}

void PtyProcess::read_more() {
  if (reading_ || paused_ || eof_ || finished_ || !master_.is_open() || !on_output_) return;
  reading_ = true;
  master_.async_read_some(asio::buffer(read_buffer_),
                          [self = shared_from_this()](boost::system::error_code ec, std::size_t n) {
                            self->reading_ = false;
                            if (self->finished_) return;
                            if (n > 0 && !ec) n = self->top_up(n);
                            if (n > 0 && self->on_output_)
                              self->on_output_(std::string_view(self->read_buffer_, n));
                            if (ec) {
                              // EIO once the last holder of the terminal side has gone: the program
                              // has ended, or is about to; its exit status arrives through the
                              // reaper.
                              if (ec != asio::error::operation_aborted) self->eof_ = true;
                              if (self->exited_) self->drain_and_finish();
                              return;
                            }
                            self->read_more();
                          });
}

std::size_t PtyProcess::top_up(std::size_t n) {
  // A read that filled the terminal's own buffer means the program is writing faster than we
  // read: take what else is there now, without waiting, so that a stream goes out in frames of
  // tens of KiB rather than one per few KiB. Typed echoes come in short reads and go at once.
  const int fd = master_.native_handle();
  while (n >= kFullRead && n + kFullRead <= sizeof read_buffer_) {
    const ssize_t more = ::read(fd, read_buffer_ + n, sizeof read_buffer_ - n);
    if (more <= 0) break;
    n += static_cast<std::size_t>(more);
    if (static_cast<std::size_t>(more) < kFullRead) break;
  }
  return n;
}

void PtyProcess::child_exited(int wait_status) {
  exited_ = true;
  exit_code_ = exit_code_of(wait_status);
  if (reading_) {
    // A background job may still hold the terminal open, so EIO may never come: stop the
    // pending read; its handler drains what is left and finishes.
    boost::system::error_code ignored;
    master_.cancel(ignored);
  } else {
    drain_and_finish();
  }
}

void PtyProcess::drain_and_finish() {
  if (finished_) return;
  // Whatever the program wrote last is still in the PTY: read it without waiting.
  if (master_.is_open() && !eof_) {
    int fd = master_.native_handle();
    int flags = ::fcntl(fd, F_GETFL);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    for (int rounds = 0; rounds < 64; ++rounds) {
      ssize_t n = ::read(fd, read_buffer_, sizeof read_buffer_);
      if (n <= 0) break;
      if (on_output_) on_output_(std::string_view(read_buffer_, static_cast<std::size_t>(n)));
    }
  }
  finished_ = true;
  boost::system::error_code ignored;
  master_.close(ignored);
  auto handler = std::move(on_exit_);
  on_output_ = nullptr;
  if (handler) handler(exit_code_);
}

void PtyProcess::shutdown() {
  if (!exited_) ::kill(-pid_, SIGHUP);
  finished_ = true;
  on_output_ = nullptr;
  on_exit_ = nullptr;
  boost::system::error_code ignored;
  master_.close(ignored);
}

ChildReaper::ChildReaper(asio::io_context& io) : signals_(io, SIGCHLD) { wait_signal(); }

void ChildReaper::watch(pid_t pid, std::function<void(int)> on_exit) {
  watched_[pid] = std::move(on_exit);
  reap();  // it may have ended before we started watching
}

void ChildReaper::kill_if_lingering(pid_t pid, std::chrono::milliseconds grace) {
  if (stopped_ || watched_.count(pid) == 0) return;
  auto timer = std::make_shared<asio::steady_timer>(signals_.get_executor(), grace);
  timer->async_wait([this, timer, pid, alive = std::weak_ptr<bool>(alive_)](
                        boost::system::error_code ec) {
    auto still = alive.lock();
    if (ec || !still || stopped_) return;
    reap();
    // Still watched means not yet reaped: the id cannot belong to another process.
    if (watched_.count(pid) != 0) ::kill(-pid, SIGKILL);
  });
}

void ChildReaper::stop() {
  alive_.reset();
  stopped_ = true;
  boost::system::error_code ignored;
  signals_.cancel(ignored);
  watched_.clear();
}

void ChildReaper::wait_signal() {
  signals_.async_wait([this](boost::system::error_code ec, int) {
    if (ec || stopped_) return;
    reap();
    if (!stopped_) wait_signal();
  });
}

void ChildReaper::reap() {
  // Callbacks run after the walk: they may watch new children or stop the reaper.
  std::vector<std::pair<std::function<void(int)>, int>> ended;
  for (auto it = watched_.begin(); it != watched_.end();) {
    int status = 0;
    if (::waitpid(it->first, &status, WNOHANG) == it->first) {
      ended.emplace_back(std::move(it->second), status);
      it = watched_.erase(it);
    } else {
      ++it;
    }
  }
  for (auto& [callback, status] : ended) callback(status);
}

}  // namespace devhost
