// Replacing the installed executable with a new one, in place and atomically: the new file is
// written beside the old one, flushed to disk with the old file's mode, then renamed over it. A
// failure at any step removes the new file and leaves the old executable untouched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "result.hpp"

namespace quorvex::updater {

Status install_executable(const std::filesystem::path& target,
                          std::span<const std::uint8_t> package);

}  // namespace quorvex::updater
