#include "shell/invoke.hpp"

#include <gtest/gtest.h>

namespace quorvex::shell {
namespace {

TEST(InvokeMessage, ParsesCommandAndArguments) {
  Result<InvokeRequest> request =
      parse_invoke_message(R"({"id":3,"command":"get_app_version","args":{"x":1}})",
                           {"main", "quorvex-app://app/"});
  ASSERT_TRUE(request.ok());
  EXPECT_EQ(request.value().name, "get_app_version");
  EXPECT_EQ(request.value().args, Json({{"x", 1}}));
  EXPECT_EQ(request.value().caller.window_label, "main");
  // Arguments are optional.
  EXPECT_EQ(parse_invoke_message(R"({"command":"c"})", {}).value().args, Json::object());
}

TEST(InvokeMessage, RefusesMalformedMessages) {
  for (const char* bad : {"", "null", "[]", "\"text\"", "{", R"({"command":1})", R"({"command":""})",
                          R"({"args":{}})", R"({"command":"c","args":[1]})",
                          R"({"command":"c","args":"x"})", "{\"command\":\"c\"}\xFF"}) {
    Result<InvokeRequest> request = parse_invoke_message(bad, {});
    ASSERT_FALSE(request.ok()) << bad;
    EXPECT_EQ(request.error().code, "invalid-message");
  }
}

std::string nested_arguments(const std::string& command, int levels) {
  std::string text = R"({"command":")" + command + R"(","args":)";
  for (int i = 0; i < levels; ++i) text += R"({"deep":)";
  text += "1";
  for (int i = 0; i < levels; ++i) text += "}";
  return text + "}";
}

TEST(InvokeMessage, RefusesArgumentsNestedTooDeepWithoutBuildingThem) {
  // The arguments object is level 1: 64 levels of them are the most a message may carry.
  Result<InvokeRequest> deepest = parse_invoke_message(nested_arguments("c", kMaxInvokeMessageDepth), {});
  ASSERT_TRUE(deepest.ok());
  for (int levels : {kMaxInvokeMessageDepth + 1, 100'000, 500'000}) {
    Result<InvokeRequest> request = parse_invoke_message(nested_arguments("get_app_version", levels), {});
    ASSERT_FALSE(request.ok()) << levels;
    EXPECT_EQ(request.error().code, "invalid-argument");
    EXPECT_EQ(request.error().message, "command get_app_version: arguments nest more than 64 levels deep");
  }
  // Deep arrays alike, and a deep value beside the arguments.
  std::string arrays = R"({"command":"c","args":{"a":)" + std::string(200'000, '[') +
                       std::string(200'000, ']') + "}}";
  EXPECT_EQ(parse_invoke_message(arrays, {}).error().code, "invalid-argument");
  std::string beside = R"({"command":"c","x":)" + std::string(200'000, '[') +
                       std::string(200'000, ']') + "}";
  EXPECT_EQ(parse_invoke_message(beside, {}).error().code, "invalid-argument");
}

TEST(InvokeMessage, RefusesAnOversizedMessage) {
  std::string text = R"({"command":"c","args":{"t":")" +
                     std::string(kMaxInvokeMessageBytes, 'x') + R"("}})";
  Result<InvokeRequest> request = parse_invoke_message(text, {});
  ASSERT_FALSE(request.ok());
  EXPECT_EQ(request.error().code, "invalid-message");
}

TEST(EventMessage, EscapesHostileTextAndChecksNames) {
  const std::string message = event_message("deep-link-received",
                                            Json{{"url", "\");alert(1)//\u2028</script>"}});
  EXPECT_EQ(Json::parse(message)["payload"]["url"], "\");alert(1)//\u2028</script>");
  // Invalid UTF-8 in a payload cannot break the message.
  EXPECT_NO_THROW(Json::parse(event_message("e", Json(std::string("a\xFF")))));
  for (const char* name : {"window-focus-changed", "a:b/c_d", "X1"}) {
    EXPECT_TRUE(is_valid_event_name(name)) << name;
  }
  for (const char* name : {"", "a b", "a;b", "a\"b", "a.b", "é"}) {
    EXPECT_FALSE(is_valid_event_name(name)) << name;
  }
}

}  // namespace
}  // namespace quorvex::shell
