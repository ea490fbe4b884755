#include "agent/AgentInstaller.hpp"

#include "agent/AgentSetup.hpp"
#include "agent/InstalledAgent.hpp"
#include "mcp/JSONValue.hpp"
#include "packages/FileDownload.hpp"
#include "packages/PackageIndex.hpp"
#include "support/Files.hpp"
#include "support/TextCompare.hpp"
#include "support/Uuid.hpp"
#include "tools/Runner.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

using AgentInstallerFailure = AgentInstaller::Failure;

std::unexpected<AgentInstallerFailure> fail(auto value) { return std::unexpected(AgentInstallerFailure{std::move(value)}); }

std::string stagingName() {
  std::random_device random;
  return fmt::format(".staging-{:08x}{:08x}", random(), random());
}

void removeLeftovers(const fs::path& folder) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const auto name = entry.path().filename().string();
    // writes: the agents Quarnel installs in the user's data folder
    if (name.starts_with(".staging-") || name.starts_with(".removing-")) fs::remove_all(entry.path(), error);
  }
}

// The last line npm wrote that says what went wrong.
std::string npmProblem(const Collector& output, const Runner::Result& result) {
  std::string last;
  for (const auto& line : output.lines()) {
    std::string_view text = line.text;
    if (text.starts_with("npm error ")) text.remove_prefix(10);
    else if (text.starts_with("npm ERR! ")) text.remove_prefix(9);
    else if (line.stream != Runner::Stream::standardError) continue;
    if (text.find_first_not_of(" \t\r") != std::string_view::npos && !text.contains("A complete log of this run"))
      last = std::string(text);
  }
  if (!last.empty()) return last;
  if (result.timedOut) return "npm took too long";
  if (const auto* exited = std::get_if<Runner::Exited>(&result.termination))
    return fmt::format("npm exited with status {}", exited->status);
  return "npm was ended by a signal";
}

constexpr std::string_view hostPlatform() {
#if defined(__aarch64__)
  return "linux-arm64";
#else
  return "linux-x64";
#endif
}

// Newer releases carry the program in a package per platform, which the
// main package's install script would link into place; no script runs
// here, so the program is taken from that package when it names the
// release. Older releases run the main package's own program.
std::optional<fs::path> programIn(const fs::path& staged, const std::string& version) {
  const auto modules = staged / "node_modules";
  for (const auto* libc : {"", "-musl"}) {
    const auto name = fmt::format("{}-{}{}", AgentInstaller::npmPackage, hostPlatform(), libc);
    const auto folder = modules / name;
    std::ifstream manifest(folder / "package.json");
    const auto value = JSONValue::parse(std::string(std::istreambuf_iterator<char>(manifest), {}));
    if (!value) continue;
    const auto named = value->member("name"), released = value->member("version");
    if (!named || named->stringValue() != name || !released || released->stringValue() != version) continue;
    std::error_code error;
    if (fs::is_regular_file(folder / AgentInstaller::executableName, error))
      return fs::relative(folder / AgentInstaller::executableName, staged);
  }
  std::error_code error;
  if (fs::is_regular_file(modules / ".bin" / AgentInstaller::executableName, error))
    return fs::path("node_modules") / ".bin" / AgentInstaller::executableName;
  return std::nullopt;
}

std::expected<AgentInstaller::Installed, AgentInstallerFailure> finish(const AgentInstaller::Request& request,
                                                                       const fs::path& staged, const fs::path& target) {
  std::error_code error;
  const auto program = programIn(staged, request.version);
  if (!program) return fail(AgentInstallerFailure::FileSystem{fmt::format("{} has no {} program", AgentInstaller::npmPackage, AgentInstaller::executableName)});
  const auto digest = FileDownload::sha256Hex(staged / *program, {});
  if (!digest) return fail(AgentInstallerFailure::FileSystem{digest.error().text()});
  // writes: the agents Quarnel installs in the user's data folder
  fs::create_symlink(*program, staged / AgentInstaller::executableName, error);
  if (error) return fail(AgentInstallerFailure::FileSystem{error.message()});
  const InstalledAgent::Record record{
      .package = std::string(AgentInstaller::package),
      .version = request.version,
      .host = std::string(PackageIndex::hostTriple()),
      .executable = std::string(AgentInstaller::executableName),
      .sha256 = *digest,
      .signingTeam = std::nullopt,
      .source = fmt::format("npm:{}@{}", AgentInstaller::npmPackage, request.version),
      .installed = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now()),
  };
  const auto recordPath = staged / InstalledAgent::recordName;
  // writes: the agents Quarnel installs in the user's data folder
  if (auto written = writeFileAtomically(recordPath, InstalledAgent::recordText(record)); !written)
    return fail(AgentInstallerFailure::FileSystem{written.error().message()});
  // A folder of this version that isn't a valid copy (an older record, a
  // broken install) gives way to the new one, and comes back if the new
  // one can't be put in its place.
  const auto aside = target.parent_path() / (".removing-" + Uuid::random().upperText());
  const bool replacing = fs::exists(fs::symlink_status(target));
  if (replacing) {
    fs::rename(target, aside, error);  // writes: the agents Quarnel installs in the user's data folder
    if (error) return fail(AgentInstallerFailure::FileSystem{error.message()});
  }
  fs::rename(staged, target, error);  // writes: the agents Quarnel installs in the user's data folder
  if (error) {
    std::error_code ignored;
    if (replacing) fs::rename(aside, target, ignored);  // writes: the agents Quarnel installs in the user's data folder
    return fail(AgentInstallerFailure::FileSystem{error.message()});
  }
  if (replacing) fs::remove_all(aside, error);  // writes: the agents Quarnel installs in the user's data folder
  const auto installed = InstalledAgent::load(target, AgentInstaller::package);
  if (!installed) return fail(AgentInstallerFailure::FileSystem{target.string()});
  return AgentInstaller::Installed{installed->record.version, installed->executable()};
}

}  // namespace

std::string AgentInstaller::Failure::message() const {
  struct Sentence {
    std::string operator()(const AlreadyInstalled& f) const {
      return fmt::format("Claude Code {} is already installed.", f.version);
    }
    std::string operator()(const Download& f) const { return "The download failed: " + f.message; }
    std::string operator()(const Mismatch&) const {
      return "The download doesn\u2019t match the checksum in Quarnel\u2019s index, so it wasn\u2019t installed.";
    }
    std::string operator()(const FileSystem& f) const { return "Claude Code couldn\u2019t be installed: " + f.message; }
    std::string operator()(const Cancelled&) const { return "The installation was cancelled."; }
  };
  return std::visit(Sentence{}, value);
}

std::vector<AgentInstaller::Installed> AgentInstaller::installed(const fs::path& store) {
  std::vector<Installed> copies;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(store / package, error)) {
    if (entry.path().filename().string().starts_with(".")) continue;
    if (const auto copy = InstalledAgent::load(entry.path(), package))
      copies.push_back({copy->record.version, copy->executable()});
  }
  std::ranges::stable_sort(copies, [](const Installed& a, const Installed& b) {
    return numericCompare(a.version, b.version) > 0;
  });
  return copies;
}

std::optional<std::string> AgentInstaller::remove(const fs::path& store, const std::string& version) {
  if (version.empty() || version.starts_with('.') || version.find('/') != std::string::npos)
    return fmt::format("\"{}\" is not a version of Claude Code", version);
  const auto folder = store / package / version;
  const auto aside = store / package / (".removing-" + Uuid::random().upperText());
  std::error_code error;
  fs::rename(folder, aside, error);  // writes: the agents Quarnel installs in the user's data folder
  if (error) return FileError{folder.string(), error}.message();
  fs::remove_all(aside, error);  // writes: the agents Quarnel installs in the user's data folder
  if (error) return FileError{aside.string(), error}.message();
  return std::nullopt;
}

std::expected<AgentInstaller::Installed, AgentInstallerFailure> AgentInstaller::install(const Request& request,
                                                                         const Progress& progress,
                                                                         const VersionOf& versionOf,
                                                                         std::stop_token stop) {
  const auto packageFolder = request.store / package;
  const auto target = packageFolder / request.version;
  std::error_code error;
  if (std::ranges::any_of(installed(request.store), [&](const Installed& i) { return i.version == request.version; }))
    return fail(AgentInstallerFailure::AlreadyInstalled{request.version});
  fs::create_directories(packageFolder, error);  // writes: the agents Quarnel installs in the user's data folder
  if (error) return fail(AgentInstallerFailure::FileSystem{error.message()});
  removeLeftovers(packageFolder);
  const auto staging = packageFolder / stagingName();
  const auto staged = staging / request.version;
  fs::create_directories(staged, error);  // writes: the agents Quarnel installs in the user's data folder
  if (error) return fail(AgentInstallerFailure::FileSystem{error.message()});
  struct Cleanup {
    fs::path folder;
    ~Cleanup() {
      std::error_code ignored;
      fs::remove_all(folder, ignored);  // writes: the agents Quarnel installs in the user's data folder
    }
  } cleanup{staging};

  progress(Downloading{0, request.size});
  Runner::Request npm{.executable = request.npm,
                      .arguments = {"install", "--prefix", staged.string(), "--no-audit", "--no-fund",
                                    "--ignore-scripts", "--no-save", "--no-package-lock",
                                    fmt::format("{}@{}", npmPackage, request.version)},
                      .environment = request.environment,
                      .timeout = std::chrono::minutes(10)};
  Collector output;
  const auto ran = Runner::run(npm, output.handler(), stop);
  if (!ran) return fail(AgentInstallerFailure::Download{"npm didn't start: " + ran.error().message()});
  if (ran->wasCancelled || stop.stop_requested()) return fail(AgentInstallerFailure::Cancelled{});
  if (!ran->succeeded()) return fail(AgentInstallerFailure::Download{npmProblem(output, *ran)});
  progress(Downloading{request.size, request.size});

  progress(Verifying{});
  const auto program = programIn(staged, request.version);
  if (!program) return fail(AgentInstallerFailure::FileSystem{fmt::format("{} has no {} program", npmPackage, executableName)});
  const auto reported = versionOf(staged / *program, stop);
  if (stop.stop_requested()) return fail(AgentInstallerFailure::Cancelled{});
  if (!reported) return fail(AgentInstallerFailure::FileSystem{fmt::format("the installed {} doesn't run", executableName)});
  const auto version = AgentSetup::parseVersion(*reported);
  if (!version || version->text() != request.version) return fail(AgentInstallerFailure::Mismatch{request.version, *reported});

  progress(Finishing{});
  return finish(request, staged, target);
}

}  // namespace quarnel
