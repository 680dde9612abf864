#include "update_task.hpp"

#include "install.hpp"

namespace quorvex::updater {
namespace {

bool is_http_address(const std::string& url) {
  return url.starts_with("https://") || url.starts_with("http://");
}

}  // namespace

Result<Updater> Updater::create(UpdaterSettings settings) {
  if (!is_http_address(settings.config.endpoint)) {
    return fail("create updater: the endpoint is not an http(s) address");
  }
  auto key = parse_public_key(settings.config.pubkey);
  if (!key) return key.error();
  auto running = parse_version(settings.running_version);
  if (!running) return running.error();
  if (settings.platform.empty()) return fail("create updater: no release platform for this build");
  if (settings.executable.empty()) return fail("create updater: the executable is unknown");
  Version version = std::move(running).value();
  return Updater(std::move(settings), std::move(version), *key);
}

Result<std::optional<Update>> Updater::check() const {
  GetOptions options;
  options.default_accept = "application/json";
  options.max_bytes = kMaxReleaseDocumentBytes;
  options.status_error_prefix = "check for update: the release host answered ";
  auto body = http_get(settings_.config.endpoint, settings_.request, options);
  if (!body) return body.error();
  auto release = parse_release_document(
      std::string_view(reinterpret_cast<const char*>(body->data()), body->size()));
  if (!release) return release.error();
  if (!(release->version > running_)) return std::optional<Update>();
  const PlatformPackage* package = release->package_for(settings_.platform);
  if (package == nullptr) {
    return fail("check for update: release " + release->version.to_string() +
                " has no package for " + settings_.platform);
  }
  return std::optional<Update>(
      Update{release->version, package->url, package->signature, settings_.request});
}

Result<std::vector<std::uint8_t>> Updater::download(const Update& update,
                                                    const DownloadCallbacks& callbacks) const {
  GetOptions options;
  options.default_accept = "application/octet-stream";
  options.max_bytes = kMaxPackageBytes;
  auto package = http_get(update.download_url, update.request, options, callbacks);
  if (!package) return package.error();
  auto signature = parse_signature(update.signature);
  if (!signature) return signature.error();
  if (Status verified = verify(*package, *signature, key_); !verified) return verified.error();
  // The comment is authentic now; it must name the release this package is offered as.
  if (Status bound = check_release_comment(signature->trusted_comment, update.version,
                                           settings_.platform);
      !bound) {
    return bound.error();
  }
  return package;
}

Status Updater::install(const Update& /*update*/, const std::vector<std::uint8_t>& package) const {
  return install_executable(settings_.executable, package);
}

TaskOutcome run_update_task(const UpdaterSettings& settings, const std::function<void()>& restart) {
  using Kind = TaskOutcome::Kind;
  auto updater = Updater::create(settings);
  if (!updater) return {Kind::kFailed, updater.error().message};
  auto update = updater->check();
  if (!update) return {Kind::kFailed, update.error().message};
  if (!update->has_value()) return {Kind::kNoUpdate, {}};
  // Progress is not shown anywhere; the callbacks only satisfy the download's interface.
  DownloadCallbacks quiet{[](std::size_t, std::optional<std::uint64_t>) {}, [] {}};
  auto package = updater->download(**update, quiet);
  if (!package) return {Kind::kFailed, package.error().message};
  if (Status installed = updater->install(**update, *package); !installed) {
    return {Kind::kFailed, installed.error().message};
  }
  if (restart) restart();
  return {Kind::kRestarting, (*update)->version.to_string()};
}

}  // namespace quorvex::updater
