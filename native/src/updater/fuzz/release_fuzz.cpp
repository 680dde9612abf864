// libFuzzer entry for the release document parser: any input must parse or fail cleanly.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "updater/release.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto release = quorvex::updater::parse_release_document(text);
  if (release.ok()) {
    static_cast<void>(release->version.to_string());
    static_cast<void>(release->package_for(quorvex::updater::current_platform()));
  }
  static_cast<void>(quorvex::updater::is_rfc3339_date_time(text));
  return 0;
}
