// What the shell needs around the update task: the path of the running executable (the file an
// update replaces) and starting that path again once the shell has finished its orderly exit.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "result.hpp"

namespace quorvex::updater {

// The absolute path of the running executable, resolved while it is still the original file.
Result<std::filesystem::path> running_executable_path();

// Replaces the current process image with `executable`, passing `arguments` (argv[0] first) and
// the current environment. Returns only on failure.
Error exec_executable(const std::filesystem::path& executable,
                      const std::vector<std::string>& arguments);

}  // namespace quorvex::updater
