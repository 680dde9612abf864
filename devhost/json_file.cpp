#include "json_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace devhost {
namespace fs = std::filesystem;

Status ensure_private_directory(const fs::path& dir) {
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return Error{"io", "create directory " + dir.string() + ": " + ec.message()};
  if (::chmod(dir.c_str(), 0700) != 0) {
    return Error{"io", "restrict directory " + dir.string() + ": " + std::strerror(errno)};
  }
  return Ok{};
}

Result<nlohmann::json> read_json_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (!fs::exists(file)) return Error{"missing", "read " + file.string() + ": no such file"};
    return Error{"io", "read " + file.string() + ": cannot open"};
  }
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = nlohmann::json::parse(text.str(), nullptr, false);
  if (parsed.is_discarded()) return Error{"invalid", "read " + file.string() + ": not valid JSON"};
  return parsed;
}

Status write_json_file(const fs::path& file, const nlohmann::json& value, unsigned mode) {
  const std::string text = dump_json(value, 2) + "\n";
  const fs::path temporary = file.string() + ".tmp";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return Error{"io", "write " + file.string() + ": " + std::strerror(errno)};
  ::fchmod(fd, mode);  // the umask may have narrowed it; never widen beyond `mode`
  std::size_t written = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int saved = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      return Error{"io", "write " + file.string() + ": " + std::strerror(saved)};
    }
    written += static_cast<std::size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
  if (::rename(temporary.c_str(), file.c_str()) != 0) {
    int saved = errno;
    ::unlink(temporary.c_str());
    return Error{"io", "replace " + file.string() + ": " + std::strerror(saved)};
  }
  return Ok{};
}

std::string dump_json(const nlohmann::json& value, int indent) {
  return value.dump(indent, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace devhost
