/*
 * Produces the two expected frames by compiling and running a simulation, or takes those of an
 * earlier run. generate first lets the ROM writers bring their data up to date, then hashes that
 * data, the design's sources and the testbench into a key; an equal stored key beside two readable
 * frames ends the work there. Otherwise it removes the old key and frames, writes the testbench
 * and sends the plan's two steps through runCollecting. The run is judged by its flags, then by
 * marker lines in its output, then by the frames on disk. The key is written last, after both
 * frames have been read back.
 */
#include "avcapture/ExpectedFrame.hpp"

#include "avcapture/PPMImage.hpp"
#include "project/ProjectLayout.hpp"
#include "simulation/SimulationPlan.hpp"
#include "support/Files.hpp"
#include "support/Sha256.hpp"
#include "support/FolderBoundary.hpp"

#include <algorithm>
#include <map>
#include <mutex>

namespace quarnel {

namespace {

namespace fs = std::filesystem;
using Failure = ExpectedFrame::Failure;

// Lines from the runner's reader threads, one lock per child run.
class LineCollector {
 public:
  void append(std::string line) {
    const std::lock_guard lock(mutex_);
    stored_.push_back(std::move(line));
  }
  // Returns a copy made under the lock, so the caller's list doesn't change if another line
  // arrives.
  std::vector<std::string> lines() const {
    const std::lock_guard lock(mutex_);
    return stored_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> stored_;
};

// With 15 lines and a count of 12 it starts at index 3; with fewer lines than the count it starts
// at 0, where the plain subtraction would wrap round.
std::string lastLines(const std::vector<std::string>& lines, std::size_t count, std::string_view separator) {
  std::string text;
  for (std::size_t i = lines.size() > count ? lines.size() - count : 0; i < lines.size(); ++i)
    text += (text.empty() ? "" : std::string(separator)) + lines[i];
  return text;
}

// Frames 0 and 1 as far as they read; a placeholder header counts as missing.
std::vector<CapturedFrame> readFrames(const fs::path& folder) {
  std::vector<CapturedFrame> frames;
  // Stops at the first frame that fails, so a single returned frame is frame 0, and frame 1 is
  // never returned without it.
  for (int n = 0; n < 2; ++n) {
    const auto bytes = readFile(folder / ExpectedFrame::framePath(n));
    if (!bytes) break;
    auto frame = PPMImage::read(*bytes, "simulation");
    if (!frame || frame->width < 1 || frame->height < 1) break;
    frames.push_back(std::move(*frame));
  }
  return frames;
}

// Lists what lies directly in the three folders, without descending. The order is whatever the
// file system gives, which does no harm because cacheKey sorts.
std::vector<fs::path> romEntries(const fs::path& folder) {
  std::vector<fs::path> entries;
  for (const char* sub : {"build/memories", "build/images", "build/fonts"}) {
    std::error_code error;
    // The error_code overloads don't throw on file system errors: a folder that doesn't exist adds
    // nothing, and an error midway ends only that folder's listing.
    for (fs::directory_iterator it(folder / sub, error), end; !error && it != end; it.increment(error))
      entries.push_back(it->path());
  }
  return entries;
}

std::optional<Failure> rewriteROMs(const SimulationController::ROMGenerators& generators, const Project& project,
                                   const fs::path& folder) {
  const auto run = [&](const SimulationController::ROMGenerators::Writer& writer, bool has,
                       std::string_view kind) -> std::optional<Failure> {
    // A project without this kind of data, or a generator that isn't set, is no failure.
    if (!has || !writer) return std::nullopt;
    // A writer returns a value only when something went wrong. The first problem ends rewriteROMs,
    // so later kinds aren't written.
    if (auto problem = writer(project, folder))
      return Failure{Failure::Contents{std::string(kind) + problem->request + ": " + problem->problem}};
    return std::nullopt;
  };
  if (auto failed = run(generators.memories, project.memories && !project.memories->empty(), "Memory ")) return failed;
  if (auto failed = run(generators.images, project.images && !project.images->empty(), "Image ")) return failed;
  return run(generators.fonts, project.fonts && !project.fonts->empty(), "Font ");
}

}  // namespace

std::string ExpectedFrame::framePath(int n) { return std::string(framePrefix) + "-" + std::to_string(n) + ".ppm"; }

std::optional<std::string> ExpectedFrame::prefixArgument(std::string_view prefix) {
  // The testbench's register would cut a longer prefix short and write the
  // frames elsewhere; a control character has no place in a file name.
  if (prefix.empty() || prefix.size() > prefixCapacity || prefix.starts_with('/')) return std::nullopt;
  // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there and
  // count as a control character.
  for (char c : prefix)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return std::nullopt;
  // The prefix stays relative, so it resolves against the child's working directory, which
  // generate sets to the project folder.
  return "+frame=" + std::string(prefix);
}

std::string ExpectedFrame::cacheKey(std::vector<fs::path> files, std::string_view testbench) {
  std::vector<std::string> paths;
  // Different spellings of one path, such as a/../b and b, become the same text. The absolute path
  // is part of the digest, so a project moved elsewhere gets a new key.
  for (const auto& file : files) paths.push_back(fs::absolute(file).lexically_normal().string());
  std::ranges::sort(paths);
  Sha256 digest;
  for (const auto& path : paths) {
    digest.update(path);
    // A file that can't be read still counts with its path, and the key changes once it has
    // readable, non-empty contents.
    if (const auto bytes = readFile(path)) digest.update(*bytes);
  }
  digest.update(testbench);
  return digest.hexDigest();
}

ExpectedFrame::Collected ExpectedFrame::runCollecting(const Runner::Request& request, std::stop_token stop) {
  LineCollector collector;
  Collected collected;
  const auto result = Runner::run(request, [&collector](const Runner::Line& line) { collector.append(line.text); }, stop);
  collected.lines = collector.lines();
  if (!result) {
    // All three flags stay false here. generate then shows this text as the compile output or, for
    // the simulation, among the last lines of a run without frames.
    collected.lines.push_back(result.error().message());
    return collected;
  }
  collected.succeeded = result->succeeded();
  collected.cancelled = result->wasCancelled;
  collected.timedOut = result->timedOut;
  return collected;
}

std::expected<ExpectedFrame::Result, ExpectedFrame::Failure> ExpectedFrame::generate(const Inputs& inputs,
                                                                                     std::stop_token stop) {
  const fs::path folder = inputs.project.file.url.parent_path();
  const Project& project = inputs.project.project;
  auto testbench = testbenchText(project.top, inputs.ports, inputs.clockHz);
  if (!testbench) return std::unexpected(testbench.error());
  const auto files = ProjectLayout::files(project, folder);
  if (!files) return std::unexpected(Failure{Failure::Files{files.error().message()}});
  using Role = ProjectLayout::RefusedFile::Role;
  if (const auto refused = files->refusal({Role::source, Role::header}))
    return std::unexpected(Failure{Failure::Files{*refused}});
  // Has to come before the key is computed, because the key covers the files these writers
  // produce.
  if (auto failed = rewriteROMs(inputs.generators, project, folder)) return std::unexpected(*failed);

  auto keyed = romEntries(folder);
  keyed.insert(keyed.end(), files->sources.begin(), files->sources.end());
  const std::string key = cacheKey(keyed, *testbench);
  // A missing key file compares unequal. An equal key alone isn't enough: if a frame was deleted
  // or damaged, the code goes on to a fresh run.
  if (readFile(folder / keyPath) == key)
    if (auto frames = readFrames(folder); frames.size() == 2) return Result{std::move(frames), true, 0};

  const FolderBoundary boundary(folder);
  for (const char* sub : {"build/hdmi", "build/sim"})
    if (auto made = boundary.createFolders(sub); !made) return std::unexpected(Failure{Failure::Files{made.error().message()}});
  // No key may stay beside older frames once a fresh run has begun.
  for (const auto& stale : {std::string(keyPath), framePath(0), framePath(1)}) (void)boundary.remove(stale);
  const fs::path testbenchFile = folder / testbenchPath;
  if (auto written = boundary.writeFile(testbenchFile, *testbench); !written)
    return std::unexpected(Failure{Failure::Files{written.error().message()}});

  const auto includes = SimulationController::includeDirectories(files->includeDirectories, testbenchFile, folder);
  const auto plan = SimulationPlan::make(testbenchFile, *testbench, files->sources, folder, includes, "iverilog");
  if (!plan) return std::unexpected(Failure{Failure::Files{plan.error().message()}});
  std::map<std::string, fs::path> executables;
  // Both tools are looked up before either runs, so a missing simulator is reported at once and
  // not after a long compile.
  for (const auto* step : {&plan->compile, &plan->run}) {
    const auto resolution = inputs.resolver.resolve(step->tool, project.toolchain);
    if (!resolution.tool) return std::unexpected(Failure{Failure::ToolNotFound{step->tool}});
    executables[step->tool] = resolution.tool->path;
  }
  // The 19 characters of framePrefix pass this check; it matters if the constant ever grows.
  const auto argument = prefixArgument(framePrefix);
  if (!argument) return std::unexpected(Failure{Failure::Files{"The frames' path is too long for the testbench."}});

  const auto started = std::chrono::steady_clock::now();
  // Quarnel's own testbench: its frames go to build/, and the design may write nothing else.
  auto wall = WriteWall::around(folder, WriteWall::Trusted::no);
  wall.trustedInputs = inputs.trustedInputs;
  // Both steps get the same write wall and working directory and differ only in tool, arguments
  // and time limit.
  const auto request = [&](const SimulationPlan::Step& step, std::chrono::milliseconds limit) {
    Runner::Request r;
    r.executable = executables[step.tool];
    r.arguments = step.arguments;
    r.workingDirectory = folder;
    r.timeout = limit;
    r.writeWall = wall;
    return r;
  };
  const auto compile = runCollecting(request(plan->compile, std::chrono::seconds(120)), stop);
  // A cancelled compile has not succeeded either, so that flag is looked at first. A compile that
  // runs into its 120 seconds ends up as a Compile failure with its last lines.
  if (!compile.succeeded) {
    if (compile.cancelled) return std::unexpected(Failure{Cancelled{}});
    return std::unexpected(Failure{Failure::Compile{lastLines(compile.lines, 12, "\n")}});
  }
  auto run = request(plan->run, inputs.timeLimit);
  run.arguments.push_back(*argument);
  const auto simulated = runCollecting(run, stop);
  // These two come before the markers and frames, because a run stopped early would otherwise be
  // reported as a design that sends no frames. simulated.succeeded isn't consulted.
  if (simulated.cancelled) return std::unexpected(Failure{Cancelled{}});
  if (simulated.timedOut) return std::unexpected(Failure{Failure::TimedOut{}});
  // The whole line has to equal the marker; a longer line that contains it doesn't count.
  const auto said = [&](std::string_view marker) { return std::ranges::find(simulated.lines, marker) != simulated.lines.end(); };
  if (said("QUARNEL_NO_CLOCK"))
    return std::unexpected(Failure{Failure::NoFrame{
        "No TMDS clock on hdmi_clk_p within 20 ms of simulated time: the video clocks don't run in simulation."}});
  if (said("QUARNEL_NO_VSYNC"))
    return std::unexpected(Failure{Failure::NoFrame{"The TMDS clock runs, but no two complete frames came in ten "
                                                    "million pixels: no vertical sync on the blue lane's control words."}});
  // The old frames were removed before the run so that they can't be taken for new ones here.
  auto frames = readFrames(folder);
  if (frames.size() < 2)
    return std::unexpected(Failure{Failure::NoFrame{"The simulation ended after " + std::to_string(frames.size()) +
                                                    " complete frames (no vertical sync, or the design stopped). Its "
                                                    "last lines: " +
                                                    lastLines(simulated.lines, 4, " · ")}});
  (void)boundary.writeFile(keyPath, key);
  // The cast drops fractions, so 59.9 seconds are reported as 59. Compile and simulation both
  // count.
  const double seconds =
      double(std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count());
  // The frames are returned even when the key couldn't be written; without a key the next call
  // simulates again.
  return Result{std::move(frames), false, seconds};
}

}  // namespace quarnel
