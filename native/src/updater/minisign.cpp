#include "minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace quorvex::updater {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string_view trim(std::string_view s) {
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return s;
}

// Splits on '\n', dropping a '\r' before it and a final empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, std::string_view bytes) {
  std::memcpy(out.data(), bytes.data(), N);
}

}  // namespace

Result<std::string> decode_base64(std::string_view text) {
  if (!sodium_ready()) return fail("decode base64: libsodium failed to initialise");
  text = trim(text);
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(),
                        text.size(), nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return fail("decode base64: not valid Base64 text");
  }
  out.resize(length);
  return out;
}

Result<PublicKey> parse_public_key_file(std::string_view file_text) {
  std::vector<std::string_view> lines = lines_of(file_text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    return fail("parse public key: not a minisign public key file");
  }
  auto raw = decode_base64(lines[1]);
  if (!raw || raw->size() != 42) return fail("parse public key: key line has the wrong form");
  if (raw->compare(0, 2, "Ed") != 0) {
    return fail("parse public key: unsupported signature algorithm");
  }
  PublicKey key;
  copy_into(key.key_id, std::string_view(*raw).substr(2, 8));
  copy_into(key.key, std::string_view(*raw).substr(10, 32));
  return key;
}

Result<PublicKey> parse_public_key(std::string_view base64_of_file) {
  auto file = decode_base64(base64_of_file);
  if (!file) return fail("parse public key: the key is not Base64 text");
  return parse_public_key_file(*file);
}

Result<Signature> parse_signature_file(std::string_view file_text) {
  std::vector<std::string_view> lines = lines_of(file_text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) ||
      !lines[2].starts_with(kTrustedPrefix)) {
    return fail("parse signature: not a minisign signature file");
  }
  auto raw = decode_base64(lines[1]);
  if (!raw || raw->size() != 74) return fail("parse signature: signature line has the wrong form");
  Signature sig;
  if (raw->compare(0, 2, "ED") == 0) {
    sig.prehashed = true;
  } else if (raw->compare(0, 2, "Ed") != 0) {
    return fail("parse signature: unsupported signature algorithm");
  }
  copy_into(sig.key_id, std::string_view(*raw).substr(2, 8));
  copy_into(sig.signature, std::string_view(*raw).substr(10, 64));
  sig.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  auto global = decode_base64(lines[3]);
  if (!global || global->size() != 64) {
    return fail("parse signature: global signature line has the wrong form");
  }
  copy_into(sig.global_signature, *global);
  return sig;
}

Result<Signature> parse_signature(std::string_view base64_of_file) {
  auto file = decode_base64(base64_of_file);
  if (!file) return fail("parse signature: the signature is not Base64 text");
  return parse_signature_file(*file);
}

Status verify(std::span<const std::uint8_t> data, const Signature& signature,
              const PublicKey& key) {
  if (!sodium_ready()) return fail("verify signature: libsodium failed to initialise");
  if (signature.key_id != key.key_id) {
    return fail("verify signature: signed with another key");
  }
  int checked;
  if (signature.prehashed) {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    checked = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(),
                                          key.key.data());
  } else {
    checked = crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(),
                                          key.key.data());
  }
  if (checked != 0) return fail("verify signature: the signature does not match the data");

  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), global.data(), global.size(),
                                  key.key.data()) != 0) {
    return fail("verify signature: the trusted comment's signature does not match");
  }
  return Done{};
}

}  // namespace quorvex::updater
