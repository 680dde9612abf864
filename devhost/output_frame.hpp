// The frames that carry terminal output (`output`, `scrollback`). They are most of what the host
// sends, so they are written in one pass into one buffer instead of going through a JSON value:
// the text is escaped as it is copied, bytes that are not UTF-8 become U+FFFD, and the length of
// `data` as the client's JavaScript sees it (UTF-16 code units) is counted on the way, which is
// what the client acknowledges (`output_ack`).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace devhost {

struct OutputFrame {
  std::string text;            // the whole JSON message
  std::size_t data_units = 0;  // UTF-16 code units of `data` once parsed
};

// {"type":TYPE,"session_id":SESSION,"data":DATA}. `type` and `session_id` are escaped the same
// way as `data`; none of them may make the result anything but one JSON object.
OutputFrame output_frame(std::string_view type, std::string_view session_id, std::string_view data);

// Appends `text` to `out` as the inside of a JSON string (no quotes); returns its UTF-16 length.
std::size_t append_json_string_body(std::string& out, std::string_view text);

}  // namespace devhost
