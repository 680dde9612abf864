#include "update_task.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "testing/release_host.hpp"
#include "testing/signing_key.hpp"

namespace quorvex::updater {
namespace {

using testing::base64;
using testing::read_file;
using testing::ReleaseHost;
using testing::Reply;
using testing::SigningKey;
using testing::TempDir;
using testing::write_file;
using Kind = TaskOutcome::Kind;

std::string release_document(const std::string& version, const std::string& url,
                             const std::string& signature_file,
                             const std::string& platform = std::string(current_platform())) {
  nlohmann::json doc = {
      {"version", version},
      {"notes", "test release"},
      {"pub_date", "2025-03-01T12:30:00Z"},
      {"platforms", {{platform, {{"url", url}, {"signature", base64(signature_file)}}}}}};
  return doc.dump();
}

class UpdateTaskTest : public ::testing::Test {
 protected:
  UpdateTaskTest() : key_(dir_.path() / "key"), other_key_(dir_.path() / "other") {
    std::filesystem::create_directory(dir_.path() / "install");
    installed_ = dir_.path() / "install" / "quorvex-terminal";
    write_file(installed_, "old build 0.24.0");
    new_build_ = dir_.path() / "new-build";
    write_file(new_build_, "new build 0.24.10 " + std::string(70000, 'n'));
  }

  UpdaterSettings settings() const {
    return UpdaterSettings{
        {host_.url("/releases/latest.json"), key_.public_key()}, "0.24.0", installed_};
  }

  void publish(const std::string& version, const std::string& signature_file) {
    host_.serve(
        "/releases/latest.json",
        Reply{200, "OK", release_document(version, host_.url("/packages/app"), signature_file)});
    host_.serve("/packages/app", Reply{200, "OK", read_file(new_build_)});
  }

  TaskOutcome run() {
    return run_update_task(settings(), [this] { ++restarts_; });
  }

  // The trusted comment scripts/sign-release writes for a release.
  static std::string release_comment(const std::string& version,
                                     const std::string& platform = std::string(current_platform())) {
    return "timestamp:1740832200 file:quorvex-terminal-" + version + "-" + platform +
           " version:" + version + " platform:" + platform;
  }

  // The new build signed as release `version` of this platform.
  std::string signed_release(const std::string& version, bool legacy = false) const {
    return key_.sign_file(new_build_, legacy, release_comment(version));
  }

  bool package_requested() const {
    for (const auto& request : host_.requests()) {
      if (request.target == "/packages/app") return true;
    }
    return false;
  }

  void expect_old_build_kept(const TaskOutcome& outcome) {
    EXPECT_EQ(restarts_, 0);
    EXPECT_EQ(read_file(installed_), "old build 0.24.0");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(installed_.parent_path()), {}), 1);
  }

  TempDir dir_;
  SigningKey key_;
  SigningKey other_key_;
  ReleaseHost host_;
  std::filesystem::path installed_;
  std::filesystem::path new_build_;
  int restarts_ = 0;
};

TEST_F(UpdateTaskTest, InstallsANewerSignedReleaseAndRestarts) {
  for (bool legacy : {false, true}) {
    write_file(installed_, "old build 0.24.0");
    restarts_ = 0;
    publish("0.24.10", signed_release("0.24.10", legacy));
    TaskOutcome outcome = run();
    ASSERT_EQ(outcome.kind, Kind::kRestarting) << outcome.detail;
    EXPECT_EQ(outcome.detail, "0.24.10");
    EXPECT_EQ(restarts_, 1);
    EXPECT_EQ(read_file(installed_), read_file(new_build_));
  }
  auto requests = host_.requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/releases/latest.json");
  EXPECT_EQ(requests[0].headers["accept"], "application/json");
  EXPECT_EQ(requests[1].headers["accept"], "application/octet-stream");
}

TEST_F(UpdateTaskTest, SameOrOlderVersionDownloadsNothing) {
  for (const char* version : {"0.24.0", "0.23.9", "0.24.0-rc.1", "0.9.99", "0.24.0+rebuild.2"}) {
    publish(version, signed_release(version));
    TaskOutcome outcome = run();
    EXPECT_EQ(outcome.kind, Kind::kNoUpdate) << version << ": " << outcome.detail;
    EXPECT_FALSE(package_requested()) << version;
    expect_old_build_kept(outcome);
  }
}

TEST_F(UpdateTaskTest, AnotherKeysPackageIsDownloadedButNeverInstalled) {
  publish("0.24.10", other_key_.sign_file(new_build_));
  TaskOutcome outcome = run();
  EXPECT_EQ(outcome.kind, Kind::kFailed);
  EXPECT_NE(outcome.detail.find("another key"), std::string::npos) << outcome.detail;
  EXPECT_TRUE(package_requested());
  expect_old_build_kept(outcome);
}

TEST_F(UpdateTaskTest, TamperedTrustedCommentOrPackageIsRejected) {
  std::string signature = signed_release("0.24.10");
  std::string tampered = signature;
  tampered.replace(tampered.find("0.24.10"), 7, "0.24.11");
  publish("0.24.10", tampered);
  TaskOutcome outcome = run();
  EXPECT_EQ(outcome.kind, Kind::kFailed);
  EXPECT_NE(outcome.detail.find("trusted comment"), std::string::npos) << outcome.detail;
  expect_old_build_kept(outcome);

  publish("0.24.10", signature);
  host_.serve("/packages/app", Reply{200, "OK", read_file(new_build_) + "injected"});
  outcome = run();
  EXPECT_EQ(outcome.kind, Kind::kFailed);
  EXPECT_NE(outcome.detail.find("does not match the data"), std::string::npos) << outcome.detail;
  expect_old_build_kept(outcome);
}

TEST_F(UpdateTaskTest, ASignedPackageOfferedAsAnotherReleaseIsRefused) {
  struct Case {
    const char* offered_as;  // the document's version
    std::string comment;     // what the package was signed as
    const char* refusal;
  };
  const std::string platform(current_platform());
  const Case cases[] = {
      // Rollback: a genuine, older signed build offered as a newer release.
      {"0.25.0", release_comment("0.24.5"), "signed as version \"0.24.5\""},
      {"0.24.10", release_comment("0.24.10-rc.1"), "signed as version \"0.24.10-rc.1\""},
      // Another platform's package of the same release.
      {"0.24.10", release_comment("0.24.10", platform == "darwin-aarch64" ? "linux-x86_64" : "darwin-aarch64"),
       "signed for"},
      // A signature whose comment does not name the release at all.
      {"0.24.10", "release test", "names no version"},
  };
  for (const Case& c : cases) {
    publish(c.offered_as, key_.sign_file(new_build_, false, c.comment));
    TaskOutcome outcome = run();
    EXPECT_EQ(outcome.kind, Kind::kFailed) << c.comment;
    EXPECT_NE(outcome.detail.find(c.refusal), std::string::npos) << c.comment << ": " << outcome.detail;
    EXPECT_TRUE(package_requested());
    expect_old_build_kept(outcome);
  }
}

TEST_F(UpdateTaskTest, HostErrorsEndTheTask) {
  struct Case {
    const char* path;
    int status;
    const char* reason;
    const char* detail_part;
  };
  const Case cases[] = {
      {"/releases/latest.json", 404, "Not Found", "answered 404 Not Found"},
      {"/releases/latest.json", 500, "Internal Server Error", "answered 500 Internal Server Error"},
      {"/packages/app", 404, "Not Found", "Download request failed with status: 404 Not Found"},
      {"/packages/app", 500, "Internal Server Error",
       "Download request failed with status: 500 Internal Server Error"},
  };
  for (const Case& c : cases) {
    publish("0.24.10", signed_release("0.24.10"));
    host_.serve(c.path, Reply{c.status, c.reason, "error page"});
    TaskOutcome outcome = run();
    EXPECT_EQ(outcome.kind, Kind::kFailed) << c.path;
    EXPECT_NE(outcome.detail.find(c.detail_part), std::string::npos) << outcome.detail;
    expect_old_build_kept(outcome);
  }
}

TEST_F(UpdateTaskTest, UnreadableDocumentsEndTheTask) {
  std::string signature = signed_release("0.24.10");
  const std::string documents[] = {
      "<html>maintenance</html>",
      R"({"version":"0.24.10"})",
      release_document("0.24.10", host_.url("/packages/app"), signature, "plan9-mips"),
      release_document("0.24.10", "ftp://127.0.0.1/app", signature),
  };
  for (const std::string& document : documents) {
    host_.serve("/releases/latest.json", Reply{200, "OK", document});
    TaskOutcome outcome = run();
    EXPECT_EQ(outcome.kind, Kind::kFailed) << document;
    expect_old_build_kept(outcome);
  }
  Reply huge{200, "OK", "{"};
  huge.filler_bytes = kMaxReleaseDocumentBytes;
  host_.serve("/releases/latest.json", huge);
  TaskOutcome outcome = run();
  EXPECT_EQ(outcome.kind, Kind::kFailed);
  EXPECT_NE(outcome.detail.find("larger than"), std::string::npos) << outcome.detail;
}

TEST_F(UpdateTaskTest, UnreachableHostEndsTheTask) {
  UpdaterSettings unreachable = settings();
  unreachable.config.endpoint = testing::unreachable_url("/releases/latest.json");
  TaskOutcome outcome = run_update_task(unreachable, [this] { ++restarts_; });
  EXPECT_EQ(outcome.kind, Kind::kFailed);
  expect_old_build_kept(outcome);
}

TEST_F(UpdateTaskTest, AnUnusableConfigurationEndsTheTaskBeforeAnyRequest) {
  const std::pair<std::string, std::string> configs[] = {
      {"", key_.public_key()},
      {"file:///releases/latest.json", key_.public_key()},
      {host_.url("/releases/latest.json"), ""},
      {host_.url("/releases/latest.json"), "RWQ-not-a-key"},
  };
  for (const auto& [endpoint, pubkey] : configs) {
    UpdaterSettings broken = settings();
    broken.config = {endpoint, pubkey};
    EXPECT_EQ(run_update_task(broken, [this] { ++restarts_; }).kind, Kind::kFailed) << endpoint;
  }
  UpdaterSettings bad_version = settings();
  bad_version.running_version = "0.24";
  EXPECT_EQ(run_update_task(bad_version, nullptr).kind, Kind::kFailed);
  EXPECT_TRUE(host_.requests().empty());
}

// The whole cycle with real executables: an installed copy of the old build, started against the
// release host, replaces itself with the new signed build and comes back on the new version.
class UpdateCycleTest : public UpdateTaskTest {
 protected:
  UpdateCycleTest() {
    std::filesystem::copy_file(QUORVEX_PROBE_OLD, installed_,
                               std::filesystem::copy_options::overwrite_existing);
    std::filesystem::copy_file(QUORVEX_PROBE_NEW, new_build_,
                               std::filesystem::copy_options::overwrite_existing);
    report_ = dir_.path() / "report";
  }

  // Runs the installed executable to its end (through any restart) and returns its report.
  std::string run_installed() {
    int status =
        testing::run_program({installed_.string(), "--endpoint", host_.url("/releases/latest.json"),
                              "--pubkey", key_.public_key(), "--report", report_.string()});
    EXPECT_EQ(status, 0);
    return read_file(report_);
  }

  std::filesystem::path report_;
};

TEST_F(UpdateCycleTest, ReplacesItselfAndComesBackOnTheNewVersion) {
  publish("0.24.10", signed_release("0.24.10"));
  EXPECT_EQ(run_installed(),
            "0.24.0 started\n"
            "0.24.0 installed 0.24.10\n"
            "0.24.10 started\n"
            "0.24.10 no update\n");
  EXPECT_EQ(read_file(installed_), read_file(new_build_));
  EXPECT_NE(std::filesystem::status(installed_).permissions() & std::filesystem::perms::owner_exec,
            std::filesystem::perms::none);
}

TEST_F(UpdateCycleTest, ARejectedUpdateKeepsTheOldVersionRunning) {
  publish("0.24.10", other_key_.sign_file(new_build_));
  std::string report = run_installed();
  EXPECT_TRUE(report.starts_with("0.24.0 started\n0.24.0 failed: verify signature")) << report;
  EXPECT_EQ(report.find("0.24.10"), std::string::npos) << report;
  EXPECT_EQ(read_file(installed_), read_file(QUORVEX_PROBE_OLD));
}

}  // namespace
}  // namespace quorvex::updater
