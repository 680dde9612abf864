#include "utf8.hpp"

namespace devhost {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Expected sequence length for a lead byte; 1 for ASCII and for bytes that cannot lead.
std::size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC2) return 2;
  return 1;
}

}  // namespace

std::size_t complete_prefix_length(std::string_view bytes) {
  // Look back at most three bytes for the lead byte of the last sequence.
  std::size_t size = bytes.size();
  for (std::size_t back = 1; back <= 4 && back <= size; ++back) {
    unsigned char byte = static_cast<unsigned char>(bytes[size - back]);
    if (is_continuation(byte)) continue;
    std::size_t expected = sequence_length(byte);
    return expected > back ? size - back : size;
  }
  return size;  // only continuation bytes: invalid anyway, let the encoder replace them
}

std::size_t next_character_start(std::string_view bytes, std::size_t from) {
  while (from < bytes.size() && is_continuation(static_cast<unsigned char>(bytes[from]))) ++from;
  return from;
}

std::string Utf8Joiner::push(std::string_view chunk) {
  pending_.append(chunk);
  std::size_t complete = complete_prefix_length(pending_);
  std::string out = pending_.substr(0, complete);
  pending_.erase(0, complete);
  return out;
}

std::string Utf8Joiner::flush() {
  std::string out;
  out.swap(pending_);
  return out;
}

}  // namespace devhost
