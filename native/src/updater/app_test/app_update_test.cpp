// The installed application updates itself. A copy of the real executable in a temporary folder
// starts against a release host on loopback (reached as its update host through a proxy) and
// either replaces itself with the newer signed build and comes back on it, or, on every kind of
// failure, keeps running on its own version.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <thread>

#include "updater/testing/release_host.hpp"
#include "updater/testing/signing_key.hpp"

namespace quorvex::updater {
namespace {

using namespace std::chrono_literals;
using testing::base64;
using testing::read_file;
using testing::ReleaseHost;
using testing::Reply;
using testing::SigningKey;
using testing::TempDir;

constexpr const char* kPackageUrl = "http://updates.quorvex.test/packages/app";

bool wait_until(const std::function<bool()>& condition, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(100ms);
  }
  return condition();
}

class AppUpdateTest : public ::testing::Test {
 protected:
  AppUpdateTest()
      : key_(QUORVEX_APP_TEST_PUBLIC_KEY, QUORVEX_APP_TEST_SECRET_KEY),
        other_key_(dir_.path() / "other-key") {
    for (const char* sub : {"install", "home", "runtime", "other-key"}) {
      std::filesystem::create_directories(dir_.path() / sub);
    }
    std::filesystem::permissions(dir_.path() / "runtime", std::filesystem::perms::owner_all);
    installed_ = dir_.path() / "install" / "quorvex-terminal";
    std::filesystem::copy_file(QUORVEX_APP_TEST_OLD, installed_);
    new_build_ = dir_.path() / "quorvex-terminal-0.24.10";
    std::filesystem::copy_file(QUORVEX_APP_TEST_NEW, new_build_);
    old_bytes_ = read_file(installed_);
  }

  ~AppUpdateTest() override { stop(); }

  // The trusted comment scripts/sign-release writes for `version` of the platform under test.
  static std::string release_comment(const std::string& version) {
#if defined(__aarch64__)
    const std::string platform = "linux-aarch64";
#else
    const std::string platform = "linux-x86_64";
#endif
    return "timestamp:1740832200 file:quorvex-terminal-" + version + "-" + platform +
           " version:" + version + " platform:" + platform;
  }

  void publish(const std::string& signature_file) {
    nlohmann::json document = {
        {"version", "0.24.10"},
        {"notes", "update test"},
        {"platforms",
         {{"linux-x86_64", {{"url", kPackageUrl}, {"signature", base64(signature_file)}}},
          {"linux-aarch64", {{"url", kPackageUrl}, {"signature", base64(signature_file)}}}}}};
    host_.serve("/releases/latest.json", Reply{200, "OK", document.dump()});
    host_.serve("/packages/app", Reply{200, "OK", read_file(new_build_)});
  }

  // Starts the installed copy with a private home and the release host as its HTTP proxy.
  void launch(const std::string& proxy) {
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      std::string home = (dir_.path() / "home").string();
      ::setenv("HOME", home.c_str(), 1);
      ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
      ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
      ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
      ::setenv("XDG_RUNTIME_DIR", (dir_.path() / "runtime").c_str(), 1);
      ::setenv("NO_AT_BRIDGE", "1", 1);
      ::setenv("http_proxy", proxy.c_str(), 1);
      for (const char* name : {"HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                               "no_proxy", "NO_PROXY"}) {
        ::unsetenv(name);
      }
      std::string log = (dir_.path() / "app.log").string();
      std::freopen(log.c_str(), "a", stdout);
      std::freopen(log.c_str(), "a", stderr);
      std::string path = installed_.string();
      char* argv[] = {path.data(), nullptr};
      ::execv(argv[0], argv);
      ::_exit(127);
    }
  }

  bool alive() {
    if (pid_ <= 0) return false;
    int status = 0;
    pid_t done = ::waitpid(pid_, &status, WNOHANG);
    if (done == pid_) pid_ = -1;
    return done == 0;
  }

  void stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    if (!wait_until([&] { return !alive(); }, 10s)) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

  int requests_for(const std::string& path) const {
    int count = 0;
    for (const auto& request : host_.requests()) {
      if (request.target.ends_with(path)) ++count;
    }
    return count;
  }

  // The file the process runs now: "<path>" while it exists, "<path> (deleted)" once replaced.
  std::string running_image() const {
    std::error_code error;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid_) + "/exe", error).string();
  }

  std::string log() const { return read_file(dir_.path() / "app.log"); }

  TempDir dir_;
  SigningKey key_;
  SigningKey other_key_;
  ReleaseHost host_;
  std::filesystem::path installed_;
  std::filesystem::path new_build_;
  std::string old_bytes_;
  pid_t pid_ = -1;
};

TEST_F(AppUpdateTest, ReplacesItselfAndComesBackOnTheNewVersion) {
  publish(key_.sign_file(new_build_, false, release_comment("0.24.10")));
  launch(host_.url(""));
  // The restarted process checks again: the second request for the document is from 0.24.10.
  ASSERT_TRUE(wait_until([&] { return requests_for("/releases/latest.json") >= 2; }, 120s))
      << log();
  EXPECT_TRUE(read_file(installed_) == read_file(new_build_));
  // Same process, now running the new file, not the deleted old one.
  EXPECT_EQ(running_image(), installed_.string());
  EXPECT_TRUE(read_file("/proc/" + std::to_string(pid_) + "/exe") == read_file(new_build_));
  // The new version finds nothing newer than itself: no second download, and it keeps running.
  std::this_thread::sleep_for(2s);
  EXPECT_TRUE(alive()) << log();
  EXPECT_EQ(requests_for("/packages/app"), 1);
  EXPECT_EQ(requests_for("/releases/latest.json"), 2);
}

TEST_F(AppUpdateTest, EveryFailureKeepsItRunningOnItsVersion) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* last_request;  // the request after which the task ends
  };
  std::string good = key_.sign_file(new_build_, false, release_comment("0.24.10"));
  std::string tampered = good;
  tampered.replace(tampered.find("0.24.10"), 7, "0.24.99");
  const Case cases[] = {
      {"signed with another key", [&] { publish(other_key_.sign_file(new_build_)); },
       "/packages/app"},
      {"tampered trusted comment", [&] { publish(tampered); }, "/packages/app"},
      // A genuine build signed as an older release, offered by the document as 0.24.10.
      {"older signed release offered as newer",
       [&] { publish(key_.sign_file(new_build_, false, release_comment("0.24.5"))); },
       "/packages/app"},
      {"document 404",
       [&] {
         host_.serve("/releases/latest.json", Reply{404, "Not Found", ""});
       },
       "/releases/latest.json"},
      {"document 500",
       [&] {
         host_.serve("/releases/latest.json", Reply{500, "Internal Server Error", ""});
       },
       "/releases/latest.json"},
      {"package 404",
       [&] {
         publish(good);
         host_.serve("/packages/app", Reply{404, "Not Found", ""});
       },
       "/packages/app"},
      {"same version",
       [&] {
         nlohmann::json document = {{"version", "0.24.0"}, {"platforms", nlohmann::json::object()}};
         host_.serve("/releases/latest.json", Reply{200, "OK", document.dump()});
       },
       "/releases/latest.json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int documents_before = requests_for("/releases/latest.json");
    const int packages_before = requests_for("/packages/app");
    const bool ends_at_package = std::string(c.last_request) == "/packages/app";
    c.arrange();
    launch(host_.url(""));
    ASSERT_TRUE(wait_until(
        [&] {
          return requests_for("/releases/latest.json") > documents_before &&
                 (!ends_at_package || requests_for("/packages/app") > packages_before);
        },
        120s))
        << log();
    std::this_thread::sleep_for(2s);  // room for a wrongful install and restart to show
    EXPECT_TRUE(alive()) << log();
    EXPECT_EQ(running_image(), installed_.string());
    EXPECT_TRUE(read_file(installed_) == old_bytes_) << "the installed executable was changed";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(installed_.parent_path()), {}), 1);
    EXPECT_EQ(requests_for("/releases/latest.json"), documents_before + 1)
        << "the application restarted";
    if (!ends_at_package) EXPECT_EQ(requests_for("/packages/app"), packages_before);
    stop();
  }
}

TEST_F(AppUpdateTest, AnUnreachableHostKeepsItRunning) {
  launch(testing::unreachable_url(""));
  std::this_thread::sleep_for(4s);
  EXPECT_TRUE(alive()) << log();
  EXPECT_EQ(running_image(), installed_.string());
  EXPECT_TRUE(read_file(installed_) == old_bytes_);
  EXPECT_TRUE(host_.requests().empty());
}

}  // namespace
}  // namespace quorvex::updater
