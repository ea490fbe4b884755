#pragma once

#include "flow/BuildDiagnostic.hpp"
#include "devices/ConstraintFormat.hpp"
#include "devices/PackagePins.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

/// The pins of one I/O bank share a supply voltage, so their I/O standards
/// must agree; this finds the banks whose constraints disagree.
struct BankStandards {
  /// One constrained pin.
  struct Use {
    std::string port;
    std::string pin;       ///< as written in the file
    std::string standard;  ///< upper-cased
    std::string file;
    std::int64_t line = 0;
    friend bool operator==(const Use&, const Use&) = default;
  };

  /// A (name, contents) constraint file.
  using File = std::pair<std::string, std::string>;

  /// One error per bank whose pins ask for standards of different
  /// voltages, in the order the banks were first used.
  static std::vector<BuildDiagnostic> check(const std::vector<File>& files, ConstraintFormat format,
                                            const std::vector<PackagePins::Pin>& pins,
                                            std::string_view tool);
  /// One warning per statement the constraint reader couldn't read: a pin
  /// or standard it sets escapes the check.
  static std::vector<BuildDiagnostic> unreadLines(const std::vector<File>& files, ConstraintFormat format,
                                                  std::string_view tool);
  /// The key under which standards are compared: the bank voltage for XDC
  /// standards of known voltage, else the upper-cased standard.
  static std::string groupKey(std::string_view standard, ConstraintFormat format);
};

}  // namespace quarnel
