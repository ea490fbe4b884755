/*
 * Finds KiCad's command-line program, reads its version and runs it to turn a schematic into a
 * netlist file. Candidate paths are built without touching the disk, and a separate step tests
 * them in order, so their order decides which installation wins. An export builds its arguments,
 * runs the program while collecting both output streams, and sorts the result into a path, a
 * problem, a cancellation or a runner failure. Nothing is kept between calls apart from a constant
 * folder list and a compiled pattern.
 */
#include "schematic/KiCadCLI.hpp"

#include "support/FolderBoundary.hpp"
#include "support/Regex.hpp"
#include "support/TextLines.hpp"

#include <charconv>
#include <system_error>

namespace quarnel {

namespace {

const std::vector<std::filesystem::path>& systemProgramFolders() {
  static const std::vector<std::filesystem::path> folders{"/usr/local/bin", "/usr/bin", "/bin", "/snap/bin",
                                                          "/var/lib/flatpak/exports/bin"};
  return folders;
}

// Shell folders come before the system ones, so a program on the user's own path wins. A folder in
// both lists gives its candidate twice, which does no harm because firstExecutable stops at the
// first hit.
std::vector<std::filesystem::path> inFolders(std::string_view program,
                                             const std::vector<std::filesystem::path>& shellPath) {
  std::vector<std::filesystem::path> candidates;
  for (const auto* folders : {&shellPath, &systemProgramFolders()})
    for (const auto& folder : *folders) candidates.push_back(folder / program);
  return candidates;
}

bool isExecutableFile(const std::filesystem::path& path) {
  std::error_code error;
  // This follows symbolic links, so a link to a program counts and a dangling one doesn't. The
  // error_code overload turns an unreadable path into a plain no instead of an exception.
  const auto status = std::filesystem::status(path, error);
  if (error || !std::filesystem::is_regular_file(status)) return false;
  using std::filesystem::perms;
  // One execute bit of the three is enough, whether it is for owner, group or others.
  return (status.permissions() & (perms::owner_exec | perms::group_exec | perms::others_exec)) != perms::none;
}

bool isVersionCharacter(char c) { return (c >= '0' && c <= '9') || c == '.'; }

}  // namespace

std::vector<std::filesystem::path> KiCadCLI::locate(const std::optional<std::filesystem::path>& chosen,
                                                    const std::vector<std::filesystem::path>& shellPath) {
  std::vector<std::filesystem::path> candidates;
  // An empty path counts as no choice; a real one goes ahead of every folder.
  if (chosen && !chosen->empty()) candidates.push_back(*chosen);
  for (auto& candidate : inFolders("kicad-cli", shellPath)) candidates.push_back(std::move(candidate));
  return candidates;
}

std::optional<std::filesystem::path> KiCadCLI::firstExecutable(const std::vector<std::filesystem::path>& candidates) {
  for (const auto& candidate : candidates)
    if (isExecutableFile(candidate)) return candidate;
  return std::nullopt;
}

std::optional<std::filesystem::path> KiCadCLI::findSchematicEditor(const std::vector<std::filesystem::path>& shellPath) {
  return firstExecutable(inFolders("eeschema", shellPath));
}

// Reads the leading run of digits and dots and ignores what follows: "8.0.4-rc1" gives 8.0.4 and
// "7.0" gives 7.0.0. Text that starts with anything else, such as "v8.0", gives nothing, as do one
// number or four.
std::optional<KiCadCLI::Version> KiCadCLI::parseVersion(std::string_view text) {
  const std::string trimmed = trimmedOfSpace(text);
  // A view into `trimmed`, which must outlive it and the pieces cut from it.
  std::string_view run = trimmed;
  std::size_t length = 0;
  while (length < run.size() && isVersionCharacter(run[length])) ++length;
  run = run.substr(0, length);
  std::vector<int> numbers;
  for (const auto piece : splitPieces(run, '.')) {
    int value = 0;
    const auto [end, error] = std::from_chars(piece.data(), piece.data() + piece.size(), value);
    // Rejects an empty piece and a number too large for int.
    if (error != std::errc{} || end != piece.data() + piece.size()) return std::nullopt;
    numbers.push_back(value);
  }
  if (numbers.size() == 2) return Version{numbers[0], numbers[1], 0};
  if (numbers.size() == 3) return Version{numbers[0], numbers[1], numbers[2]};
  return std::nullopt;
}

std::vector<std::string> KiCadCLI::exportArguments(const std::filesystem::path& schematic,
                                                   const std::filesystem::path& output) {
  return {"sch", "export", "netlist", "--format", "kicadxml", "-o", output.string(), schematic.string()};
}

std::vector<std::string> KiCadCLI::filterOutput(std::string_view text) {
  // Needs the colon and space after the time, so "9:05:12 PM: Done" becomes "Done" while a message
  // that merely begins with a time stays whole.
  static const Regex timeStamp(R"(^\d{1,2}:\d{2}:\d{2}( [AP]M)?: )");
  std::vector<std::string> messages;
  for (const auto line : splitTextLines(text, false)) {
    std::string message = trimmedOfBlanks(line);
    if (message.empty() || message.starts_with("Fontconfig")) continue;
    if (const auto match = timeStamp.search(message)) message.erase(0, match->end());
    messages.push_back(std::move(message));
  }
  return messages;
}

std::expected<std::filesystem::path, KiCadCLI::ExportFailure> KiCadCLI::exportNetlist(
    const std::filesystem::path& executable, const std::filesystem::path& schematic,
    const std::filesystem::path& output, std::stop_token stop, std::chrono::milliseconds timeout) {
  // An earlier netlist never passes for this run's: it goes first, from
  // its own folder, and a link there goes rather than what it names.
  (void)FolderBoundary(output.parent_path()).remove(output.filename());
  std::error_code ignored;
  Runner::Request request;
  request.executable = executable;
  request.arguments = exportArguments(schematic, output);
  request.workingDirectory = schematic.parent_path();
  request.timeout = timeout;
  Collector collector;
  const auto run = Runner::run(request, collector.handler(), stop);
  if (!run) return std::unexpected(ExportFailure{run.error()});
  // Tested before the exit status, so that a cancelled run isn't reported as a failed export.
  if (run->wasCancelled) return std::unexpected(ExportFailure{Cancelled{}});
  // Stays -1 unless the program exited by itself.
  std::int32_t status = -1;
  if (const auto* exited = std::get_if<Runner::Exited>(&run->termination)) {
    status = exited->status;
    // Status 0 after the time limit falls through to Failed, even if a file was written.
    if (status == 0 && !run->timedOut) {
      // A failed lookup counts as no file, since the error is dropped.
      if (std::filesystem::exists(output, ignored)) return output;
      return std::unexpected(ExportFailure{ExportProblem{ExportProblem::NoNetlist{}}});
    }
  }
  // The line break keeps the last line of one stream from merging with the first of the other;
  // filterOutput drops any blank line it makes.
  const std::string text = collector.text(Runner::Stream::standardOutput) + "\n" +
                           collector.text(Runner::Stream::standardError);
  return std::unexpected(ExportFailure{ExportProblem{ExportProblem::Failed{status, filterOutput(text)}}});
}

std::optional<KiCadCLI::Version> KiCadCLI::installedVersion(const std::filesystem::path& executable) {
  const auto line = Runner::capture(executable, {"--version"});
  return line ? parseVersion(*line) : std::nullopt;
}

}  // namespace quarnel
