// Terminal output arrives from the PTY in arbitrary byte chunks, but every message on the wire is
// JSON text. A chunk may end inside a multi-byte character; Utf8Joiner holds such a tail back
// until the next chunk completes it, so no character is turned into replacement marks by a split.
#pragma once

#include <string>
#include <string_view>

namespace devhost {

class Utf8Joiner {
 public:
  // Returns the held-back tail plus `chunk`, minus a new incomplete tail at its end.
  std::string push(std::string_view chunk);
  // Whatever is still held back (an incomplete character at the end of the stream).
  std::string flush();

 private:
  std::string pending_;
};

// Length of the longest prefix of `bytes` that does not end inside a multi-byte sequence.
std::size_t complete_prefix_length(std::string_view bytes);

// Index of the first byte at or after `from` that does not continue a multi-byte sequence.
std::size_t next_character_start(std::string_view bytes, std::size_t from);

}  // namespace devhost
