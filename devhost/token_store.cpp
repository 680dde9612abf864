#include "token_store.hpp"

#include <algorithm>

#include "json_file.hpp"
#include "secrets.hpp"

namespace devhost {
namespace {

constexpr std::size_t kRetiredKept = 8;

}  // namespace

TokenStore::TokenStore(std::filesystem::path file, const Clock& clock, std::size_t max_devices)
    : file_(std::move(file)), clock_(clock), max_devices_(std::max<std::size_t>(max_devices, 1)) {}

Status TokenStore::load() {
  devices_.clear();
  auto parsed = read_json_file(file_);
  if (!parsed) {
    if (parsed.error().code == "missing") return Ok{};
    return parsed.error();
  }
  const auto& root = parsed.value();
  if (!root.is_object() || !root.contains("devices") || !root["devices"].is_array()) {
    return Error{"invalid", "read " + file_.string() + ": no devices list"};
  }
  for (const auto& item : root["devices"]) {
    if (!item.is_object() || !item.value("id", nlohmann::json()).is_string()) continue;
    Device device;
    device.id = item["id"];
    device.created_ms = field_or(item, "created_ms", std::int64_t{0});
    device.last_used_ms = field_or(item, "last_used_ms", device.created_ms);
    for (const auto& token : field_or(item, "tokens", nlohmann::json::array())) {
      if (!token.is_object() || !token.value("sha256", nlohmann::json()).is_string()) continue;
      device.tokens.push_back({token["sha256"], field_or(token, "issued_ms", std::int64_t{0}),
                               field_or(token, "successor", std::string())});
    }
    for (const auto& hash : field_or(item, "retired", nlohmann::json::array())) {
      if (hash.is_string()) device.retired_hashes.push_back(hash);
    }
    devices_.push_back(std::move(device));
  }
  // A file written by hand (or by an older host) may hold more devices than the limit: keep
  // the ones used last.
  if (devices_.size() > max_devices_) {
    std::stable_sort(devices_.begin(), devices_.end(), [](const Device& a, const Device& b) {
      return a.last_used_ms > b.last_used_ms;
    });
    devices_.resize(max_devices_);
  }
  return Ok{};
}

Result<IssuedRefresh> TokenStore::add_device() {
  Device device;
  device.id = "d-" + random_hex(8);
  device.created_ms = device.last_used_ms = epoch_ms(clock_.now());
  std::string token = issue(device);
  const auto kept = devices_;
  std::vector<std::string> dropped;
  while (devices_.size() >= max_devices_) {
    auto oldest = std::min_element(
        devices_.begin(), devices_.end(),
        [](const Device& a, const Device& b) { return a.last_used_ms < b.last_used_ms; });
    dropped.push_back(oldest->id);
    devices_.erase(oldest);
  }
  devices_.push_back(std::move(device));
  if (auto saved = save(); !saved) {
    devices_ = kept;
    return saved.error();
  }
  return IssuedRefresh{devices_.back().id, std::move(token), std::move(dropped)};
}

RefreshResult TokenStore::refresh(std::string_view token) {
  const std::string hash = sha256_hex(token);
  Device* owner = nullptr;
  TokenRecord* record = nullptr;
  Device* replayed = nullptr;
  // Every stored hash is compared, so the time taken does not depend on which one matches.
  for (auto& device : devices_) {
    for (auto& candidate : device.tokens) {
      if (equal_constant_time(candidate.hash, hash) && record == nullptr) {
        owner = &device;
        record = &candidate;
      }
    }
    for (const auto& retired : device.retired_hashes) {
      if (equal_constant_time(retired, hash) && replayed == nullptr) replayed = &device;
    }
  }
  RefreshResult result;
  if (record == nullptr && replayed != nullptr) {
    result.outcome = RefreshResult::Outcome::replayed;
    result.device_id = replayed->id;
    std::erase_if(devices_, [&](const Device& d) { return d.id == result.device_id; });
    (void)save();
    return result;
  }
  if (record == nullptr) return result;

  // Presenting a successor proves the client stored it: its predecessor goes.
  std::vector<std::string> predecessors;
  for (const auto& other : owner->tokens) {
    if (other.successor_hash == hash) predecessors.push_back(other.hash);
  }
  // Presenting a token whose successor was never used: that successor never arrived.
  const std::string unused_successor = record->successor_hash;
  for (const auto& old : predecessors) retire(*owner, old);
  if (!unused_successor.empty()) retire(*owner, unused_successor);

  std::string fresh = issue(*owner);
  // retire() and issue() changed the vector, so look the presented record up again.
  auto current = std::find_if(owner->tokens.begin(), owner->tokens.end(),
                              [&](const TokenRecord& r) { return r.hash == hash; });
  current->successor_hash = owner->tokens.back().hash;
  owner->last_used_ms = epoch_ms(clock_.now());
  result.issued = IssuedRefresh{owner->id, std::move(fresh), {}};
  result.outcome =
      save() ? RefreshResult::Outcome::ok : RefreshResult::Outcome::store_failed;
  return result;
}

std::optional<std::string> TokenStore::identify(std::string_view token) const {
  if (token.empty()) return std::nullopt;
  const std::string hash = sha256_hex(token);
  for (const auto& device : devices_) {
    for (const auto& record : device.tokens) {
      if (record.hash == hash) return device.id;
    }
    for (const auto& retired : device.retired_hashes) {
      if (retired == hash) return device.id;
    }
  }
  return std::nullopt;
}

std::vector<std::string> TokenStore::revoke_all() {
  std::vector<std::string> ids;
  for (const auto& device : devices_) ids.push_back(device.id);
  if (devices_.empty()) return ids;
  devices_.clear();
  (void)save();
  return ids;
}

std::string TokenStore::issue(Device& device) {
  std::string token = random_token(32);
  device.tokens.push_back({sha256_hex(token), epoch_ms(clock_.now()), std::string()});
  return token;
}

void TokenStore::retire(Device& device, const std::string& hash) {
  std::erase_if(device.tokens, [&](const TokenRecord& r) { return r.hash == hash; });
  device.retired_hashes.push_back(hash);
  if (device.retired_hashes.size() > kRetiredKept) {
    device.retired_hashes.erase(device.retired_hashes.begin());
  }
}

Status TokenStore::save() {
  ++writes_;
  nlohmann::json devices = nlohmann::json::array();
  for (const auto& device : devices_) {
    nlohmann::json tokens = nlohmann::json::array();
    for (const auto& record : device.tokens) {
      nlohmann::json entry{{"sha256", record.hash}, {"issued_ms", record.issued_ms}};
      if (!record.successor_hash.empty()) entry["successor"] = record.successor_hash;
      tokens.push_back(std::move(entry));
    }
    devices.push_back({{"id", device.id},
                       {"created_ms", device.created_ms},
                       {"last_used_ms", device.last_used_ms},
                       {"tokens", std::move(tokens)},
                       {"retired", device.retired_hashes}});
  }
  return write_json_file(file_, {{"devices", std::move(devices)}}, 0600);
}

}  // namespace devhost
