#include "platform/gtk/secret_store.hpp"

#include <gtest/gtest.h>

#include <string>

namespace quorvex::platform::gtk {
namespace {

// Runs against the gnome-keyring of the private session (tests/desktop-session).
class SecretStoreTest : public ::testing::Test {
 protected:
  SecretStore store_{"com.marlet.quorvexterminal.test", "QU0RVEX Terminal test: "};
};

std::optional<std::string> read(const SecretStore& store, std::string_view name) {
  auto found = store.lookup(name);
  EXPECT_TRUE(found) << found.error().message;
  return found ? found.value() : std::nullopt;
}

TEST_F(SecretStoreTest, StoresReplacesAndDeletes) {
  EXPECT_EQ(read(store_, "quorvex-refresh"), std::nullopt);
  ASSERT_TRUE(store_.store("quorvex-refresh", "first.token.value"));
  EXPECT_EQ(read(store_, "quorvex-refresh"), "first.token.value");
  ASSERT_TRUE(store_.store("quorvex-refresh", "second.token.value"));
  EXPECT_EQ(read(store_, "quorvex-refresh"), "second.token.value");
  ASSERT_TRUE(store_.clear("quorvex-refresh"));
  EXPECT_EQ(read(store_, "quorvex-refresh"), std::nullopt);
  // Deleting what is not there succeeds.
  EXPECT_TRUE(store_.clear("quorvex-refresh"));
}

TEST_F(SecretStoreTest, KeepsNamesAndApplicationsApart) {
  const SecretStore other("com.example.other", "Other: ");
  const std::string long_value = std::string(4096, 'x') + " çé 漢字 \"quoted\"\n";
  ASSERT_TRUE(store_.store("quorvex-refresh", long_value));
  ASSERT_TRUE(store_.store("quorvex-other", "b"));
  ASSERT_TRUE(other.store("quorvex-refresh", "theirs"));
  EXPECT_EQ(read(store_, "quorvex-refresh"), long_value);
  EXPECT_EQ(read(store_, "quorvex-other"), "b");
  EXPECT_EQ(read(other, "quorvex-refresh"), "theirs");
  ASSERT_TRUE(store_.clear("quorvex-refresh"));
  EXPECT_EQ(read(other, "quorvex-refresh"), "theirs");
  EXPECT_TRUE(store_.clear("quorvex-other"));
  EXPECT_TRUE(other.clear("quorvex-refresh"));
}

}  // namespace
}  // namespace quorvex::platform::gtk
