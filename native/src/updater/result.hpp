// Errors as values for the updater: every fallible step returns a Result that holds either its
// value or a one-line message reading "verb object: detail".
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace quorvex::updater {

struct Error {
  std::string message;
};

template <typename T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}      // NOLINT(google-explicit-constructor)
  Result(Error error) : state_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<T>(state_); }
  const T& value() const& { return std::get<T>(state_); }
  T&& value() && { return std::get<T>(std::move(state_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  const Error& error() const { return std::get<Error>(state_); }

 private:
  std::variant<T, Error> state_;
};

// A step that yields nothing on success.
struct Done {};
using Status = Result<Done>;

inline Error fail(std::string message) { return Error{std::move(message)}; }

}  // namespace quorvex::updater
