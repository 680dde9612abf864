#include "install.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

namespace quorvex::updater {
namespace {

Error errno_error(const std::string& what) { return fail(what + ": " + std::strerror(errno)); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

Status install_executable(const std::filesystem::path& target,
                          std::span<const std::uint8_t> package) {
  if (package.empty()) return fail("install update: the package is empty");
  struct stat old_file {};
  if (::stat(target.c_str(), &old_file) != 0)
    return errno_error("install update: stat " + target.string());
  if (!S_ISREG(old_file.st_mode))
    return fail("install update: " + target.string() + " is not a file");

  std::filesystem::path directory = target.parent_path();
  if (directory.empty()) directory = ".";
  std::string staged = (directory / ("." + target.filename().string() + ".update-XXXXXX")).string();
  Fd fd(::mkostemp(staged.data(), O_CLOEXEC));
  if (fd.get() < 0) return errno_error("install update: create a file in " + directory.string());

  auto abandon = [&](const std::string& what) {
    Error error = errno_error("install update: " + what);
    ::unlink(staged.c_str());
    return error;
  };
  if (!write_all(fd.get(), package)) return abandon("write " + staged);
  if (::fchmod(fd.get(), old_file.st_mode & 07777) != 0)
    return abandon("set the mode of " + staged);
  if (::fsync(fd.get()) != 0) return abandon("flush " + staged);
  if (::close(fd.release()) != 0) return abandon("close " + staged);
  if (::rename(staged.c_str(), target.c_str()) != 0) return abandon("replace " + target.string());

  // Make the rename itself durable; the new executable is in place even if this fails.
  Fd dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return Done{};
}

}  // namespace quorvex::updater
