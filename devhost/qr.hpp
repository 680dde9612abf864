// The pairing link as a QR code in SVG, drawn dark on light with the standard quiet zone.
#pragma once

#include <string>
#include <string_view>

#include "result.hpp"

namespace devhost {

Result<std::string> qr_svg(std::string_view text);

}  // namespace devhost
