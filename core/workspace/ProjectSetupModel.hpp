#pragma once
// The state behind the sheet that turns a folder without a project file
// into a project: the board (which sets the part, the package and, when the
// folder has none, the constraints) or a bare part, the top module taken
// from the design's hierarchy, what the build and the simulations will read,
// and the set-up itself. Main thread only; the folder is read on a worker of
// the window, which the model stops when it goes.

#include "boards/BoardLibrary.hpp"
#include "boards/ConstraintReader.hpp"
#include "design/DesignHierarchy.hpp"
#include "project/FolderBuild.hpp"
#include "devices/DeviceDatabase.hpp"
#include "project/FolderSurvey.hpp"
#include "project/Project.hpp"
#include "support/Executor.hpp"
#include "support/Observed.hpp"

#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <tuple>
#include <vector>

namespace quarnel {

class WorkspaceContext;

class ProjectSetupModel {
 public:
  /// A file of the folder that the project doesn't read, and why.
  struct LeftOut {
    std::string path;
    std::string reason;  ///< "not under the top module", "included by soc.v"
    friend bool operator==(const LeftOut&, const LeftOut&) = default;
  };

  /// What the project will read, relative to the folder.
  struct Reading {
    std::vector<std::string> sources;
    std::vector<std::string> constraints;
    std::optional<std::string> boardConstraints;  ///< a file written from the board's pins
    std::vector<std::string> testbenches;
    std::vector<std::string> simulationSources;
    std::vector<LeftOut> leftOut;
    /// What the build will lack: modules no file declares, ports the board
    /// has no signal for; and what Set Up takes from the folder's build.
    std::vector<std::string> notes;
    /// The pin file the folder's Makefile names outside the folder, and the
    /// file of the folder Set Up copies it to.
    struct Copied {
      std::string from;
      std::string to;
      friend bool operator==(const Copied&, const Copied&) = default;
    };
    std::optional<Copied> copiedConstraints;
    /// Simulation models read in place of a design file that declares the
    /// same modules: the model's path, then the design file's.
    std::map<std::string, std::string> standIns;
    /// The sources that the folder's build makes and the folder lacks yet,
    /// each with the build file that makes it as the sheet names it ("the Makefile", "arch/ice40.mk").
    std::map<std::string, std::string> made;
    /// The sources the folder's build reads outside the folder, each with
    /// the file of the folder Set Up copies it to ("../picorv32.v" to "picorv32.v").
    std::vector<Copied> copiedSources;
    /// The notes that only tell what Set Up takes (a define it gives the
    /// build, a file it copies in), which ask the user for nothing.
    std::vector<std::string> told;
    friend bool operator==(const Reading&, const Reading&) = default;
  };

  /// Made once, when the sheet opens: the folder is read then, off the
  /// main thread, while `isReading` holds. Once read, the first board is
  /// the one whose pins the folder's constraints use.
  ProjectSetupModel(WorkspaceContext& workspace, const DeviceDatabase& database,
                    std::shared_ptr<const BoardLibrary> boards);
  /// Stops a read still under way; its result is dropped.
  ~ProjectSetupModel();
  ProjectSetupModel(const ProjectSetupModel&) = delete;
  ProjectSetupModel& operator=(const ProjectSetupModel&) = delete;

  /// The folder is being read: nothing of it is known yet and Set Up waits.
  Observed<bool> isReading{true};

  /// None: a bare part, chosen through `target`.
  Observed<std::optional<std::string>> boardID;
  Observed<DeviceTarget> target;
  Observed<std::string> top;
  /// The last failed set-up's sentence.
  Observed<std::optional<std::string>> error;

  /// The boards in force, in library order.
  const std::vector<BoardLibrary::Entry>& boards() const { return boards_; }
  std::optional<BoardDefinition> selectedBoard() const;
  /// Chooses a board and takes its part, or none to keep the part as it is.
  void setBoardID(std::optional<std::string> id);
  /// A part chosen by hand; a board of another part is let go.
  void setTarget(DeviceTarget value);
  void setTop(std::string value);

  /// The design modules no other instantiates, the largest tree first.
  const std::vector<std::string>& topCandidates() const { return candidates_; }
  /// The candidates with the most ports that the project's constraints
  /// name; all of them when the constraints name none.
  std::vector<std::string> fittingTops() const;
  /// What the user is asked about the top, when the design and its
  /// constraints leave it open.
  std::optional<std::string> topQuestion() const;
  /// Why the top is the one chosen when several modules could be it and
  /// the constraints settled it.
  std::optional<std::string> topReason() const;
  /// Why the top module can't be built: no design file declares it.
  std::optional<std::string> topProblem() const;
  /// The folder can't be listed: its sentence.
  std::optional<std::string> surveyError() const;
  /// Without a board, what the constraints' pins say of the part: that
  /// several parts have them, or that the part chosen lacks some; what the
  /// folder's Makefile says of it; with a board the sheet chose among
  /// several that the folder's constraints fit, why this one.
  std::optional<std::string> partNote() const;

  /// Where the project's clock target comes from, when the folder's build
  /// gives nextpnr a frequency: its line, and its variable's.
  std::optional<std::string> frequencyNote() const;

  /// The commands the folder's own build runs for the build the sheet
  /// takes, in make's order, as words once make expanded them and the
  /// shell split them: yosys's among them with its -D; make's own goal's,
  /// of the Makefiles whose folder holds the design, where the sheet takes
  /// no build of a Makefile. The yosys defines Set Up gives are theirs.
  std::vector<FolderBuild::Command> buildCommands() const;

  Reading reading() const;
  bool canSetUp() const;
  /// The project record Set Up writes.
  std::expected<Project, std::string> project() const;
  /// "<folder>.quarnel" in the folder.
  std::filesystem::path projectFileLocation() const;
  /// Writes the board's constraints or the copy of the Makefile's pins when
  /// needed, the copies of the sources it reads outside the folder, and the project file (never replacing one), then reloads the
  /// workspace and calls `done(true)`; a failure keeps everything as it
  /// was, sets `error` and calls `done(false)`.
  void setUp(std::function<void(bool)> done);

 private:
  /// What the folder holds, read once.
  struct Folder {
    std::expected<FolderSurvey, FileError> survey;
    FolderBuild build;
    std::map<std::string, std::vector<ConstraintReader::Assignment>> assignments;
    std::map<std::string, std::expected<std::string, std::string>> outside;
    std::map<std::string, std::string> copies;
    std::vector<std::string> candidates;
    ConstraintFormat format = ConstraintFormat::pcf;
    std::string family;
    std::vector<FolderSurvey::File> firstReading;  ///< the survey's reading for the first candidate in `format`
    std::vector<DesignHierarchy::Issue::MissingModule> firstMissing;  ///< what its tree lacks on `family`
  };
  /// Reads the folder on a worker; none when stopped.
  static std::optional<Folder> readFolder(const std::filesystem::path& folder, const std::string& family,
                                          ConstraintFormat startFormat, std::stop_token stop);
  /// Takes the folder read and makes the first choices from it.
  void settle(Folder folder);

  ConstraintFormat format() const;
  std::string trimmedTop() const;
  /// The board to start on, and why when the folder's constraints fit several.
  std::pair<std::optional<std::string>, std::optional<std::string>> guessedBoard() const;
  /// Takes the guessed board, as the sheet's own choice.
  void guessBoard();
  using File = FolderSurvey::File;
  /// A file the folder's Makefile makes and doesn't hold yet, and the
  /// folder's file that declares the module it is named after (icepll's
  /// pll.sv, and dummy-pll.sv).
  struct StandIn {
    std::string file;
    FolderBuild::Made made;
  };
  /// A file that loses to another declaring the same module.
  struct Loser {
    std::string reason;
    bool simulation = false;  ///< the folder's simulation reads it: a simulation model
  };
  /// The survey's reading for the top, with the copy of the pin file the
  /// Makefile names outside the folder.
  std::vector<File> readingFor(const std::set<std::string>& setAside) const;
  /// The survey's reading for the top, made once for each top, format and set aside.
  const std::vector<File>& surveyReading(const std::set<std::string>& setAside) const;
  /// `readingFor` with the other boards' and designs' constraints set aside.
  std::vector<File> pinReading() const;
  /// Of several files that declare the top, the one the chosen run's build reads, where its build files tell.
  std::optional<std::filesystem::path> topFile() const;
  /// The top's ports as the file the build reads declares them.
  std::optional<std::vector<VerilogStructure::Port>> topPorts() const;
  std::set<std::string> topPortNames() const;
  /// What the folder's build does for the chosen board: the run its board
  /// variable names, else the one that builds for its part, else make's own.
  const FolderBuild::Run& run() const;
  static bool namesBoard(const FolderBuild::Run& run, const BoardDefinition& board);
  /// "line 4", or "boards/icebreaker.mk, line 4" for a line of another file than `in`.
  static std::string placeText(const FolderBuild::Run::Place& place, const std::string& in);
  /// Where the run's branch was chosen, the start of a sentence: "The
  /// Makefile's TARGET is icesugar (line 1): in its branch for icesugar (line 4) it builds".
  std::optional<std::string> branchText() const;
  /// The same where no branch chose the run but its value did, naming the
  /// pin file or the build file it includes for that value: "The Makefile's
  /// BOARD is icesugar (line 1): through boards/icesugar.mk it builds".
  std::optional<std::string> valueText(const FolderBuild::Part& part) const;
  /// The build file that the run alone includes for its value (boards/$(BOARD).mk).
  std::optional<std::string> valuesBuildFile(const FolderBuild::Run& run) const;
  /// "TARGET=icesugar", for a run that a branch chose.
  std::optional<std::string> runChoice() const;
  /// The Makefile that builds the top's design: the nearest whose folder holds it.
  std::optional<FolderBuild::Part> buildPart() const;
  std::optional<FolderBuild::Part> buildPart(const FolderBuild::Run& run) const;
  /// That Makefile's, when it builds for the chosen board's part (or no board is chosen).
  std::optional<FolderBuild::Part> boardsBuildPart() const;
  /// The frequency of the chosen board's own clock.
  std::optional<double> boardClockMHz() const;
  /// The top module that Makefile's synthesis names, when a design file declares it.
  std::optional<std::string> buildTop() const;
  /// The board whose part the Makefile builds for and whose pins it places with, and why.
  std::optional<std::pair<std::string, std::string>> boardOfBuild() const;
  /// The board of the library that a build is for; `otherBoard` where
  /// the board variable's value names none of the part's boards.
  struct BuildBoard {
    const BoardDefinition* board = nullptr;
    bool otherBoard = false;
  };
  BuildBoard boardFor(const FolderBuild::Part& build) const;
  const FolderBuild::Part* chooseBuild(const std::vector<const FolderBuild::Part*>& builds) const;
  /// The build whose synthesis reads the top's files, as make evaluates it: the chosen one, where it synthesizes this top.
  std::optional<FolderBuild::Part> sourcesBuild() const;
  /// The files its synthesis reads, one outside the folder by its copy's path.
  std::vector<std::string> buildSources() const;
  bool readsBySynthesis(const std::string& path) const;
  std::string synthesisChoice() const;
  /// The part that Makefile names, when the device database has it.
  std::optional<DeviceTarget> buildTarget() const;
  std::optional<DeviceTarget> buildTarget(const FolderBuild::Part& part) const;
  /// The device a Makefile's words name, when the device database has it.
  const DeviceEntry* namedDevice(const FolderBuild::Part& part) const;
  /// The package the Makefile's placer builds on: the one it names, else the placer's own default.
  std::optional<std::string> placedPackage(const FolderBuild::Part& part) const;
  /// Where Set Up copies a pin file outside the folder: beside the Makefile.
  std::optional<std::string> copyPath(const FolderBuild::Part& part) const;
  /// Where Set Up copies a file outside the folder that the build file `by` names: beside it, unless the folder has a file of that name.
  static std::optional<std::string> copyPath(const FolderSurvey& survey, const std::string& by, const std::string& path);
  std::vector<StandIn> standIns(const std::vector<File>& files) const;
  void replaceStandIns(std::vector<File>& files) const;
  /// The source the build reads that includes `path`, a file of the folder or one its build makes.
  std::optional<std::string> includerOf(const std::vector<File>& files, const std::string& path) const;
  /// The Verilog files the build makes by name and the folder lacks yet, each named after its module.
  std::vector<FolderBuild::Made> madeVerilog() const;
  /// A module that a source includes, there or made by the build, is
  /// that file's: another file declaring it is set aside.
  void settleIncluded(std::vector<File>& files) const;
  /// The modules the top's tree instantiates and no file declares.
  const std::vector<DesignHierarchy::Issue::MissingModule>& missingModules(const std::vector<File>& files) const;
  /// The modules `top`'s tree instantiates and no design file but those of `aside` declares, on `family`.
  static std::vector<DesignHierarchy::Issue::MissingModule> missingIn(const FolderSurvey& survey, const std::string& top,
                                                                      const std::string& family,
                                                                      const std::set<std::string>& aside);
  /// The file the folder's build makes for a module no file declares, not there yet.
  std::optional<FolderBuild::Made> madeFor(const std::string& module) const;
  /// Such files are sources, the build reading them once made.
  void addMadeSources(std::vector<File>& files) const;
  /// The board's own constraint files: named after it, else those whose every pin is its.
  std::vector<std::string> ownConstraints(const BoardDefinition& board) const;
  /// The names of the chosen board (its own, its constraints' stems, the
  /// board variable's value that chose its run) and of the folder's others.
  std::pair<std::vector<std::string>, std::vector<std::string>> boardNames(const std::vector<File>& files) const;
  std::optional<std::string> branchTopReason() const;
  /// The survey's files for the top: the board's constraints, else those
  /// that name the top's ports best; of two files that declare one module,
  /// the one the board's build reads; each board's own headers.
  const std::vector<File>& files() const;
  std::vector<File> settledFiles() const;
  /// Another board's constraints set aside, and with `byTop` those of
  /// another design's folder and those that name the top's ports less well
  /// than another.
  void chooseConstraints(std::vector<File>& files, bool byTop) const;
  void chooseByPorts(std::vector<File>& files) const;
  /// How well a constraint file names the top's ports: twice those it
  /// names, less all the names it has.
  std::int64_t portScore(const std::string& constraintsPath, const std::set<std::string>& ports) const;
  /// The losers among files that declare one module, each with why.
  std::map<std::string, Loser> secondDefinitions(const std::vector<File>& files, const std::vector<std::string>& chosen,
                                                 const std::vector<std::string>& others) const;
  /// Headers named for the chosen board read as sources, another's set aside;
  /// the files the folder's build names that the project doesn't read, listed.
  void settleBoardFiles(std::vector<File>& files, const std::vector<std::string>& chosen,
                        const std::vector<std::string>& others) const;
  void markVendorOnly(std::vector<File>& files) const;
  /// The folder that holds every design file of the top's tree.
  static std::filesystem::path designFolder(const std::vector<File>& files);
  /// Where another design's file lies, when `path` lies with it rather
  /// than in the top's own folder `design` or a folder that holds both.
  static std::optional<std::string> otherDesignOver(const std::vector<File>& files,
                                                    const std::filesystem::path& design, const std::string& path);
  /// The macros the build defines: those the files it reads define, and those the folder's build gives yosys.
  std::set<std::string> buildDefines(const std::vector<File>& files) const;
  /// The files the folder's sources need that the tools won't find.
  std::vector<std::string> missingFileNotes(const std::vector<File>& files) const;
  /// The build files that couldn't be read, each a sentence: nothing is taken from them.
  std::vector<std::string> refusalNotes() const;
  /// What the folder's build gives the tools that the project doesn't: macros, a pin file outside it.
  /// The notes that ask nothing of the user go in `told` too.
  std::vector<std::string> buildNotes(const std::vector<File>& files, std::vector<std::string>& told) const;
  /// The macros the build's yosys commands give, each once, the tools' own aside.
  std::vector<FolderBuild::Define> yosysDefines() const;
  /// Whether the Yosys Arguments can hold a define: a value with a blank would be two arguments.
  static bool fitsArguments(const FolderBuild::Define& define);
  /// The defines as the project's Yosys Arguments hold them: "-DNAME", "-DNAME=VALUE".
  std::vector<std::string> yosysDefineArguments() const;
  /// What the macros that no file defines do to the build and the simulations, and the
  /// folder's -D that Set Up puts in the Yosys Arguments.
  std::vector<std::string> macroNotes(const std::vector<File>& files, std::vector<std::string>& told) const;
  std::vector<std::string> outsideSourceNotes(std::vector<std::string>& told) const;
  std::vector<std::string> undecidedNotes() const;
  bool isTheBoards(const BoardDefinition& board, const std::string& constraintsPath) const;
  std::vector<std::string> notes(const std::vector<File>& files, std::vector<std::string>& told) const;
  /// The parts whose package has every pin of the constraints read.
  std::vector<DeviceTarget> fittingParts() const;
  /// Without a board or a part chosen by hand, a part the constraints' pins fit.
  void fitTarget();
  /// The files Set Up writes, and their texts: the copies of the sources
  /// outside the folder, the board's pins or the copy of the Makefile's.
  std::vector<std::pair<std::string, std::string>> writtenFiles() const;
  /// The constraints the board gets when the folder has none, on the top's ports.
  BoardDefinition boardOnPorts(const BoardDefinition& board) const;

  WorkspaceContext& workspace_;
  const DeviceDatabase& database_;
  std::vector<BoardLibrary::Entry> boards_;
  std::expected<FolderSurvey, FileError> survey_;
  std::vector<std::string> candidates_;
  /// The folder's constraint files of a known format, each with its lines.
  std::map<std::string, std::vector<ConstraintReader::Assignment>> assignments_;
  FolderBuild build_;
  /// The texts of pin files and sources outside the folder that a Makefile names, or why one can't be read.
  std::map<std::string, std::expected<std::string, std::string>> outside_;
  /// Where Set Up copies each source outside the folder that a Makefile's synthesis reads.
  std::map<std::string, std::string> copies_;
  std::optional<std::string> boardReason_;
  bool topByHand_ = false;
  bool boardGuessed_ = false;  ///< the board is the sheet's guess, never the user's choice
  bool targetByHand_ = false;
  /// What `surveyReading`, `files`, `missingModules` and the sources' reading order made, each with the
  /// choices it was made for.
  template <class Key, class Value>
  using Remembered = std::deque<std::pair<Key, Value>>;  ///< a place for each that stays while it is held
  mutable Remembered<std::tuple<std::string, ConstraintFormat, std::set<std::string>>, std::vector<File>> readings_;
  mutable Remembered<std::tuple<std::string, DeviceTarget, std::optional<std::string>>, std::vector<File>> files_;
  mutable Remembered<std::tuple<std::string, std::string, std::set<std::string>>,
                     std::vector<DesignHierarchy::Issue::MissingModule>>
      missing_;
  mutable Remembered<std::vector<std::string>, std::vector<std::string>> orders_;
  std::uint64_t reader_ = 0;  ///< the window's worker that reads the folder
  Lifetime lifetime_;  ///< last: the read's result reaches the model only while it lives
};

}  // namespace quarnel
