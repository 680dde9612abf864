#include "static_files.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace devhost::testing {
namespace {

TEST(StaticFiles, ServesTheTreeAndNothingOutsideIt) {
  TempDir dir;
  write_file(dir / "served" / "index.html", "landing");
  write_file(dir / "served" / "app" / "index.html", "client");
  write_file(dir / "served" / "assets" / "app-1.js", "js");
  write_file(dir / "secret.txt", "secret");
  std::filesystem::create_symlink(dir / "secret.txt", dir / "served" / "link.txt");
  StaticFiles files(dir / "served");
  const auto served = std::filesystem::canonical(dir / "served");

  struct Case {
    std::string request;
    std::string expected;  // relative to the tree; "" for none
  };
  const std::vector<Case> cases = {
      {"/", "index.html"},
      {"/app", "app/index.html"},
      {"/app/", "app/index.html"},
      {"/assets/app-1.js", "assets/app-1.js"},
      {"/assets/%61pp-1.js", "assets/app-1.js"},
      {"/nowhere", "index.html"},
      {"/../secret.txt", "index.html"},
      {"/app/%2e%2e/%2e%2e/secret.txt", "index.html"},
      {"/link.txt", "index.html"},
      {"/bad%zz", "index.html"},
      {"/nul%00.html", "index.html"},
  };
  for (const auto& c : cases) {
    auto file = files.resolve(c.request);
    ASSERT_TRUE(file.has_value()) << c.request;
    EXPECT_EQ(*file, served / c.expected) << c.request;
  }
  EXPECT_EQ(content_type_for("a/b.js"), "text/javascript; charset=utf-8");
  EXPECT_FALSE(StaticFiles(dir / "missing").available());
}

}  // namespace
}  // namespace devhost::testing
