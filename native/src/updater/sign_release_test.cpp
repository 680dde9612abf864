// The release script and the updater must agree: what scripts/sign-release writes is a document the
// parser accepts, whose signatures verify with the key the builds are given.
#include <gtest/gtest.h>

#include "minisign.hpp"
#include "release.hpp"
#include "testing/signing_key.hpp"

namespace quorvex::updater {
namespace {

using testing::read_file;
using testing::SigningKey;
using testing::TempDir;
using testing::write_file;

TEST(SignReleaseTest, WritesADocumentTheUpdaterAccepts) {
  TempDir dir;
  SigningKey key(dir.path());
  write_file(dir.path() / "linux-build", "linux executable");
  write_file(dir.path() / "arm-build", "arm executable");
  auto out = dir.path() / "out";
  ASSERT_EQ(testing::run_program({"/bin/bash", QUORVEX_SIGN_RELEASE_SCRIPT, "--key",
                                  (dir.path() / "minisign.key").string(), "--version",
                                  "0.24.10-rc.1", "--base-url", "https://releases.example/0.24.10/",
                                  "--out", out.string(), "--pubkey",
                                  (dir.path() / "minisign.pub").string(), "--notes", "Notes \"q\"",
                                  "linux-x86_64=" + (dir.path() / "linux-build").string(),
                                  "linux-aarch64=" + (dir.path() / "arm-build").string()}),
            0);

  auto release = parse_release_document(read_file(out / "latest.json"));
  ASSERT_TRUE(release.ok()) << release.error().message;
  EXPECT_EQ(release->version.to_string(), "0.24.10-rc.1");
  EXPECT_EQ(release->notes, "Notes \"q\"");
  EXPECT_FALSE(release->pub_date.empty());
  auto public_key = parse_public_key(key.public_key());
  ASSERT_TRUE(public_key.ok());
  for (const char* platform : {"linux-x86_64", "linux-aarch64"}) {
    const PlatformPackage* package = release->package_for(platform);
    ASSERT_NE(package, nullptr) << platform;
    std::string name = "quorvex-terminal-0.24.10-rc.1-" + std::string(platform);
    EXPECT_EQ(package->url, "https://releases.example/0.24.10/" + name);
    std::string bytes = read_file(out / name);
    auto signature = parse_signature(package->signature);
    ASSERT_TRUE(signature.ok()) << signature.error().message;
    EXPECT_TRUE(signature->prehashed);
    // The comment binds the package to this release and platform, as the updater requires.
    EXPECT_TRUE(check_release_comment(signature->trusted_comment, release->version, platform).ok())
        << signature->trusted_comment;
    EXPECT_FALSE(check_release_comment(signature->trusted_comment, release->version,
                                       platform == std::string("linux-x86_64") ? "linux-aarch64"
                                                                               : "linux-x86_64")
                     .ok());
    EXPECT_TRUE(verify({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()},
                       *signature, *public_key)
                    .ok());
  }
}

TEST(SignReleaseTest, RefusesABadVersionOrPlatform) {
  TempDir dir;
  SigningKey key(dir.path());
  write_file(dir.path() / "build", "executable");
  auto run = [&](const std::string& version, const std::string& platform) {
    return testing::run_program(
        {"/bin/bash", QUORVEX_SIGN_RELEASE_SCRIPT, "--key", (dir.path() / "minisign.key").string(),
         "--version", version, "--base-url", "https://releases.example", "--out",
         (dir.path() / "out").string(), platform + "=" + (dir.path() / "build").string()});
  };
  EXPECT_NE(run("v0.24.10", "linux-x86_64"), 0);
  EXPECT_NE(run("0.24", "linux-x86_64"), 0);
  EXPECT_NE(run("0.24.10", "windows-x86_64"), 0);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "out" / "latest.json"));
}

}  // namespace
}  // namespace quorvex::updater
