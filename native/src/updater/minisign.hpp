// Minisign signatures checked with libsodium. The configured public key and the release document's
// signatures are the Base64 text of a whole minisign file (".pub" or ".minisig"), one line each.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "result.hpp"

namespace quorvex::updater {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = false;  // "ED": signs BLAKE2b-512 of the data; legacy "Ed": the data itself
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;                      // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};  // over signature ‖ trusted_comment
};

// Parses the contents of a minisign public key file, or its Base64 text (as configured).
Result<PublicKey> parse_public_key_file(std::string_view file_text);
Result<PublicKey> parse_public_key(std::string_view base64_of_file);

// Parses the contents of a minisign signature file, or its Base64 text (as in release documents).
Result<Signature> parse_signature_file(std::string_view file_text);
Result<Signature> parse_signature(std::string_view base64_of_file);

// Checks that `signature` was made over `data` by `key`: the key ids match, the signature over the
// data (or its BLAKE2b-512 hash) holds, and the global signature over the trusted comment holds.
// Fails with a message naming the first check that did not hold.
Status verify(std::span<const std::uint8_t> data, const Signature& signature, const PublicKey& key);

// Decodes standard Base64 (with padding), ignoring surrounding white space.
Result<std::string> decode_base64(std::string_view text);

}  // namespace quorvex::updater
