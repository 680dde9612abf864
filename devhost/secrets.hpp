// Random tokens, one-way hashes of tokens and constant-time comparison, all over libsodium.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace devhost {

// A fresh random value of `bytes` random bytes, base64url without padding (URL-safe, so it can
// travel in a query or a fragment unchanged).
std::string random_token(std::size_t bytes = 32);

// A fresh random value as lower-case hex.
std::string random_hex(std::size_t bytes);

// SHA-256 of the text, lower-case hex. Tokens are only ever stored in this form.
std::string sha256_hex(std::string_view text);

// True when both texts are equal. The time taken does not depend on where they differ; it does
// depend on the lengths, which are not secret here (all tokens have the same length).
bool equal_constant_time(std::string_view a, std::string_view b);

std::string base64_encode(std::string_view bytes);

}  // namespace devhost
