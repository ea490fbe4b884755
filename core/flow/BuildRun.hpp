#pragma once

#include "flow/BuildReport.hpp"
#include "flow/SeedSweep.hpp"
#include "devices/DeviceTarget.hpp"
#include "support/Date.hpp"
#include "support/Json.hpp"
#include "support/Uuid.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

/// The record of one finished build, sweep or programming run.
class DeviceDatabase;

struct BuildRun {
  Uuid id;        ///< names the record file and the log folder
  Date started;   ///< whole seconds
  std::string project;
  DeviceTarget target;
  std::optional<std::string> toolchain;
  std::vector<BuildReport> reports;  ///< one per phase that ran, in order
  std::optional<BuildReport::Phase> through;  ///< where the run was set to stop
  /// The instrument layouts, kept whole in their own JSON form.
  std::optional<Json> logicAnalyzer;
  std::optional<Json> virtualInputs;
  std::optional<SeedSweep::Record> sweep;

  /// The first report of the phase.
  std::optional<BuildReport> reportForPhase(BuildReport::Phase phase) const;
  /// The chip's figures for this run's usage shares: the device's capacity
  /// with the LUT sites its placer used; none when the device is unknown.
  std::optional<InstanceUsage::Capacity> usageCapacity(const DeviceDatabase& database) const;
  /// Cancelled when any report is, else failed when any failed, else succeeded.
  BuildReport::Status status() const;
  /// The run to compare this one with among `runs` (newest first): the
  /// first after its own entry (or, when it has none, from the first not
  /// started later) with another id, the same target, and neither the run
  /// nor its place and route cancelled.
  const BuildRun* previousComparable(const std::vector<BuildRun>& runs) const;
  /// The first of `runs` (newest first) whose every phase succeeded: the
  /// build whose outputs build/ holds, as a build that fails or is
  /// cancelled leaves them in place.
  static const BuildRun* lastSucceeded(const std::vector<BuildRun>& runs);
  /// The file programming loads, relative to the project folder.
  std::optional<std::string> bitstreamPath(bool preferFlashImage) const;
  /// "build/.reports/<id>/<phase>.log", the id in lower case.
  static std::string logPath(const Uuid& id, BuildReport::Phase phase);
  /// Whether any of the files was written a second or more after a run
  /// that started at `started` (stored in whole seconds); a file that
  /// can't be read counts as unchanged.
  static bool filesChangedSince(const std::vector<std::filesystem::path>& files, Date started);

  friend bool operator==(const BuildRun&, const BuildRun&) = default;
};

/// Reads a run record; dates must be ISO 8601 UTC with whole seconds.
void readJson(JsonIn& in, BuildRun& run);
void writeJson(JsonOut& out, const BuildRun& run);

}  // namespace quarnel
