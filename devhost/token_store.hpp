// Refresh tokens of paired clients ("devices"), kept in the state directory as SHA-256 hashes
// only, in a file readable by its owner alone, so they survive a restart and a copy of the file
// does not let anyone in.
//
// Every successful refresh rotates the token. The old token stays valid until its successor has
// been presented once: a client whose connection dropped before it stored the new token can still
// get in with the old one (and gets another successor instead). So a device holds at most two
// live tokens. Tokens it no longer holds are remembered, hashed, only to recognise the device when
// it reconnects with a stale "?token=" (the transport keeps the URL it was created with).
//
// A retired token presented to `refresh` means a copy of it is in other hands (or the device
// itself is confused): the device's whole token family is revoked and the device forgotten, the
// usual answer to a refresh-token replay. The device list is bounded: pairing one more device
// than the limit drops the device unused the longest.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "clock.hpp"
#include "result.hpp"

namespace devhost {

struct IssuedRefresh {
  std::string device_id;
  std::string token;  // the clear value, sent once in `auth_result`
  std::vector<std::string> dropped;  // devices forgotten to keep the list bounded
};

struct RefreshResult {
  enum class Outcome { ok, unknown, replayed, store_failed };
  Outcome outcome = Outcome::unknown;
  IssuedRefresh issued;   // when ok
  std::string device_id;  // the revoked device when replayed
};

class TokenStore {
 public:
  static constexpr std::size_t kDefaultMaxDevices = 64;

  TokenStore(std::filesystem::path file, const Clock& clock,
             std::size_t max_devices = kDefaultMaxDevices);

  // Reads the file; a missing file is an empty store.
  Status load();

  // Registers a newly paired device with its first token.
  Result<IssuedRefresh> add_device();

  // Checks `token` and rotates it. A retired token revokes its device (outcome `replayed`).
  RefreshResult refresh(std::string_view token);

  // The device a token belongs or belonged to, without authenticating anything.
  std::optional<std::string> identify(std::string_view token) const;

  // Forgets every device; returns their ids.
  std::vector<std::string> revoke_all();
  // How many times the file was written (tests and benchmarks look at it).
  std::size_t writes() const { return writes_; }

  std::size_t device_count() const { return devices_.size(); }

 private:
  struct TokenRecord {
    std::string hash;
    std::int64_t issued_ms = 0;
    std::string successor_hash;  // empty until a refresh issued one
  };
  struct Device {
    std::string id;
    std::int64_t created_ms = 0;
    std::int64_t last_used_ms = 0;
    std::vector<TokenRecord> tokens;
    std::vector<std::string> retired_hashes;
  };

  std::string issue(Device& device);
  void retire(Device& device, const std::string& hash);
  Status save();

  std::filesystem::path file_;
  const Clock& clock_;
  std::size_t max_devices_;
  std::size_t writes_ = 0;
  std::vector<Device> devices_;
};

}  // namespace devhost
