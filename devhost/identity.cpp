#include "identity.hpp"

#include <sodium.h>
#include <unistd.h>

#include <cctype>

#include "json_file.hpp"
#include "secrets.hpp"

namespace devhost {

Result<HostIdentity> load_or_create_identity(const std::filesystem::path& state_dir) {
  const auto file = state_dir / "host.json";
  auto existing = read_json_file(file);
  if (existing && existing->is_object() &&
      existing->value("host_id", nlohmann::json()).is_string() &&
      existing->value("public_key", nlohmann::json()).is_string()) {
    return HostIdentity{(*existing)["host_id"], (*existing)["public_key"]};
  }
  if (!existing && existing.error().code != "missing") return existing.error();

  (void)random_hex(1);  // initialises libsodium
  unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
  unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(public_key, secret_key);

  char name[256] = {0};
  ::gethostname(name, sizeof name - 1);
  std::string host = "devhost";
  if (name[0] != '\0') {
    host.clear();
    for (const char* c = name; *c != '\0' && host.size() < 40; ++c) {
      host += std::isalnum(static_cast<unsigned char>(*c)) || *c == '-' ? *c : '-';
    }
  }
  HostIdentity identity{host + "-" + random_hex(4),
                        base64_encode({reinterpret_cast<char*>(public_key), sizeof public_key})};
  nlohmann::json record{
      {"host_id", identity.host_id},
      {"public_key", identity.public_key},
      {"secret_key", base64_encode({reinterpret_cast<char*>(secret_key), sizeof secret_key})}};
  sodium_memzero(secret_key, sizeof secret_key);
  auto written = write_json_file(file, record, 0600);
  if (!written) return written.error();
  return identity;
}

}  // namespace devhost
