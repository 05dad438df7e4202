// How whatever can fail says so, on every floor of the program: a function that can fail returns
// a Status, or a Result<T> (its value, or the Status that says why there is none). A Status is
// either ok or a failure that carries its reason whole, so that the caller can tell it without
// knowing where it came from:
// - a system failure: the operation, the path and the system's error code, told as
//   "<operation> <path>: <system text>" ("open A.fasta: No such file or directory"); callers may
//   test the code (a missing file) or tell it with their own words around it;
// - any other failure (refused input, a cluster that refused the jobs, a tool's output that does
//   not hold what it should): its message, a text for the user, told as it is.
// Not used for it: an empty text that means success, or a bool beside the reason in an
// out-parameter. std::optional stays for a value that may simply be absent (a number that does
// not parse, a warning there is no need for), where there is no reason to tell. Two kinds of
// result are not a Status: an outcome of more than two kinds (a tool job that finished, failed
// or was stopped; a command line that asks for a run, the help or the version, or is refused),
// which is a type of its own; and a stage that tells its failures itself, on standard output
// with their tags, which returns whether the run goes on. A Status or Result that is not looked
// at is a warning, so no failure is dropped by accident. The texts are the user's: they start in
// lower case and have no "panrbh: " in front (the one who prints them puts it there).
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
  // A system failure; success when code is none.
  Status(std::string operation, std::string path, std::error_code code)
      : operation_(std::move(operation)), path_(std::move(path)), code_(code) {}
  // A failure that is not the system's, told by its message.
  static Status failure(std::string message) {
    Status status;
    status.message_ = std::move(message);
    status.told_ = true;
    return status;
  }

  bool ok() const { return !code_ && !told_; }
  // A system failure's parts (empty for any other).
  const std::string& operation() const { return operation_; }
  const std::string& path() const { return path_; }
  const std::error_code& code() const { return code_; }
  // The failure as the user reads it: "<operation> <path>: <system text>" for a system failure,
  // the message for any other; empty on success.
  std::string text() const;

 private:
  std::string operation_;
  std::string path_;
  std::error_code code_;
  std::string message_;
  bool told_ = false;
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
