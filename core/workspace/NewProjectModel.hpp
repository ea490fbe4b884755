#pragma once
// The state behind the New Project window: what it offers (the device
// database, the board library and the project templates, loaded in the
// background), the user's choices (a board and a template, or a bare part;
// the name and the folder), kept consistent as they change, the request
// they make, the one sentence that says what still stands in the way, and
// the creation itself: template clocks planned, the folder written, a git
// work tree made when asked. Main thread only.

#include "boards/BoardLibrary.hpp"
#include "devices/DeviceDatabase.hpp"
#include "generation/clocks/PLLPlanner.hpp"
#include "library/CoreLibrary.hpp"
#include "packs/BoardScanner.hpp"
#include "creation/ProjectCreator.hpp"
#include "creation/TemplateLibrary.hpp"
#include "support/Executor.hpp"
#include "support/Observed.hpp"
#include "support/SettingsStore.hpp"
#include "tools/ToolResolver.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace quarnel {

class NewProjectModel {
 public:
  using Path = std::filesystem::path;
  enum class Mode { board, part };

  static constexpr std::string_view locationKey = "newProjectLocation";
  static constexpr std::string_view boardKey = "newProjectBoard";
  static constexpr std::string_view gitKey = "newProjectGit";
  /// The message of the commit that holds a new project's files.
  static constexpr std::string_view firstCommitMessage = "Start the project";

  struct Services {
    /// The remembered choices ("newProjectLocation", "newProjectBoard",
    /// "newProjectGit"); it outlives the model.
    SettingsStore* defaults = nullptr;
    /// Where projects go before one was made: the user's documents folder.
    Path documents;
    /// Where git is; asked once, when the model is made.
    std::function<std::optional<Path>()> locateGit;
    /// The shipped device database's bytes; none when it can't be read.
    /// Default: "Devices.json" of the resources folder.
    std::function<std::optional<std::string>()> readDevices;
    /// The installed cores, read whenever needed. Default: the cores of
    /// the packs the load read.
    std::function<std::optional<CoreLibrary>()> library;
    /// The tools of one creation. Default: the usual folders.
    std::function<ToolResolver()> makeResolver;
    /// Plans one template clock with the family's calculator. Default:
    /// PLLPlanner::run through the resolver.
    std::function<ProjectCreator::ClockOutcome(const ClockRequest&, const DeviceTarget&, const ToolResolver&,
                                               std::stop_token)>
        planClock;
    /// The user's language code ("de"), for templates' localised names.
    std::optional<std::string> languageCode;
  };

  NewProjectModel(Executor& main, Services services);
  NewProjectModel(const NewProjectModel&) = delete;
  NewProjectModel& operator=(const NewProjectModel&) = delete;

  // Observed state. Views read these and assign through the setters below,
  // which run the reactions that keep the choices consistent.
  Observed<Mode> mode{Mode::board};
  Observed<std::optional<DeviceDatabase>> database;
  Observed<BoardLibrary, NotifyRule::always> boards;
  Observed<TemplateLibrary, NotifyRule::always> templates;
  Observed<std::optional<std::string>> loadError;
  Observed<std::optional<std::string>> boardID;
  Observed<std::string> templateID;
  Observed<std::string> family;
  Observed<std::string> device;
  Observed<std::optional<std::string>> package;
  Observed<std::optional<std::string>> speed;
  Observed<std::string> name;
  Observed<bool> nameIsEdited{false};
  Observed<Path> location;
  Observed<bool> isCreating{false};
  Observed<std::optional<std::string>> createError;
  /// Told whenever the git choice is assigned.
  ObserverList gitChoice;

  bool isGitAvailable() const { return gitLocation_.has_value(); }
  bool useGit() const;
  void setUseGit(bool use);

  void setMode(Mode value);
  void setBoardID(std::optional<std::string> value);
  void setTemplateID(std::string value);
  void setFamily(std::string value);
  void setDevice(std::string value);
  void setPackage(std::optional<std::string> value);
  void setSpeed(std::optional<std::string> value);
  void setLocation(Path value);
  /// The name field's edit: an empty text hands naming back to the model,
  /// which names the project at the next choice (mode, board, template,
  /// location); until then the name stays empty.
  void setTypedName(std::string text);
  void clearCreateError() { createError.set(std::nullopt); }

  /// Loads the database, then the boards and the templates at the same
  /// time, off the main thread; applies them and makes the first choices
  /// on the main thread.
  void load(const BoardScanner::Locations& locations);
  bool isLoading() const { return loading_; }

  std::optional<BoardDefinition> selectedBoard() const;
  std::vector<DeviceEntry> devices() const;
  std::optional<DeviceEntry> selectedDevice() const;
  bool familyUsesPackage() const;
  bool familyUsesSpeed() const;
  std::optional<DeviceTarget> target() const;
  Path projectFolder() const { return location.get() / name.get(); }
  std::optional<ProjectCreator::Request> request() const;
  /// The first reason the project can't be created yet, or none.
  std::optional<std::string> validationMessage() const;

  /// The templates that suit the chosen board, in library order.
  std::vector<LoadedTemplate> availableTemplates() const;
  /// The others, each with the sentence that says why.
  std::vector<std::pair<LoadedTemplate, std::string>> unavailableTemplates() const;
  /// The template's name and description in the user's language, the
  /// description's sections kept or dropped for the chosen board as the
  /// template's files are ("{{#HAS_BUTTONS}}…{{/HAS_BUTTONS}}").
  std::pair<std::string, std::string> titleAndDescription(const ProjectTemplate& manifest) const;
  /// What a use needs on the board, as the notes name it.
  static std::string boardNeed(TemplateUse use);
  /// The note of an HDMI template on a 7-series board with its HDMI pins
  /// while the clock-site table that places its MMCM isn't installed.
  static constexpr std::string_view noClockSitesNote =
      "Its 1080p60 HDMI clock needs Quarnel's table of 7-series clock sites (XilinxClockSites.json) to place the "
      "MMCM in the HDMI pins' bank, and this installation has none.";

  /// Creates the project: plans the template's clocks, writes the folder
  /// and makes it a work tree when asked, off the main thread. `done` gets
  /// the new folder, or none when nothing was made (a failure leaves its
  /// sentence in `createError`).
  void create(std::function<void(std::optional<Path>)> done);
  /// The window's sentence for a failed creation.
  static std::string failureMessage(const ProjectCreator::Failure& failure);

 private:
  struct Loaded;
  void apply(Loaded loaded);
  void chooseTemplate();
  void makeAutomaticName();
  void resolvePart();
  std::optional<std::string> note(const LoadedTemplate& candidate, const BoardDefinition& board,
                                  const std::optional<CoreLibrary>& cores) const;
  std::optional<CoreLibrary> coreLibrary() const;

  Executor& main_;
  Services services_;
  std::optional<Path> gitLocation_;
  std::optional<CoreLibrary> loadedCores_;
  bool loading_ = false;
  TaskGroup tasks_;  // last: its results reach the fields above
};

}  // namespace quarnel
