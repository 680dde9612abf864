// The host's identity: a stable id and an Ed25519 key pair, created on first start and kept in
// the state directory (the secret key in a file readable by its owner alone).
#pragma once

#include <filesystem>
#include <string>

#include "result.hpp"

namespace devhost {

struct HostIdentity {
  std::string host_id;
  std::string public_key;  // base64
};

Result<HostIdentity> load_or_create_identity(const std::filesystem::path& state_dir);

}  // namespace devhost
