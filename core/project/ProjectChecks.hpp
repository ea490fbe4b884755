#pragma once
// The checks a project's settings pass before they are accepted: the name,
// the top module, the target chip and every file pattern.

#include "devices/DeviceDatabase.hpp"
#include "devices/DeviceTarget.hpp"
#include "project/PathGlob.hpp"
#include "project/Project.hpp"
#include "support/Failure.hpp"

#include <string>
#include <variant>
#include <vector>

namespace quarnel {

struct ProjectChecks {
  /// One problem of a project, worded as one sentence for the user.
  struct Issue {
    /// The device database refuses the target chip.
    struct Target {
      DeviceTarget::Issue issue;
      std::string message() const;
      friend bool operator==(const Target&, const Target&) = default;
    };
    /// A source, constraint or testbench pattern is not a valid
    /// project-relative pattern.
    struct InvalidPattern {
      std::string pattern;  ///< as stored in the project
      PathGlob::Problem problem = PathGlob::Problem::empty;
      std::string message() const { return problemSentence(pattern, problem); }
      friend bool operator==(const InvalidPattern&, const InvalidPattern&) = default;
    };
    struct EmptyName {
      std::string message() const;
      friend bool operator==(const EmptyName&, const EmptyName&) = default;
    };
    struct InvalidName {
      std::string message() const;
      friend bool operator==(const InvalidName&, const InvalidName&) = default;
    };
    struct EmptyTop {
      std::string message() const;
      friend bool operator==(const EmptyTop&, const EmptyTop&) = default;
    };

    std::variant<Target, InvalidPattern, EmptyName, InvalidName, EmptyTop> value;
    std::string message() const { return messageOf(value); }
    friend bool operator==(const Issue&, const Issue&) = default;
  };

  /// Every problem of the project, in the order name, top module, target,
  /// patterns; empty when it may be accepted. `targetIssues` are the
  /// device database's findings about the project's target, in its order.
  static std::vector<Issue> collect(const Project& project, const std::vector<DeviceTarget::Issue>& targetIssues);
  /// The same with the target checked against the device database.
  static std::vector<Issue> issues(const Project& project, const DeviceDatabase& database);
};

}  // namespace quarnel
