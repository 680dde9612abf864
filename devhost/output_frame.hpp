// The frames that carry terminal output (`output`, `scrollback`). They are most of what the host
// sends, so they are written in one pass into one buffer instead of going through a JSON value.
// Bytes that are not UTF-8 become U+FFFD, and the length of `data` as the client's JavaScript
// sees it (UTF-16 code units) is counted on the way, which is what the client acknowledges
// (`output_ack`).
//
// A frame has two forms, each built the first time a connection needs it: the JSON message, and
// for a client that asked for it (`output_binary`) a binary WebSocket frame that carries the text
// as it is, with no escaping to write or parse:
//
//   byte 0       1 for `output`, 2 for `scrollback`
//   bytes 1-4    the UTF-16 length of the data, big-endian
//   byte 5       N, the length of the session id in bytes
//   N bytes      the session id
//   the rest     the data, UTF-8
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace devhost {

class OutputFrame {
 public:
  // `type` is "output" or "scrollback".
  OutputFrame(std::string_view type, std::string_view session_id, std::string_view data);

  // {"type":TYPE,"session_id":SESSION,"data":DATA}. `type` and `session_id` are escaped the same
  // way as `data`; none of them may make the result anything but one JSON object.
  const std::string& json() const;
  // The binary form; null when the session id does not fit its header (over 255 bytes).
  const std::string* binary() const;
  // UTF-16 code units of `data` as the client sees it, in either form.
  std::size_t data_units() const { return data_units_; }

 private:
  std::string type_;
  std::string session_id_;
  std::string data_;  // well-formed UTF-8
  std::size_t data_units_ = 0;
  mutable std::optional<std::string> json_;
  mutable std::optional<std::string> binary_;
};

// The bytes of `text` with every byte that is not part of a well-formed UTF-8 character replaced
// by U+FFFD, appended to `out`; returns the UTF-16 length of what was appended.
std::size_t append_well_formed_utf8(std::string& out, std::string_view text);

// Appends `text` to `out` as the inside of a JSON string (no quotes); returns its UTF-16 length.
std::size_t append_json_string_body(std::string& out, std::string_view text);

}  // namespace devhost
