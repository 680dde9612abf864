#include "restart.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quorvex::updater {

Result<std::filesystem::path> running_executable_path() {
#if defined(__linux__)
  std::error_code error;
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return fail("find the executable: " + error.message());
  return path;
#else
  return fail("find the executable: not supported on this platform");
#endif
}

Error exec_executable(const std::filesystem::path& executable,
                      const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  ::execv(executable.c_str(), argv.data());
  return fail("restart " + executable.string() + ": " + std::strerror(errno));
}

}  // namespace quorvex::updater
