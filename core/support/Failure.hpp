#pragma once
// The shape every failure set of the system shares.
//
// A failure set is a nested `Failure` struct holding a std::variant of case
// structs; each case carries the values its sentence needs, and
// `message()` renders one complete sentence for the user. Cancellation is a
// case of its own (`Cancelled`) in the sets of cancellable operations.

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

namespace quarnel {

/// The cancellation case shared by every cancellable operation.
struct Cancelled {
  std::string message() const { return "The operation was cancelled."; }
  friend bool operator==(const Cancelled&, const Cancelled&) = default;
};

/// An error of the file system, passed on as the system describes it.
struct FileError {
  std::string path;
  std::error_code code;
  /// The system's description with the path, as one sentence.
  std::string message() const;
  friend bool operator==(const FileError&, const FileError&) = default;
};

/// The text form of a failure case: `name`, `name(2)` or `name("te\"xt")`,
/// a text payload in double quotes with its quotes and backslashes escaped.
std::string caseText(std::string_view name);
std::string caseText(std::string_view name, std::int64_t payload);
std::string caseText(std::string_view name, std::string_view payload);

/// A text payload as caseText writes it: quoted, with `"` and `\` escaped.
std::string quotedPayload(std::string_view text);

/// Calls `message()` of whichever case a failure variant holds.
template <class Variant>
std::string messageOf(const Variant& variant) {
  return std::visit([](const auto& c) { return c.message(); }, variant);
}

/// Overload set for std::visit.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

}  // namespace quarnel
