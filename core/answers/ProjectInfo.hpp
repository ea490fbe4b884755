#pragma once
// The first answer an agent gets: the project's chip and board, its files,
// flow options, programmer, tools, how the last build ended, whether the
// user trusts the project's settings and whether the kernel walls in the
// tools' writes.

#include "answers/BoardAnswers.hpp"
#include "answers/DeviceAnswers.hpp"
#include "answers/FlashDataAnswer.hpp"
#include "boards/BoardLibrary.hpp"
#include "flow/BuildReport.hpp"
#include "flow/BuildRun.hpp"
#include "devices/DeviceDatabase.hpp"
#include "project/Project.hpp"
#include "project/ProjectLayout.hpp"
#include "project/ProjectTrust.hpp"
#include "tools/WriteWall.hpp"
#include "support/Date.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::AgentSummary {

struct Flow {
  std::optional<double> freqMHz;
  std::optional<std::int64_t> seed;
  std::optional<bool> timingAllowFail;  ///< only ever true
  std::optional<std::vector<std::string>> yosysExtraArgs;
  std::optional<std::vector<std::string>> nextpnrExtraArgs;
  std::optional<std::vector<std::string>> configPinsAsGPIO;
  friend bool operator==(const Flow&, const Flow&) = default;
};

/// A tool of the flow as the caller found it.
struct ToolInfo {
  std::string name;
  std::optional<std::string> version;
  std::string source;  ///< "not installed" when none was found
  friend bool operator==(const ToolInfo&, const ToolInfo&) = default;
};

/// A build run in short.
struct LastBuild {
  std::string id;  ///< lower-case UUID
  BuildReport::Status status = BuildReport::Status::succeeded;
  Date started;
  friend bool operator==(const LastBuild&, const LastBuild&) = default;
};

/// Whether the user trusts the project's settings that choose what outside
/// programs run; a restricted project builds, simulates and programs nothing.
enum class Trust { trusted, restricted };

constexpr auto jsonNames(Trust) {
  using P = std::pair<Trust, std::string_view>;
  return std::array{P{Trust::trusted, "trusted"}, P{Trust::restricted, "restricted"}};
}

/// A setting that waits for the user's trust, its value shortened and
/// every character that shows nothing written as its code.
struct UntrustedSetting {
  std::string name;                 ///< "Place-and-route arguments (nextpnr)"
  std::optional<std::string> file;  ///< the folder's file that holds it; absent: the project file
  std::string value;
  std::optional<std::string> needsTrust;  ///< the word that needs trust ("--pre-pack hook.py")
  /// What it makes a program do, one sentence each, the files it names included.
  std::vector<std::string> does;
  std::optional<bool> hiddenCharacters;  ///< true when it holds an invisible or direction-changing character
  std::optional<std::string> changed;    ///< what changed since the user trusted the project
  std::optional<std::string> problem;    ///< why the user can't trust it as it is
  /// The sentence that marks its names that mix scripts, each of which can read as another
  std::optional<std::string> mixedScripts;
  friend bool operator==(const UntrustedSetting&, const UntrustedSetting&) = default;
};

/// What waits in a restricted project, and what the agent can do about it.
struct Restriction {
  std::vector<UntrustedSetting> settings;  ///< the first `listedSettings`
  std::optional<std::int64_t> more;        ///< how many more wait, when any
  std::string note;
  static constexpr std::size_t listedSettings = 20;
  /// The most sentences of what one setting does that are listed.
  static constexpr std::size_t listedEffects = 20;
  friend bool operator==(const Restriction&, const Restriction&) = default;
};

/// The wall the kernel keeps around the writes of the tools run for the
/// project, and what it means.
struct WriteWallInfo {
  bool enforced = true;
  /// Where the project's builds may write: "outputs" until the user trusted
  /// a build setting of it that runs a script, "projectFolders" once they did.
  WriteWall::Trusted writes = WriteWall::Trusted::no;
  /// Where its testbenches may write: "projectFolders" only where the
  /// project lets them write in its folders (and the user trusted it, or
  /// it is their own), else "outputs", whatever else was trusted.
  WriteWall::Trusted testbenchesWrite = WriteWall::Trusted::no;
  std::string note;
  friend bool operator==(const WriteWallInfo&, const WriteWallInfo&) = default;
};

struct ProjectInfo {
  std::string name;
  std::string root;
  Part part;
  std::optional<Board> board;
  std::string top;
  std::vector<std::string> sources;
  std::vector<std::string> constraints;
  std::optional<ConstraintFormat> constraintFormat;
  std::optional<std::vector<std::string>> testbenches;
  Flow flow;
  std::optional<std::string> programmer;
  std::optional<FlashDataInfo> flashData;
  std::optional<std::vector<ToolInfo>> tools;
  std::optional<LastBuild> lastBuild;
  Trust trust = Trust::trusted;
  std::optional<Restriction> restriction;  ///< only while restricted
  std::optional<WriteWallInfo> writeWall;
  friend bool operator==(const ProjectInfo&, const ProjectInfo&) = default;
};

struct ProjectInfoInputs {
  const ProjectLayout::Files* files = nullptr;        ///< none when the folder can't be listed
  const BoardLibrary::Entry* boardEntry = nullptr;
  const DeviceDatabase* database = nullptr;
  const std::vector<ToolInfo>* tools = nullptr;
  const BuildRun* lastRun = nullptr;
  /// The last build that succeeded, whose bitstream build/ holds and the
  /// flash data comes after; none: `lastRun`.
  const BuildRun* built = nullptr;
  /// The settings that wait for the user's trust; none or empty: trusted.
  const std::vector<ProjectTrust::Setting>* untrusted = nullptr;
  /// Whether the kernel walls in the tools' writes; none: not told.
  std::optional<bool> writeWall;
  /// Whether what the user trusted lets its builds write in its folders.
  WriteWall::Trusted trusted = WriteWall::Trusted::no;
  /// The same for its testbenches (RunTrust::Run::simulation).
  WriteWall::Trusted testbenchesTrusted = WriteWall::Trusted::no;
};

LastBuild lastBuild(const BuildRun& run);
Flow flowSummary(const Project& project);
/// The bitstream of the run's pack phase, as the run records it; none for a
/// run that didn't succeed, as the file there is then an earlier build's.
std::optional<std::string> bitstreamOfRun(const BuildRun& run);
/// What a restricted project's answer says, none for a trusted one.
std::optional<Restriction> restriction(const std::vector<ProjectTrust::Setting>& untrusted);
/// Never fails; a missing input leaves out only what depends on it. Reads
/// only the sizes of the flash data files and the bitstream.
ProjectInfo projectInfo(const Project& project, const std::filesystem::path& root, const ProjectInfoInputs& inputs);

void readJson(JsonIn& in, Flow& value);
void writeJson(JsonOut& out, const Flow& value);
void readJson(JsonIn& in, ToolInfo& value);
void writeJson(JsonOut& out, const ToolInfo& value);
void readJson(JsonIn& in, LastBuild& value);
void writeJson(JsonOut& out, const LastBuild& value);
void readJson(JsonIn& in, UntrustedSetting& value);
void writeJson(JsonOut& out, const UntrustedSetting& value);
void readJson(JsonIn& in, Restriction& value);
void writeJson(JsonOut& out, const Restriction& value);
void readJson(JsonIn& in, WriteWallInfo& value);
void writeJson(JsonOut& out, const WriteWallInfo& value);
void readJson(JsonIn& in, ProjectInfo& value);
void writeJson(JsonOut& out, const ProjectInfo& value);

}  // namespace quarnel::AgentSummary
