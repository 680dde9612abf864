#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvex::assets {

inline constexpr std::size_t kWindowIconBytes = 32 * 32 * 4;

// The default window icon: 32 x 32 pixels, RGBA, rows top to bottom, prepared by the packer.
std::span<const std::uint8_t, kWindowIconBytes> embedded_window_icon();

}  // namespace quorvex::assets
