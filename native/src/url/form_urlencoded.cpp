#include "url/form_urlencoded.hpp"

#include <algorithm>

#include "url/percent_encoding.hpp"

namespace quorvex::url {

namespace {
std::string decode_component(std::string_view bytes) {
  std::string plus_as_space(bytes);
  std::replace(plus_as_space.begin(), plus_as_space.end(), '+', ' ');
  return utf8_decode_lossy(percent_decode(plus_as_space));
}
}  // namespace

NameValueList parse_form_urlencoded(std::string_view input) {
  NameValueList output;
  std::size_t start = 0;
  while (start <= input.size()) {
    std::size_t end = input.find('&', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view bytes = input.substr(start, end - start);
    start = end + 1;
    if (bytes.empty()) continue;
    const std::size_t equals = bytes.find('=');
    if (equals == std::string_view::npos) {
      output.emplace_back(decode_component(bytes), std::string());
    } else {
      output.emplace_back(decode_component(bytes.substr(0, equals)),
                          decode_component(bytes.substr(equals + 1)));
    }
  }
  return output;
}

}  // namespace quorvex::url
