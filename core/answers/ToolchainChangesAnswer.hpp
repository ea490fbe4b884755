#pragma once
// What changed upstream since the toolchain build a project uses, as
// toolchain_changes answers it: the offered builds first (they take the
// limit of listed changes before the builds that aren't offered), every
// change with its repo, subject, short sha and link, and the counts of the
// whole changelog beside what was listed.

#include "support/Json.hpp"
#include "tools/ToolchainChangelog.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::AgentSummary {

struct ToolchainChange {
  std::string repo;
  std::string subject;
  std::string sha;  ///< the first 8 characters
  std::optional<std::string> url;
  std::optional<bool> affectsDevice;  ///< only ever true
  friend bool operator==(const ToolchainChange&, const ToolchainChange&) = default;
};

struct ToolchainBuild {
  std::string build;
  std::optional<bool> approximate;  ///< only ever true
  std::vector<ToolchainChange> changes;  ///< never empty
  friend bool operator==(const ToolchainBuild&, const ToolchainBuild&) = default;
};

struct ToolchainChangesSummary {
  std::string family;
  std::string installed;
  std::optional<std::string> offered;
  std::optional<std::string> latest;
  bool updateOffered = false;
  std::int64_t changeCount = 0;
  std::int64_t deviceChanges = 0;
  std::vector<ToolchainBuild> notOfferedBuilds;
  std::vector<ToolchainBuild> offeredBuilds;
  std::optional<bool> olderNotListed;  ///< only ever true
  std::optional<std::int64_t> omitted;
  friend bool operator==(const ToolchainChangesSummary&, const ToolchainChangesSummary&) = default;
};

inline constexpr std::int64_t toolchainChangeLimit = 80;

ToolchainChangesSummary toolchainChanges(const ToolchainChangelog::Changes& changes, bool deviceOnly,
                                         std::int64_t limit = toolchainChangeLimit);

void writeJson(JsonOut& out, const ToolchainChange& value);
void writeJson(JsonOut& out, const ToolchainBuild& value);
void writeJson(JsonOut& out, const ToolchainChangesSummary& value);

}  // namespace quarnel::AgentSummary
