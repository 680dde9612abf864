// The embedded context: everything the shell takes from the build, assembled once at start-up.
#pragma once

#include <cstdint>
#include <span>

#include "assets/asset_table.hpp"
#include "config.hpp"

namespace quorvex::shell {

struct Context {
  config::AppConfig config;
  const assets::AssetTable* assets = nullptr;
  std::span<const std::uint8_t> window_icon_rgba;  // 32 x 32 pixels
  bool automation = false;  // the web context accepts a WebDriver session (tests only)
};

}  // namespace quorvex::shell
