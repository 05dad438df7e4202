// What can fail: an operation on a path and the system's error. A Status that is not looked at
// is a warning, so no failure is dropped by accident.
#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace panrbh::platform {

// The system's text for an error, e.g. "No such file or directory".
std::string error_text(const std::error_code& code);

class [[nodiscard]] Status {
 public:
  Status() = default;  // success
  Status(std::string operation, std::string path, std::error_code code)
      : operation_(std::move(operation)), path_(std::move(path)), code_(code) {}

  bool ok() const { return !code_; }
  const std::string& operation() const { return operation_; }
  const std::string& path() const { return path_; }
  const std::error_code& code() const { return code_; }
  // "<operation> <path>: <system text>", the form every file failure is reported in; empty on
  // success.
  std::string text() const;

 private:
  std::string operation_;
  std::string path_;
  std::error_code code_;
};

// A value, or the Status that says why there is none.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}          // NOLINT: a value converts implicitly
  Result(Status status) : status_(std::move(status)) {}  // NOLINT: so does a failure

  bool ok() const { return status_.ok(); }
  const Status& status() const { return status_; }
  T& value() & { return value_; }
  const T& value() const& { return value_; }
  // Taken from a temporary Result, the value moves out, so `for (x : f().value())` is safe.
  T value() && { return std::move(value_); }
  T& operator*() { return value_; }
  const T& operator*() const { return value_; }
  T* operator->() { return &value_; }
  const T* operator->() const { return &value_; }

 private:
  T value_{};
  Status status_;
};

// "<what> <path>: <system text>".
std::string describe(std::string_view what, std::string_view path, const std::error_code& code);

}  // namespace panrbh::platform
