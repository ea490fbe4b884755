// Fuzz target: a folder read as Set Up reads it, the input after its first
// byte split into the folder's files (folderFiles below), the first byte
// picking the reader:
// - its build files (a root Makefile, .mk files under boards/ and
//   elsewhere, yosys scripts, beside Verilog and pin files) held in
//   memory and read by FolderBuild: the read ends within its budget;
//   make's own run comes first and each other is of another value of the
//   same variable; no more refusals are told than there are build files;
//   every question Set Up asks of the runs is answered; and the same
//   folder read again gives the same runs, refusals and ending;
// - its design (.v, .sv and header files that include one another,
//   testbenches, formal wrappers, pin files and a Makefile) written to a
//   scratch folder (in memory where the machine has /dev/shm) and surveyed
//   from there: the survey names only the folder's files, every top it
//   offers can be chosen and made a project of, the files the Verilog
//   names are looked for, and the folder's build is read within its budget.

#include "common/FuzzInput.hpp"
#include "devices/ConstraintFormat.hpp"
#include "devices/DeviceTarget.hpp"
#include "project/FolderBuild.hpp"
#include "project/FolderSurvey.hpp"
#include "project/ProjectLayout.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

using namespace quarnel;
namespace fs = std::filesystem;

namespace {

// The text up to the first line "--- <path>" is the first file (a root
// Makefile, say), and each such line begins the file it names, up to the
// next. A name a folder can't hold (empty, absolute, with "." or ".." or
// characters outside [A-Za-z0-9_.+-/], or too long) stands for one of the
// usual names the reader gives, picked by the name, so that a mutated name
// still makes a file the readers look at. A name already taken, or one
// that another file's name takes as a folder or the other way round, is
// dropped with its text; at most `mostFiles` are kept.
struct FolderFile {
  std::string path;  ///< relative, "/" between components
  std::string text;
};

constexpr std::size_t mostFiles = 32;

bool isFolderPath(std::string_view path) {
  if (path.empty() || path.size() > 96 || path.front() == '/' || path.back() == '/') return false;
  const auto allowed = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_.+-/").find(c) != std::string_view::npos;
  };
  if (!std::ranges::all_of(path, allowed)) return false;
  for (std::size_t at = 0; at <= path.size();) {
    const auto end = std::min(path.find('/', at), path.size());
    const auto component = path.substr(at, end - at);
    if (component.empty() || component == "." || component == "..") return false;
    at = end + 1;
  }
  return true;
}

std::string folderPath(std::string_view written, std::span<const std::string_view> usual) {
  if (isFolderPath(written)) return std::string(written);
  std::size_t hash = written.size();
  for (const char c : written) hash = hash * 31 + static_cast<unsigned char>(c);
  return std::string(usual[hash % usual.size()]);
}

std::vector<FolderFile> folderFiles(std::string_view bytes, std::string_view first,
                                    std::span<const std::string_view> usual) {
  std::vector<FolderFile> files;
  const auto add = [&](std::string path, std::string_view text) {
    const bool fits = std::ranges::none_of(files, [&](const FolderFile& file) {
      return file.path == path || path.starts_with(file.path + "/") || file.path.starts_with(path + "/");
    });
    if (fits && files.size() < mostFiles) files.push_back({std::move(path), std::string(text)});
  };
  std::string path(first);
  std::size_t begins = 0;  // where the current file's text begins
  // An input that begins with a name has no first file.
  bool root = !bytes.starts_with("--- ");
  for (std::size_t at = 0; at < bytes.size();) {
    const auto end = std::min(bytes.find('\n', at), bytes.size());
    if (bytes.substr(at, end - at).starts_with("--- ")) {
      if (root || begins != 0) add(path, bytes.substr(begins, at - begins));
      path = folderPath(bytes.substr(at + 4, end - at - 4), usual);
      begins = std::min(end + 1, bytes.size());
    }
    at = end + 1;
  }
  if (root || begins != 0) add(path, bytes.substr(std::min(begins, bytes.size())));
  return files;
}

// The names a mutated one stands for: those that build files take, and those of a design.
constexpr std::array<std::string_view, 12> buildNames{
    "boards/alpha.mk", "boards/beta.mk", "boards/gamma.mk", "arch/ice40.mk", "top.v",        "rtl/soc.sv",
    "boards/alpha.pcf", "pins.pcf",     "sub/Makefile",    "synth.ys",      "rtl/defs.vh", "tb/top_tb.v"};
constexpr std::array<std::string_view, 12> designNames{
    "top.v",          "rtl/soc.sv", "rtl/uart.v", "rtl/defs.vh",   "tb/top_tb.v",      "formal/top_formal.sv",
    "icebreaker.pcf", "board.lpf",  "sub/top.v",  "inc/params.svh", "sim/models/pll.v", "Makefile"};

// A budget well under the reader's own, so that a run stays within the
// fuzzer's time-out under the sanitizers: a real folder takes a few
// hundred thousand steps, and the same code meets the smaller figure.
constexpr std::size_t steps = std::size_t(1) << 21;

// Ends the run where a property fails, saying which.
void check(bool holds, int line = __builtin_LINE()) {
  if (holds) return;
  std::fprintf(stderr, "FoldersFuzz.cpp:%d: the check failed\n", line);
  std::abort();
}

// The folder the inputs are written to, one of this process's own, removed at its exit.
const fs::path& scratch() {
  static const fs::path folder = [] {
    std::error_code error;
    const fs::path memory = "/dev/shm";
    const auto base = fs::is_directory(memory, error) && access(memory.c_str(), W_OK) == 0 ? memory : fs::temp_directory_path();
    return base / ("quarnel-fuzz-survey-" + std::to_string(getpid()));
  }();
  // Registered once the path is made, so that it runs before the path is destroyed.
  static const bool removed = [] {
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(scratch(), ignored);
    });
    return true;
  }();
  (void)removed;
  return folder;
}

void folderBuild(std::string_view bytes) {
  const auto files = folderFiles(bytes, "Makefile", buildNames);
  FolderSurvey survey;
  survey.folder = "/nonexistent/fuzzed-folder";
  for (const auto& file : files) survey.paths.push_back(file.path);
  const FolderBuild::Texts texts = [&](const std::string& path) -> std::optional<std::string> {
    const auto found = std::ranges::find(files, path, &FolderFile::path);
    return found == files.end() ? std::nullopt : std::optional(found->text);
  };
  const auto build = FolderBuild::read(survey, texts, {}, steps);
  check(build.has_value());
  // One step may pass the budget by what it takes: a text scanned whole,
  // an expansion's value, a word compared with every path.
  check(build->work() <= steps + (std::size_t(1) << 20) + 64 * bytes.size() + 64 * files.size() + 4096);
  if (build->spent()) check(build->spent()->steps == steps);
  const auto buildFiles = std::ranges::count_if(survey.paths, FolderBuild::isBuildFile);
  check(std::ptrdiff_t(build->refusals().size()) <= buildFiles);

  const auto& runs = build->runs();
  check(!runs.empty() && runs.size() <= 17);
  std::set<std::string> boards;
  for (std::size_t index = 1; index < runs.size(); ++index) {
    check(runs[index].variable == runs.front().variable && !runs[index].board.empty());
    check(runs[index].board != runs.front().board && boards.insert(runs[index].board).second);
    check(!runs[index].assigned);
  }
  // What Set Up asks of each run, with the other runs' boards as the others.
  for (const auto& run : runs) {
    std::vector<std::string> others;
    for (const auto& other : runs)
      if (&other != &run && !other.board.empty()) others.push_back(other.board);
    const std::vector<std::string> chosen{run.board};
    if (!run.board.empty()) check(&build->runFor(chosen) == &run);
    (void)build->mentions(chosen, others);
    for (const auto& file : files) {
      const auto stem = fs::path(file.path).stem().string();
      for (const auto& made : build->madeFor(run, stem)) check(!made.path.empty());
      (void)build->namedBy(fs::path(file.path).filename().string(), run);
    }
  }

  const auto again = FolderBuild::read(survey, texts, {}, steps);
  check(again && again->runs() == runs && again->refusals() == build->refusals() && again->spent() == build->spent() &&
        again->work() == build->work());
}

void folderSurvey(std::string_view bytes) {
  const auto& folder = scratch();
  std::error_code error;
  fs::remove_all(folder, error);
  fs::create_directories(folder, error);
  check(!error);
  std::set<std::string> written;
  for (const auto& file : folderFiles(bytes, "top.v", designNames)) {
    const auto location = folder / file.path;
    fs::create_directories(location.parent_path(), error);
    std::ofstream out(location, std::ios::binary);
    out.write(file.text.data(), std::streamsize(file.text.size()));
    if (out.good()) written.insert(file.path);
  }

  const auto survey = FolderSurvey::make(folder);
  check(survey.has_value());
  for (const auto& path : survey->paths) check(written.contains(path));
  for (const auto& file : survey->files) check(written.contains(file.path));
  for (const auto& named : survey->namedFiles) {
    check(written.contains(named.by));
    (void)survey->find(named);
  }
  for (const auto& macro : survey->undefinedMacros) check(written.contains(macro.by));

  const DeviceTarget target{"ice40", "up5k", "sg48", std::nullopt};
  const auto tops = survey->topCandidates();
  for (std::size_t index = 0; index < tops.size() && index < 3; ++index) {
    const auto& top = tops[index];
    const auto read = survey->reading(top, ConstraintFormat::pcf);
    // Only another format's constraints are left out.
    check(read.size() == std::size_t(std::ranges::count_if(survey->files, [](const FolderSurvey::File& file) {
            return file.role != FolderSurvey::Role::constraints || ProjectLayout::lowerExtension(file.path) == "pcf";
          })));
    const auto sources = FolderSurvey::pathsOf(read, FolderSurvey::Role::source);
    const auto ordered = survey->readingOrder(sources);
    check(std::set(ordered.begin(), ordered.end()) == std::set(sources.begin(), sources.end()));
    const auto project = survey->project(read, target, top, ConstraintFormat::pcf, std::nullopt);
    check(project.top == top);
    std::set<std::string> aside;
    if (!sources.empty()) aside.insert(sources.front());
    (void)survey->hierarchyInputs(aside);
    (void)survey->reading(top, ConstraintFormat::lpf, aside);
  }
  (void)survey->reading("", ConstraintFormat::pcf);

  const auto build = FolderBuild::read(*survey, {}, steps);
  check(build.has_value());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::dispatch(data, size, std::array<fuzz::Parser, 2>{folderBuild, folderSurvey});
}
