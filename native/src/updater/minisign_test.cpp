#include "minisign.hpp"

#include <gtest/gtest.h>

#include "testing/signing_key.hpp"

namespace quorvex::updater {
namespace {

using testing::base64;
using testing::read_file;
using testing::SigningKey;
using testing::TempDir;
using testing::write_file;

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string replace(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class MinisignTest : public ::testing::Test {
 protected:
  MinisignTest() : key_(dir_.path() / "key"), other_(dir_.path() / "other") {
    package_ =
        "\x7f"
        "ELF pretend executable\n" +
        std::string(5000, '\x01');
    package_path_ = dir_.path() / "package";
    write_file(package_path_, package_);
  }

  PublicKey public_key() const {
    auto key = parse_public_key(key_.public_key());
    EXPECT_TRUE(key.ok());
    return *key;
  }

  Status check(const std::string& data, const std::string& signature_file) const {
    auto signature = parse_signature(base64(signature_file));
    if (!signature) return signature.error();
    return verify(bytes_of(data), *signature, public_key());
  }

  TempDir dir_;
  SigningKey key_;
  SigningKey other_;
  std::string package_;
  std::filesystem::path package_path_;
};

TEST_F(MinisignTest, ConfiguredKeyIsOneLineOf152Characters) {
  EXPECT_EQ(key_.public_key().size(), 152u);
  EXPECT_EQ(key_.public_key().find('\n'), std::string::npos);
}

TEST_F(MinisignTest, AcceptsPrehashedAndLegacySignatures) {
  std::string prehashed = key_.sign_file(package_path_);
  auto parsed = parse_signature(base64(prehashed));
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  EXPECT_TRUE(parsed->prehashed);
  EXPECT_EQ(parsed->trusted_comment, "release test");
  EXPECT_TRUE(check(package_, prehashed).ok());

  std::string legacy = key_.sign_file(package_path_, /*legacy=*/true);
  parsed = parse_signature(base64(legacy));
  ASSERT_TRUE(parsed.ok()) << parsed.error().message;
  EXPECT_FALSE(parsed->prehashed);
  EXPECT_TRUE(check(package_, legacy).ok());
}

TEST_F(MinisignTest, RejectsChangedData) {
  for (bool legacy : {false, true}) {
    std::string signature = key_.sign_file(package_path_, legacy);
    std::string changed = package_;
    changed[100] ^= 0x20;
    Status status = check(changed, signature);
    ASSERT_FALSE(status.ok());
    EXPECT_NE(status.error().message.find("does not match the data"), std::string::npos);
    EXPECT_FALSE(check(package_ + "x", signature).ok());
    EXPECT_FALSE(check("", signature).ok());
  }
}

TEST_F(MinisignTest, RejectsAnotherKey) {
  std::string signature = other_.sign_file(package_path_);
  Status status = check(package_, signature);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().message.find("another key"), std::string::npos);

  // The same signature relabelled with our key id still fails on the signature itself.
  auto forged = parse_signature(base64(signature));
  ASSERT_TRUE(forged.ok());
  forged->key_id = public_key().key_id;
  status = verify(bytes_of(package_), *forged, public_key());
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().message.find("does not match the data"), std::string::npos);
}

TEST_F(MinisignTest, RejectsATamperedTrustedComment) {
  std::string signature = key_.sign_file(package_path_, false, "timestamp:1 file:quorvex 0.24.1");
  std::string tampered = replace(signature, "0.24.1", "0.99.0");
  Status status = check(package_, tampered);
  ASSERT_FALSE(status.ok());
  EXPECT_NE(status.error().message.find("trusted comment"), std::string::npos);

  // Swapping in the global signature of another signature by the same key fails too.
  std::string other_comment = key_.sign_file(package_path_, false, "timestamp:2 file:other");
  std::string last_line_of_other =
      other_comment.substr(other_comment.rfind('\n', other_comment.size() - 2) + 1);
  std::string spliced =
      signature.substr(0, signature.rfind('\n', signature.size() - 2) + 1) + last_line_of_other;
  EXPECT_FALSE(check(package_, spliced).ok());
}

TEST_F(MinisignTest, AcceptsCarriageReturnLineEnds) {
  std::string signature = key_.sign_file(package_path_);
  std::string crlf;
  for (char c : signature) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  EXPECT_TRUE(check(package_, crlf).ok());
}

TEST_F(MinisignTest, RejectsMalformedKeysAndSignatures) {
  std::string pub = read_file(dir_.path() / "key" / "minisign.pub");
  std::string key_line = pub.substr(pub.find('\n') + 1);
  key_line = key_line.substr(0, key_line.find('\n'));
  const std::string bad_keys[] = {
      "",
      "not base64!",
      base64("just one line"),
      base64("untrusted comment: x\n" + key_line.substr(0, 20) + "\n"),
      base64("untrusted comment: x\n" + base64(std::string(42, 'A')) + "\n"),  // not "Ed"
      base64("comment without the prefix\n" + key_line + "\n"),
      key_.public_key().substr(0, 100),
  };
  for (const std::string& bad : bad_keys) EXPECT_FALSE(parse_public_key(bad).ok()) << bad;
  EXPECT_TRUE(parse_public_key(" " + key_.public_key() + "\n").ok());

  std::string signature = key_.sign_file(package_path_);
  const std::string bad_signatures[] = {
      "",
      "%%%",
      base64("untrusted comment: x\n"),
      replace(signature, "trusted comment: ", "trusted: "),
      replace(signature, "\nRU", "\nXX"),  // algorithm "ED" becomes unreadable base64 or unknown
      signature.substr(0, signature.rfind('\n', signature.size() - 2) + 1) + "AAAA\n",
      signature + "extra line\n",
  };
  for (const std::string& bad : bad_signatures) {
    EXPECT_FALSE(parse_signature(base64(bad)).ok()) << bad;
  }
  EXPECT_FALSE(parse_signature(signature).ok()) << "the file text itself is not Base64";
}

}  // namespace
}  // namespace quorvex::updater
