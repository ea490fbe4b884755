/*
 * Answers questions about one recorded run and about a list of runs, and converts a run to and
 * from JSON. The answers are worked out from the stored phase reports on each call, so nothing has
 * to be kept in step when reports change. The run's status follows from those of its reports, and
 * both searches through the list build on it. These searches expect the newest run first and
 * return pointers into the caller's vector, which hold only while that vector lives and isn't
 * reallocated.
 */
#include "flow/BuildRun.hpp"

#include "devices/DeviceDatabase.hpp"

#include "flow/StoredRecords.hpp"

#include <algorithm>

#include <sys/stat.h>

namespace quarnel {

std::optional<BuildReport> BuildRun::reportForPhase(BuildReport::Phase phase) const {
  const auto it = std::find_if(reports.begin(), reports.end(), [&](const auto& r) { return r.phase == phase; });
  if (it == reports.end()) return std::nullopt;
  return *it;
}

std::optional<InstanceUsage::Capacity> BuildRun::usageCapacity(const DeviceDatabase& database) const {
  const auto* device = database.deviceWithID(target.family, target.device);
  if (!device) return std::nullopt;
  const auto synthesis = reportForPhase(BuildReport::Phase::synthesis);
  const auto placed = reportForPhase(BuildReport::Phase::placeAndRoute);
  // Both pointers refer into the local copies above, so those must live until the call below
  // returns. A phase that didn't run, or ran without these figures, passes null.
  const auto* usage = synthesis && synthesis->instances ? &*synthesis->instances : nullptr;
  const auto* utilization = placed && placed->utilization ? &*placed->utilization : nullptr;
  return InstanceUsage::capacity(device->resources, target.family, usage, utilization);
}

BuildReport::Status BuildRun::status() const {
  auto any = [&](BuildReport::Status s) {
    return std::any_of(reports.begin(), reports.end(), [&](const auto& r) { return r.status == s; });
  };
  // Cancelled is tested before failed, so a run with one failed and one cancelled report reads as
  // cancelled. A run without reports falls through to succeeded.
  if (any(BuildReport::Status::cancelled)) return BuildReport::Status::cancelled;
  if (any(BuildReport::Status::failed)) return BuildReport::Status::failed;
  return BuildReport::Status::succeeded;
}

const BuildRun* BuildRun::lastSucceeded(const std::vector<BuildRun>& runs) {
  const auto found = std::ranges::find(runs, BuildReport::Status::succeeded, &BuildRun::status);
  return found == runs.end() ? nullptr : &*found;
}

std::optional<std::string> BuildRun::bitstreamPath(bool preferFlashImage) const {
  const auto pack = reportForPhase(BuildReport::Phase::pack);
  if (!pack) return std::nullopt;
  auto first = [&](BuildReport::Artifact::Kind kind) -> std::optional<std::string> {
    for (const auto& a : pack->artifacts)
      if (a.kind == kind) return a.path;
    return std::nullopt;
  };
  // Without a flash image the preference falls back to the bitstream. The status of the pack
  // report isn't looked at, only its artifacts.
  if (preferFlashImage)
    if (auto flash = first(BuildReport::Artifact::Kind::flashImage)) return flash;
  return first(BuildReport::Artifact::Kind::bitstream);
}

std::string BuildRun::logPath(const Uuid& id, BuildReport::Phase phase) {
  // The phase's JSON name is part of the path, so renaming it in jsonNames would also move where
  // logs are looked for.
  return "build/.reports/" + id.lowerText() + "/" + std::string(jsonName(phase)) + ".log";
}


void readJson(JsonIn& in, BuildRun& run) {
  // When the start of the record can't be read, the remaining fields are left as they were.
  if (!readRecordStart(in, run.id, run.started)) return;
  in.required("project", run.project);
  in.required("target", run.target);
  in.optional("toolchain", run.toolchain);
  in.required("reports", run.reports);
  in.optional("through", run.through);
  in.optional("logicAnalyzer", run.logicAnalyzer);
  in.optional("virtualInputs", run.virtualInputs);
  in.optional("sweep", run.sweep);
}

void writeJson(JsonOut& out, const BuildRun& run) {
  // The record spells the id in upper case, while logPath uses lower case for the folder.
  out.put("id", run.id.upperText());
  out.put("started", iso8601(run.started));
  out.put("project", run.project);
  out.put("target", run.target);
  out.put("toolchain", run.toolchain);
  out.put("reports", run.reports);
  out.put("through", run.through);
  out.put("logicAnalyzer", run.logicAnalyzer);
  out.put("virtualInputs", run.virtualInputs);
  out.put("sweep", run.sweep);
}

// With runs C, B, A and this run being B, the search starts at A. If B isn't in the list, it
// starts at the first run that began no later than B. Failed runs qualify, but one that never
// reached place and route doesn't, as it has no placement to compare.
const BuildRun* BuildRun::previousComparable(const std::vector<BuildRun>& runs) const {
  auto from = std::ranges::find(runs, id, &BuildRun::id);
  from = from != runs.end() ? std::next(from)
                            : std::ranges::find_if(runs, [&](const BuildRun& run) { return run.started <= started; });
  const auto comparable = [&](const BuildRun& run) {
    const auto placement = run.reportForPhase(BuildReport::Phase::placeAndRoute);
    return run.id != id && run.target == target && run.status() != BuildReport::Status::cancelled && placement &&
           placement->status != BuildReport::Status::cancelled;
  };
  const auto found = std::find_if(from, runs.end(), comparable);
  return found == runs.end() ? nullptr : &*found;
}

bool BuildRun::filesChangedSince(const std::vector<std::filesystem::path>& files, Date started) {
  // A build's start is stored in whole seconds: a file saved within the
  // same second is older than the build.
  const auto limit = started + std::chrono::seconds(1);
  for (const auto& file : files) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) continue;
    // Keeps the fraction of the second as far as Date can hold it. For a start of 12:00:05, a file
    // written at 12:00:05.9 counts as unchanged and one at 12:00:06.0 as changed.
    const auto written = Date(std::chrono::duration_cast<Date::duration>(std::chrono::seconds(info.st_mtim.tv_sec) +
                                                                         std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
    if (written >= limit) return true;
  }
  return false;
}

}  // namespace quarnel
