/*
 * Carries a programming run from the first read to the saved record: the bitstream passes path and
 * type checks, lines collect while an engine works, and the ending decides the status.
 * readBitstream comes first, since a refusal there leaves nothing to record. finish comes last,
 * because it copies the lines gathered so far into the log and moves the diagnostics into the
 * report.
 */
#include "programmers/NativeRun.hpp"

#include "flow/RunHistory.hpp"
#include "support/ByteCountText.hpp"
#include "support/FileContainment.hpp"
#include "support/Files.hpp"
#include "support/FolderBoundary.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <sys/stat.h>

namespace quarnel {

std::string NativeRun::Failure::NoBitstream::message() const {
  return "Quarnel can't read the bitstream " + path + ".";
}
std::string NativeRun::Failure::OutsideProject::message() const {
  return path + " lies outside the project folder: Quarnel loads only bitstreams inside the project.";
}
std::string NativeRun::Failure::NotABitstreamFile::message() const {
  return path + " isn't a bitstream file (a folder, a device or a file far too large).";
}
std::string NativeRun::Failure::message() const { return messageOf(value); }

void NativeRun::Lines::add(const std::string& line) {
  {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
  }
  // Called after the lock is released, so a handler that itself calls add or copy doesn't
  // deadlock.
  if (output_) output_(line);
}

// The error diagnostic is what makes finish report a failure; the line alone would only reach the
// caller and the log.
void NativeRun::Ending::fail(const std::string& sentence, BuildDiagnostic::Code code) {
  BuildDiagnostic diagnostic;
  diagnostic.severity = BuildDiagnostic::Severity::error;
  diagnostic.message = sentence;
  diagnostic.tool = std::string(tool);
  diagnostic.code = code;
  diagnostics.push_back(std::move(diagnostic));
  lines.add(sentence);
}

// Adds no diagnostic: finish tests the flag before it looks at errors, so a cancelled run stays
// cancelled even when an error was recorded earlier.
void NativeRun::Ending::cancel() {
  lines.add("Cancelled.");
  cancelled = true;
}

std::vector<std::string> NativeRun::Lines::copy() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::expected<std::string, NativeRun::Failure> NativeRun::readBitstream(const std::filesystem::path& folder,
                                                                        const std::string& path, std::int64_t limit) {
  const auto joined = safeJoin(folder, path);
  if (!joined) return std::unexpected(Failure{Failure::OutsideProject{path}});
  // stat follows links, so the type and size tested below are those of the file a link points to.
  // A missing file ends here as unreadable, before the on-disk containment check.
  struct stat info{};
  if (::stat(joined->c_str(), &info) != 0) return std::unexpected(Failure{Failure::NoBitstream{path}});
  if (!isInsideOnDisk(*joined, folder)) return std::unexpected(Failure{Failure::OutsideProject{path}});
  if (!S_ISREG(info.st_mode) || info.st_size > limit) return std::unexpected(Failure{Failure::NotABitstreamFile{path}});
  // The limit is passed again because the file can grow between stat and this read.
  auto bytes = readFileLimited(*joined, limit);
  if (!bytes) return std::unexpected(Failure{Failure::NoBitstream{path}});
  return std::move(*bytes);
}

BuildRun NativeRun::recordFor(const std::optional<BuildRun>& given, const Project& project) {
  // A given record comes back as it is, with its own id and start time.
  if (given) return *given;
  BuildRun run;
  run.id = Uuid::random();
  run.started = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
  run.project = project.name;
  run.target = project.target;
  return run;
}

BuildRun NativeRun::finish(BuildRun run, const std::filesystem::path& folder, Ending ending,
                           std::vector<std::string> commandLine, std::chrono::steady_clock::time_point started) {
  // One id names both the log and the saved record, which keeps them paired. The result of the log
  // write is dropped, so a log that can't be written doesn't stop the record from being saved.
  const auto id = Uuid::random();
  const auto logPath = RunHistory::programmingLogPath(id);
  (void)FolderBoundary(folder).writeFile(logPath, fmt::format("{}\n", fmt::join(ending.lines.copy(), "\n")));

  BuildReport program;
  program.phase = BuildReport::Phase::program;
  const bool failed = std::ranges::any_of(ending.diagnostics, [](const BuildDiagnostic& d) {
    return d.severity == BuildDiagnostic::Severity::error;
  });
  program.status = ending.cancelled ? BuildReport::Status::cancelled
                   : failed          ? BuildReport::Status::failed
                                     : BuildReport::Status::succeeded;
  // A nanosecond is 10^9 attoseconds: a run of 2 ms counts 2,000,000 ns and becomes 2 × 10^15. The
  // steady clock keeps the duration right when the system time is changed during the run.
  program.duration =
      static_cast<Attoseconds>(
          std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started)
              .count()) *
      1'000'000'000;
  program.commandLine = std::move(commandLine);
  program.diagnostics = std::move(ending.diagnostics);
  program.artifacts = {{BuildReport::Artifact::Kind::log, logPath}};
  program.logPath = logPath;
  return RunHistory::saveProgramming(folder, id, run, std::move(program));
}

std::string NativeRun::megahertzText(std::uint32_t hertz) {
  return localNumber(double(hertz) / 1e6, 0, 3) + " MHz";
}

std::string NativeRun::grouped(std::int64_t value) { return localNumber(double(value), 0, 0); }

}  // namespace quarnel
