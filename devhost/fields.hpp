// Reading the fields of an incoming message with their types checked. The first problem found is
// kept as a message for the `error` reply ("spawn: \"cols\" must be an integer").
#pragma once

#include <cmath>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace devhost {

class Fields {
 public:
  Fields(const nlohmann::json& message, std::string type)
      : message_(message), type_(std::move(type)) {}

  std::optional<std::string> text(const char* key, bool required, std::size_t max_bytes = 4096) {
    auto it = message_.find(key);
    if (it == message_.end() || it->is_null()) {
      if (required) fail(key, "is required");
      return std::nullopt;
    }
    if (!it->is_string()) return fail(key, "must be a string"), std::nullopt;
    const auto& value = it->get_ref<const std::string&>();
    if (value.size() > max_bytes) return fail(key, "is too long"), std::nullopt;
    return value;
  }

  std::optional<std::int64_t> integer(const char* key, bool required) {
    auto it = message_.find(key);
    if (it == message_.end() || it->is_null()) {
      if (required) fail(key, "is required");
      return std::nullopt;
    }
    if (it->is_number_unsigned()) {
      // Beyond the signed range there is no size or count this host could use.
      const auto value = it->get<std::uint64_t>();
      if (value > static_cast<std::uint64_t>(kLargest)) return fail(key, "is out of range"), std::nullopt;
      return static_cast<std::int64_t>(value);
    }
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (it->is_number_float()) {
      // Checked before converting: a double outside the integer range (1e308) has no integer
      // value, and converting it would be undefined.
      const double value = it->get<double>();
      if (!std::isfinite(value) || value < -kLimit || value >= kLimit) {
        return fail(key, "is out of range"), std::nullopt;
      }
      if (value == std::trunc(value)) return static_cast<std::int64_t>(value);
    }
    return fail(key, "must be an integer"), std::nullopt;
  }

  // 2^63 as a double, and the largest value every integer field accepts.
  static constexpr double kLimit = 9223372036854775808.0;
  static constexpr std::int64_t kLargest = INT64_MAX;

  bool ok() const { return problem_.empty(); }
  const std::string& problem() const { return problem_; }

 private:
  void fail(const char* key, const char* what) {
    if (problem_.empty()) problem_ = type_ + ": \"" + key + "\" " + what;
  }

  const nlohmann::json& message_;
  std::string type_;
  std::string problem_;
};

}  // namespace devhost
