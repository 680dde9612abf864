// The update task: once per process, on a worker thread, obtain the updater, check the release
// document, download and verify the package, install it over the running executable and hand off
// to the shell for the restart. Every failure ends the task without a trace; the application keeps
// running on its version.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "download.hpp"
#include "minisign.hpp"
#include "release.hpp"
#include "result.hpp"
#include "version.hpp"

namespace quorvex::updater {

// The release document is small; anything beyond this is not one.
inline constexpr std::size_t kMaxReleaseDocumentBytes = 1024 * 1024;

// The "updater" configuration block.
struct UpdaterConfig {
  std::string endpoint;  // the release document's address
  std::string pubkey;    // Base64 text of the minisign public key file
};

struct UpdaterSettings {
  UpdaterConfig config;
  std::string running_version;       // the application's own version
  std::filesystem::path executable;  // the installed executable that an update replaces
  std::string platform{current_platform()};
  RequestSettings request;  // headers, proxy and time-out of every request
};

// An update on offer: newer than the running version and published for this platform.
struct Update {
  Version version;
  std::string download_url;
  std::string signature;
  RequestSettings request;
};

class Updater {
 public:
  // Fails when the endpoint is not an http(s) address, the key or the running version does not
  // parse, or there is no platform key for this build.
  static Result<Updater> create(UpdaterSettings settings);

  // The update on offer, or nullopt when the document names the running version or an older one.
  // Fails when the host is unreachable, answers outside 200 to 299, the document is malformed, or
  // it has no package for this platform.
  Result<std::optional<Update>> check() const;

  // The package, downloaded with the update's request settings and verified against its signature
  // with the configured key. Fails on any download error or signature mismatch.
  Result<std::vector<std::uint8_t>> download(const Update& update,
                                             const DownloadCallbacks& callbacks = {}) const;

  // Replaces the installed executable with the verified package.
  Status install(const Update& update, const std::vector<std::uint8_t>& package) const;

 private:
  Updater(UpdaterSettings settings, Version running, PublicKey key)
      : settings_(std::move(settings)), running_(std::move(running)), key_(key) {}

  UpdaterSettings settings_;
  Version running_;
  PublicKey key_;
};

struct TaskOutcome {
  enum class Kind { kFailed, kNoUpdate, kRestarting };
  Kind kind;
  std::string detail;  // the failure, or the version installed
};

// Runs the whole task on the calling thread. `restart` is called after a successful install and
// must carry out the shell's orderly exit followed by starting the executable again. The outcome
// is for tests; the task itself reports nothing.
TaskOutcome run_update_task(const UpdaterSettings& settings, const std::function<void()>& restart);

}  // namespace quorvex::updater
