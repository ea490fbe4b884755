/*
 * Words the problems about files that a run wrote, or tried to write, where the write wall doesn't
 * let it. `explain` takes the writes the wall finds in a tool's output, lets `stopped` phrase
 * each, and merges them into the problems already known. `kindOf` and `explain` recognise such
 * problems again by severity, code and exact wording, so the message texts are part of the logic.
 * `keptOut` and `keptOutIn` work on paths instead: one gathers the entries that the output reports
 * as kept back, the other tells whether a path lies in one of them.
 */
#include "flow/WriteWallProblems.hpp"

#include "support/QuotedName.hpp"
#include "support/TextLines.hpp"
#include "tools/ProjectLayer.hpp"

#include <algorithm>
#include <fmt/format.h>

namespace quarnel {

namespace {

// Every problem starts as an error; `stopped` lowers some to warnings afterwards.
BuildDiagnostic problemOf(std::string message, const std::string& tool) {
  BuildDiagnostic problem;
  problem.severity = BuildDiagnostic::Severity::error;
  problem.tool = tool;
  problem.code = BuildDiagnostic::Code::writeOutsideProject;
  problem.message = std::move(message);
  return problem;
}

// `kindOf` looks for these two starts, so the messages must be built from the constants; an error
// with another start is taken for `Kind::stopped`.
constexpr std::string_view keptOutStart = "The write wall kept ";
constexpr std::string_view heldApartStart = "Quarnel brought nothing ";

// A path a run wrote or named, placed in the project where relative.
std::filesystem::path placed(const std::filesystem::path& folder, const std::filesystem::path& written) {
  // Works on the text alone: links aren't followed and nothing need exist. In `/p`, `src/../out/a`
  // becomes `/p/out/a`.
  return (written.is_absolute() ? written : folder / written).lexically_normal();
}

// `explain` searches for paths between these same curly quotes, so both places must change
// together.
std::string quotedPath(std::string_view path) { return "“" + shownPath(path) + "”"; }

// Where a testbench's write lies that no setting lets through, as a widened
// run's rule keeps it out: none where it lies in a folder of the project
// that letting its testbenches write there opens.
std::optional<std::string_view> nowhereAnyRunWrites(const WriteWall& wall, std::string_view path) {
  const std::filesystem::path written(path);
  const auto relative =
      (written.is_absolute() ? written : wall.project / written).lexically_normal().lexically_relative(wall.project);
  // For the project `/p`, `../x` becomes `/x` and then `../x` relative to the project, so its
  // first part shows that it lies outside. An empty result means that no relative path exists.
  if (relative.empty() || *relative.begin() == "..") return "outside the project's folder";
  // Every part is tested, not only the last, so a file deep inside a guarded folder is found too.
  // This comes before the count below, so that a guarded entry at the root gets this reason.
  if (std::ranges::any_of(relative, [](const std::filesystem::path& part) { return WriteWall::guardedName(part.string()); }))
    return "in an entry whose name begins with a dot or in the project file";
  // `out.txt` has one part and lies at the root; `sim/out.txt` has two and lies in a folder, which
  // a setting can open.
  if (std::distance(relative.begin(), relative.end()) < 2) return "at the project's root beyond the data files it names";
  return std::nullopt;
}

// The wall's rule, which for a testbench of a project that doesn't let its
// testbenches write in its folders says how it may: but where that would
// not let this write through, the rule and where no setting reaches.
std::string whereWallLets(const WriteWall& wall, std::string_view path) {
  const auto rule = WriteWall::whereRunsWrite(wall.trusted, wall.run, wall.unlayered);
  if (wall.run != WriteWall::Run::testbench || wall.trusted == WriteWall::Trusted::yes || wall.unlayered) return rule;
  const auto nowhere = nowhereAnyRunWrites(wall, path);
  if (!nowhere) return rule;
  return fmt::format("{}, and no setting lets a run write {}", WriteWall::testbenchPlaces, *nowhere);
}

}  // namespace

WriteWallProblems::Kind WriteWallProblems::kindOf(const BuildDiagnostic& problem) {
  // Must come before the severity test: a held-apart problem is itself a warning when the user
  // stopped the run, and would otherwise be taken for `changedOutside`.
  if (problem.message.starts_with(heldApartStart)) return Kind::heldApart;
  // Only a change made meanwhile is a warning otherwise: the run lost nothing of its own.
  if (problem.severity == BuildDiagnostic::Severity::warning) return Kind::changedOutside;
  return problem.message.starts_with(keptOutStart) ? Kind::keptOut : Kind::stopped;
}

// The first flag that applies decides the wording, in the order held apart, kept back, changed
// outside, trusted input; a write with none of them was plainly stopped.
BuildDiagnostic WriteWallProblems::stopped(const WriteWall& wall, const WriteWall::Stopped& write, std::string_view who,
                                           const std::string& tool) {
  using KeptFor = WriteWall::Stopped::KeptFor;
  const auto where = whereWallLets(wall, write.resolved);
  if (write.heldApart) {
    auto problem = problemOf(fmt::format("{}{} wrote outside “build/” into the project, as {}: the project keeps "
                                         "what it had, and {}.",
                                         heldApartStart, who, write.reason,
                                         write.copy.empty() ? "the run's files are dropped"
                                                            : "the run's files are in " + quotedPath(write.copy)),
                             tool);
    // A run the user stopped left the project as it was on purpose: nothing failed.
    if (write.reason == ProjectLayer::stoppedReason) problem.severity = BuildDiagnostic::Severity::warning;
    return problem;
  }
  // Here the kind of entry is the reason, not its place, so the rule about where runs may write is
  // left out.
  if (write.keptBack && write.keptFor != KeptFor::rule)
    return problemOf(fmt::format("{}{}, which {} made, out of the project: it is {}.", keptOutStart, quotedPath(write.path),
                                 who,
                                 write.keptFor == KeptFor::linkOut ? "a link that leads outside the project"
                                                                   : "a FIFO, a socket or a device, which no run brings back"),
                     tool);
  if (write.keptBack)
    return problemOf(fmt::format("{}{}, which {} wrote, out of the project: {}.", keptOutStart, quotedPath(write.path),
                                 who, where),
                     tool);
  if (write.changedOutside) {
    const auto copy = write.copy.empty() ? std::string("the run's is dropped") : "the run's copy is in " + quotedPath(write.copy);
    std::string message;
    // Another name of the same file is explained first, then a change by another run, and last any
    // other change, whose text mentions the run's copy only if there is one.
    if (!write.throughName.empty())
      message = fmt::format("{} is a name of the same file as {}, which {} wrote through both and its layer kept apart: "
                            "every name holds what it wrote through {}, and {}.",
                            quotedPath(write.path), quotedPath(write.throughName), who, quotedPath(write.throughName), copy);
    else if (!write.byRun.empty())
      message = fmt::format("{} changed in the project while {} ran, brought back by another run ({}): the project keeps "
                            "that run's file, and {}.",
                            quotedPath(write.path), who, write.byRun, copy);
    else if (write.copy.empty())
      message = fmt::format("{} changed in the project while {} ran: the project keeps that change.", quotedPath(write.path), who);
    else
      message = fmt::format("{} changed in the project while {} ran: the project keeps that change, and {}.",
                            quotedPath(write.path), who, copy);
    auto problem = problemOf(std::move(message), tool);
    // The warning severity is what makes `kindOf` answer `changedOutside`; the text has no start
    // of its own to tell it by.
    problem.severity = BuildDiagnostic::Severity::warning;
    return problem;
  }
  if (write.trustedInput)
    return problemOf(fmt::format("The write wall stopped {} writing {}, as {}.", who, quotedPath(write.path),
                                 WriteWall::trustedInputNote),
                     tool);
  // When the path written leads elsewhere, the message below names both, since the rule was worked
  // out for the resolved one.
  if (write.path == write.resolved)
    return problemOf(fmt::format("The write wall stopped {} writing {}: {}.", who, quotedPath(write.path), where), tool);
  return problemOf(fmt::format("The write wall stopped {} writing {}, which leads to {}: {}.", who, quotedPath(write.path),
                               quotedPath(write.resolved), where),
                   tool);
}

// `keptOut` chooses between a file that was written but not brought back and a write that was
// stopped, and through the message's start also what `kindOf` answers.
BuildDiagnostic WriteWallProblems::refused(const WriteWall& wall, const WriteWall::RefusedOutput& output,
                                           std::string_view who, const std::string& tool, bool keptOut) {
  const auto where = whereWallLets(wall, output.path);
  if (keptOut)
    return problemOf(fmt::format("{}{}, which {} wrote, out of the project, as {}: {}.", keptOutStart,
                                 quotedPath(output.path), who, output.message(), where),
                     tool);
  return problemOf(
      fmt::format("The write wall stopped {} writing {}, as {}: {}.", who, quotedPath(output.path), output.message(), where),
      tool);
}

std::vector<std::filesystem::path> WriteWallProblems::keptOut(std::string_view output,
                                                              const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> kept;
  // Lines that `keptBackIn` doesn't recognise add nothing, and an entry named twice is listed
  // twice.
  for (const auto line : splitTextLines(output, false))
    if (const auto entry = ProjectLayer::keptBackIn(line)) kept.push_back(placed(folder, entry->path));
  return kept;
}

bool WriteWallProblems::keptOutIn(const std::vector<std::filesystem::path>& kept, const std::filesystem::path& folder,
                                  std::string_view path) {
  // Must be given the same folder as `keptOut`, because the two sides are compared as text.
  const auto written = placed(folder, std::string(path));
  return std::ranges::any_of(kept, [&](const std::filesystem::path& entry) {
    const auto relative = written.lexically_relative(entry);
    // The entry `/p/out` holds itself (".") and `/p/out/a` ("a"), but not `/p/output`
    // ("../output").
    return !relative.empty() && *relative.begin() != "..";
  });
}

void WriteWallProblems::explain(std::vector<BuildDiagnostic>& problems, const std::optional<WriteWall>& wall,
                                const std::filesystem::path& folder, std::string_view output,
                                const std::vector<std::string>& arguments, const std::string& tool,
                                const WriteWall::OwnPaths& ownPaths) {
  // Without a wall the problems stay as they are.
  if (!wall) return;
  const auto writes = wall->stoppedIn(output, folder, arguments, ownPaths);
  for (const auto& write : writes) {
    // The message for a held-apart run names no path written, so the search by path below can't
    // find it; `appendUnique` has to keep out repeats.
    if (write.heldApart) {
      appendUnique(problems, stopped(*wall, write, tool, tool));
      continue;
    }
    // A kept entry holding a write told already (".git" of ".git/config") is told with it.
    const auto told = [&](const BuildDiagnostic& problem) {
      // The closing quote keeps “out” from matching “out2”. The last test leaves it off and asks
      // for a slash, to find paths below a kept entry.
      return problem.code == BuildDiagnostic::Code::writeOutsideProject &&
             (problem.message.find("“" + write.path + "”") != std::string::npos ||
              problem.message.find("“" + write.resolved + "”") != std::string::npos ||
              (write.keptBack && problem.message.find("“" + write.path + "/") != std::string::npos));
    };
    // Problems added earlier in this loop count as well, so two writes of the same path give one
    // problem. This has to precede the removal below, which drops the tool's line only when a new
    // problem takes its place.
    if (std::ranges::any_of(problems, told)) continue;
    // The tool's own line about the same refusal says less: ours replaces it.
    std::erase_if(problems, [&](const BuildDiagnostic& problem) {
      return problem.code != BuildDiagnostic::Code::writeOutsideProject &&
             problem.message.find(write.path) != std::string::npos;
    });
    appendUnique(problems, stopped(*wall, write, tool, tool));
  }
}

}  // namespace quarnel
