/*
 * Lists upstream toolchain changes grouped by build, up to one limit shared by the offered and the
 * not offered builds. Two calls of listedBuilds draw on the same budget and add to the same
 * omitted count, so their order decides which changes are listed. The totals in the summary come
 * from the whole changelog, not from what was listed.
 */
#include "answers/ToolchainChangesAnswer.hpp"

namespace quarnel::AgentSummary {

namespace {

// `budget` and `omitted` are references that carry over from one call to the next.
std::vector<ToolchainBuild> listedBuilds(const std::vector<ToolchainChangelog::Entry>& entries, bool deviceOnly,
                                         std::int64_t& budget, std::int64_t& omitted) {
  std::vector<ToolchainBuild> builds;
  for (const auto& entry : entries) {
    ToolchainBuild build{entry.build, entry.approximate ? std::optional(true) : std::nullopt, {}};
    for (const auto& item : entry.items) {
      // Filtering comes before the budget, so a change skipped here neither uses up the limit nor
      // counts as omitted.
      if (deviceOnly && !item.affectsDevice) continue;
      if (budget <= 0) {
        // The loop goes on after the budget is spent, because the remaining changes still have to
        // be counted.
        ++omitted;
        continue;
      }
      --budget;
      build.changes.push_back({item.commit.repo, item.commit.subject, item.commit.sha.substr(0, 8), item.commit.url,
                               item.affectsDevice ? std::optional(true) : std::nullopt});
    }
    // A build whose changes were all filtered out or over the limit is dropped, which keeps
    // `changes` non-empty.
    if (!build.changes.empty()) builds.push_back(std::move(build));
  }
  return builds;
}

}  // namespace

ToolchainChangesSummary toolchainChanges(const ToolchainChangelog::Changes& changes, bool deviceOnly,
                                         std::int64_t limit) {
  std::int64_t budget = limit, omitted = 0;
  ToolchainChangesSummary summary;
  // Must run before the next call to get the budget first. With a limit of 80, 70 offered and 25
  // other changes, all 70 are listed, then 10 of the others, and 15 are omitted.
  summary.offeredBuilds = listedBuilds(changes.withOffered, deviceOnly, budget, omitted);
  summary.notOfferedBuilds = listedBuilds(changes.notOffered, deviceOnly, budget, omitted);
  summary.family = changes.family;
  summary.installed = changes.installed;
  summary.offered = changes.offered;
  summary.latest = changes.latest;
  // An offered build that sorts before the installed one is no update.
  summary.updateOffered = changes.offered && *changes.offered != changes.installed && changes.installed < *changes.offered;
  // Both counts ignore `deviceOnly` and the limit, so they can exceed the number of changes
  // listed.
  summary.changeCount = changes.itemCount();
  summary.deviceChanges = changes.deviceItemCount();
  if (changes.olderNotListed) summary.olderNotListed = true;
  if (omitted > 0) summary.omitted = omitted;
  return summary;
}

void writeJson(JsonOut& out, const ToolchainChange& value) {
  out.put("repo", value.repo);
  out.put("subject", value.subject);
  out.put("sha", value.sha);
  out.put("url", value.url);
  out.put("affectsDevice", value.affectsDevice);
}

void writeJson(JsonOut& out, const ToolchainBuild& value) {
  out.put("build", value.build);
  out.put("approximate", value.approximate);
  out.put("changes", value.changes);
}

void writeJson(JsonOut& out, const ToolchainChangesSummary& value) {
  out.put("family", value.family);
  out.put("installed", value.installed);
  out.put("offered", value.offered);
  out.put("latest", value.latest);
  out.put("updateOffered", value.updateOffered);
  out.put("changeCount", value.changeCount);
  out.put("deviceChanges", value.deviceChanges);
  out.put("notOfferedBuilds", value.notOfferedBuilds);
  out.put("offeredBuilds", value.offeredBuilds);
  out.put("olderNotListed", value.olderNotListed);
  out.put("omitted", value.omitted);
}

}  // namespace quarnel::AgentSummary
