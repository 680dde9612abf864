#include "release.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace quorvex::updater {
namespace {

constexpr const char* kGood = R"({
  "version": "0.24.10",
  "notes": "Faster reconnection.",
  "pub_date": "2025-03-01T12:30:00Z",
  "platforms": {
    "linux-x86_64": {"url": "https://releases.example/quorvex-0.24.10-linux-x86_64", "signature": "c2ln"},
    "linux-aarch64": {"url": "https://releases.example/quorvex-0.24.10-linux-aarch64", "signature": "c2ln"},
    "darwin-aarch64": {"url": "https://releases.example/quorvex-0.24.10.app.tar.gz", "signature": "c2ln"}
  }
})";

TEST(ReleaseDocumentTest, ReadsEveryMember) {
  auto release = parse_release_document(kGood);
  ASSERT_TRUE(release.ok()) << release.error().message;
  EXPECT_EQ(release->version.to_string(), "0.24.10");
  EXPECT_EQ(release->notes, "Faster reconnection.");
  EXPECT_EQ(release->pub_date, "2025-03-01T12:30:00Z");
  ASSERT_NE(release->package_for("linux-aarch64"), nullptr);
  EXPECT_EQ(release->package_for("linux-aarch64")->url,
            "https://releases.example/quorvex-0.24.10-linux-aarch64");
  EXPECT_EQ(release->package_for("linux-x86_64")->signature, "c2ln");
  EXPECT_EQ(release->package_for("windows-x86_64"), nullptr);
}

TEST(ReleaseDocumentTest, OptionalMembersMayBeAbsentOrNull) {
  auto release =
      parse_release_document(R"({"version":"1.0.0","notes":null,"platforms":{},"extra":[1,2]})");
  ASSERT_TRUE(release.ok()) << release.error().message;
  EXPECT_TRUE(release->notes.empty());
  EXPECT_TRUE(release->pub_date.empty());
  EXPECT_TRUE(release->platforms.empty());
}

struct Rejected {
  const char* document;
  const char* message_part;
};

TEST(ReleaseDocumentTest, RejectsMalformedDocuments) {
  const Rejected cases[] = {
      {"", "not a JSON document"},
      {"{", "not a JSON document"},
      {R"({"version":"1.0.0","platforms":{}} trailing)", "not a JSON document"},
      {"[]", "not an object"},
      {"null", "not an object"},
      {R"({"platforms":{}})", "\"version\" is not a string"},
      {R"({"version":1,"platforms":{}})", "\"version\" is not a string"},
      {R"({"version":"v1.0.0","platforms":{}})", "not a semantic version"},
      {R"({"version":"1.0","platforms":{}})", "not a semantic version"},
      {R"({"version":"1.0.0"})", "\"platforms\" is not an object"},
      {R"({"version":"1.0.0","platforms":[]})", "\"platforms\" is not an object"},
      {R"({"version":"1.0.0","notes":7,"platforms":{}})", "\"notes\" is not a string"},
      {R"({"version":"1.0.0","pub_date":"yesterday","platforms":{}})", "RFC 3339"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":"x"}})", "is not an object"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"signature":"s"}}})", "\"url\""},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://h/p"}}})",
       "\"signature\""},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://h/p","signature":""}}})",
       "\"signature\""},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"file:///etc/passwd","signature":"s"}}})",
       "http(s)"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https:///p","signature":"s"}}})",
       "http(s)"},
      {R"({"version":"1.0.0","platforms":{"linux-x86_64":{"url":"https://h/a b","signature":"s"}}})",
       "http(s)"},
  };
  for (const Rejected& c : cases) {
    auto release = parse_release_document(c.document);
    ASSERT_FALSE(release.ok()) << c.document;
    EXPECT_NE(release.error().message.find(c.message_part), std::string::npos)
        << c.document << " -> " << release.error().message;
  }
}

TEST(ReleaseDocumentTest, DatesFollowRfc3339) {
  const char* valid[] = {"2025-03-01T12:30:00Z", "2024-02-29T23:59:60Z",
                         "2025-03-01T12:30:00.123+02:00", "2025-03-01t12:30:00-05:30"};
  const char* invalid[] = {"2025-03-01",
                           "2025-03-01 12:30:00Z",
                           "2025-13-01T00:00:00Z",
                           "2023-02-29T00:00:00Z",
                           "2025-03-01T24:00:00Z",
                           "2025-03-01T12:30:00",
                           "2025-03-01T12:30:00.Z",
                           "2025-03-01T12:30:00+0200",
                           "2025-03-01T12:30:00Zjunk"};
  for (const char* text : valid) EXPECT_TRUE(is_rfc3339_date_time(text)) << text;
  for (const char* text : invalid) EXPECT_FALSE(is_rfc3339_date_time(text)) << text;
}

TEST(ReleaseDocumentTest, DeepNestingIsRejectedWithoutCrashing) {
  std::string deep = R"({"version":"1.0.0","platforms":{},"x":)" + std::string(100000, '[') +
                     std::string(100000, ']') + "}";
  EXPECT_TRUE(parse_release_document(deep).ok());
  EXPECT_FALSE(parse_release_document(std::string(100000, '[')).ok());
}

// The fuzzing corpus kept in the repository must stay parseable input (valid or not) that the
// parser handles without crashing; this replays it in every test run.
TEST(ReleaseDocumentTest, ReplaysTheFuzzingCorpus) {
  std::size_t replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(QUORVEX_UPDATER_CORPUS_DIR)) {
    std::ifstream in(entry.path(), std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    auto release = parse_release_document(text);
    if (!release.ok()) EXPECT_FALSE(release.error().message.empty());
    ++replayed;
  }
  EXPECT_GT(replayed, 0u);
}

TEST(ReleaseDocumentTest, KnowsThisBuildsPlatform) {
#if defined(__linux__) && defined(__x86_64__)
  EXPECT_EQ(current_platform(), "linux-x86_64");
#elif defined(__linux__) && defined(__aarch64__)
  EXPECT_EQ(current_platform(), "linux-aarch64");
#endif
}

TEST(ReleaseCommentTest, BindsThePackageToTheOfferedVersionAndPlatform) {
  struct Case {
    const char* comment;
    const char* version;
    const char* refusal;  // nullptr when the comment matches
  };
  const Case cases[] = {
      {"timestamp:1 file:q version:0.24.10 platform:linux-x86_64", "0.24.10", nullptr},
      {"platform:linux-x86_64   version:0.24.10", "0.24.10", nullptr},
      {"version:1.0.0-rc.1+b7 platform:linux-x86_64", "1.0.0-rc.1+b7", nullptr},
      // An older signed package offered as a newer release.
      {"timestamp:1 version:0.24.0 platform:linux-x86_64", "0.24.10", "signed as version \"0.24.0\""},
      {"version:0.24.10-rc.1 platform:linux-x86_64", "0.24.10", "signed as version"},
      {"version:0.24.10+old platform:linux-x86_64", "0.24.10+new", "signed as version"},
      {"version:v0.24.10 platform:linux-x86_64", "0.24.10", "signed as version"},
      {"version:0.24.10 platform:linux-aarch64", "0.24.10", "signed for \"linux-aarch64\""},
      {"version:0.24.10 platform:linux-x86_64-extra", "0.24.10", "signed for"},
      {"release test", "0.24.10", "names no version"},
      {"version:0.24.10", "0.24.10", "names no platform"},
      {"file:version:0.24.10 platform:linux-x86_64", "0.24.10", "names no version"},
      {"version:0.24.10 platform:linux-x86_64 version:0.24.10", "0.24.10", "names version twice"},
      {"version:0.24.10 platform:linux-x86_64 platform:darwin-aarch64", "0.24.10",
       "names platform twice"},
      {"", "0.24.10", "names no version"},
  };
  for (const Case& c : cases) {
    const Status checked =
        check_release_comment(c.comment, parse_version(c.version).value(), "linux-x86_64");
    if (c.refusal == nullptr) {
      EXPECT_TRUE(checked.ok()) << c.comment << ": " << checked.error().message;
    } else {
      ASSERT_FALSE(checked.ok()) << c.comment;
      EXPECT_NE(checked.error().message.find(c.refusal), std::string::npos)
          << c.comment << ": " << checked.error().message;
    }
  }
}

}  // namespace
}  // namespace quorvex::updater
