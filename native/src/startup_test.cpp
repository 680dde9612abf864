#include "startup.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

namespace quorvex::startup {
namespace {

TEST(Startup, BuildsTheContextOnAnEightMebibyteStack) {
  std::size_t stack = 0;
  Result<shell::Context> context = build_context_on_thread([&]() -> Result<shell::Context> {
    pthread_attr_t attributes;
    pthread_getattr_np(pthread_self(), &attributes);
    pthread_attr_getstacksize(&attributes, &stack);
    pthread_attr_destroy(&attributes);
    return build_embedded_context(false);
  });
  ASSERT_TRUE(context.ok()) << context.error().message;
  EXPECT_GE(stack, kContextThreadStack);
  const shell::Context& built = context.value();
  EXPECT_EQ(built.config.version, "0.24.0");
  EXPECT_EQ(built.window_icon_rgba.size(), 4096u);
  ASSERT_NE(built.assets->find("/index.html"), nullptr);
  ASSERT_NE(built.assets->find("/app/index.html"), nullptr);
  EXPECT_FALSE(built.automation);
}

TEST(Startup, ReportsAFailedContextBuild) {
  Result<shell::Context> thrown = build_context_on_thread(
      []() -> Result<shell::Context> { throw std::runtime_error("bad table"); });
  ASSERT_FALSE(thrown.ok());
  EXPECT_EQ(thrown.error().code, "context");
  Result<shell::Context> failed = build_context_on_thread(
      []() -> Result<shell::Context> { return make_error("bad-config", "no version"); });
  EXPECT_EQ(failed.error().code, "context");
}

TEST(Startup, TakesItsOwnOptionsOutOfTheArguments) {
  char program[] = "quorvex-terminal", automation[] = "--automation", link[] = "quorvex://x";
  char* argv[] = {program, automation, link, nullptr};
  int argc = 3;
  const Options options = take_options(argc, argv);
  EXPECT_TRUE(options.automation);
  ASSERT_EQ(argc, 2);
  EXPECT_STREQ(argv[1], "quorvex://x");
  EXPECT_EQ(argv[2], nullptr);
}

}  // namespace
}  // namespace quorvex::startup
