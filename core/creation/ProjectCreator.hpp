#pragma once
// Turns what the New Project window asks for (a name, a folder, a part,
// and optionally a board, a template and the core library) into a new
// project folder. Planning computes every file and the project record
// without touching the disk or running a tool; writing then creates the
// folder, the skeleton, every planned file (never replacing one) and last
// the project file.

#include "boards/BoardDefinition.hpp"
#include "devices/DeviceDatabase.hpp"
#include "devices/DeviceTarget.hpp"
#include "generators/ClockRequest.hpp"
#include "generation/clocks/PLLPlanner.hpp"
#include "generation/fonts/FontConverter.hpp"
#include "generation/images/ImageConverter.hpp"
#include "library/CoreAdding.hpp"
#include "library/CoreLibrary.hpp"
#include "project/Project.hpp"
#include "project/ProjectFile.hpp"
#include "creation/LoadedTemplate.hpp"
#include "creation/TemplateRenderer.hpp"
#include "support/Failure.hpp"

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct ProjectCreator {
  using ClockOutcome = std::expected<PLLPlanner::Result, PLLPlanner::Failure>;

  struct Request {
    std::string name;
    std::filesystem::path location;  ///< the folder the project folder is made in
    DeviceTarget target;
    std::optional<BoardDefinition> board;
    std::optional<LoadedTemplate> projectTemplate;
    std::optional<CoreLibrary> library;
    /// A template clock's name to its plan, computed beforehand for every
    /// family but "xilinx7" (whose clocks are planned here).
    std::map<std::string, ClockOutcome> clockResults;
    friend bool operator==(const Request&, const Request&) = default;
  };

  struct Plan {
    Project project;
    std::map<std::string, std::string> files;  ///< project path to text
    std::map<std::string, std::string> data;   ///< project path to bytes
    friend bool operator==(const Plan&, const Plan&) = default;
  };

  /// Values, not sentences: the New Project window words them.
  struct Failure {
    struct FolderNotEmpty {
      std::filesystem::path folder;
      friend bool operator==(const FolderNotEmpty&, const FolderNotEmpty&) = default;
    };
    struct InvalidTarget {
      std::vector<DeviceTarget::Issue> issues;
      friend bool operator==(const InvalidTarget&, const InvalidTarget&) = default;
    };
    struct Template {
      TemplateRenderer::Failure failure;
      friend bool operator==(const Template&, const Template&) = default;
    };
    struct MissingCore {
      std::string id;
      friend bool operator==(const MissingCore&, const MissingCore&) = default;
    };
    struct Core {
      CoreAdding::Refusal refusal;
      friend bool operator==(const Core&, const Core&) = default;
    };
    struct TemplateClock {
      std::string name;
      std::string reason;
      friend bool operator==(const TemplateClock&, const TemplateClock&) = default;
    };
    struct TemplateImage {
      std::string name;
      std::string source;
      std::optional<ImageConverter::Problem> problem;  ///< none: the name can't name a module
      friend bool operator==(const TemplateImage&, const TemplateImage&) = default;
    };
    struct TemplateFont {
      std::string name;
      std::string source;
      std::optional<FontConverter::Problem> problem;  ///< none: the name can't name a module
      friend bool operator==(const TemplateFont&, const TemplateFont&) = default;
    };
    struct InvalidName {
      friend bool operator==(const InvalidName&, const InvalidName&) = default;
    };
    struct TemplateNeedsBoard {
      friend bool operator==(const TemplateNeedsBoard&, const TemplateNeedsBoard&) = default;
    };
    /// Writing a folder or file failed; what this write made is gone again.
    struct Write {
      FileError error;
      friend bool operator==(const Write&, const Write&) = default;
    };
    /// A planned path would leave the project folder.
    struct UnsafePath {
      quarnel::UnsafePath path;
      friend bool operator==(const UnsafePath&, const UnsafePath&) = default;
    };
    /// Saving the project file failed.
    struct Save {
      ProjectFile::Failure failure;
      friend bool operator==(const Save&, const Save&) = default;
    };
    std::variant<FolderNotEmpty, InvalidTarget, Template, MissingCore, Core, TemplateClock, TemplateImage,
                 TemplateFont, InvalidName, TemplateNeedsBoard, Write, UnsafePath, Save>
        value;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  static constexpr std::string_view topModule = "top";
  static constexpr std::string_view inProcessFamily = "xilinx7";
  static constexpr std::string_view notComputedReason =
      "not computed: create the project with createInBackground(_:database:resolve:)";

  static std::expected<Plan, Failure> plan(const Request& request, const DeviceDatabase& database);
  /// Plans, then writes the folder request.location/request.name. A failed
  /// write removes the folder when it made it, and otherwise everything it
  /// made inside it, so that the same request can be tried again.
  static std::expected<ProjectFile, Failure> write(const Request& request, const DeviceDatabase& database);

  /// The clock generator's request for a template clock on the board, or
  /// the reason it can't be set up.
  static std::expected<ClockRequest, Failure> validateClock(const std::string& name, const std::vector<double>& outputs,
                                                            const BoardDefinition& board);
  /// The template's clocks on the board, with "eth_clocks" at 125 MHz added
  /// for an RGMII board when the template uses Ethernet.
  static std::vector<ProjectTemplate::TemplateClock> templateClocks(const ProjectTemplate& manifest,
                                                                    const BoardDefinition& board);
  /// What a board sets in a project: the board, its part, programmer,
  /// configuration pins used as I/O and the frequency of its "clk".
  static void applyBoard(Project& project, const BoardDefinition& board);
  /// "constraints/<board's file stem>.<format's extension>": where the
  /// board's pins are written in a project.
  static std::string boardConstraintsPath(const BoardDefinition& board, ConstraintFormat format);
  /// Whether a text may name a project: something left after trimming
  /// blanks, no "/" or ":", no leading ".".
  static bool isValidName(std::string_view name);
  /// The stub top module of a project without template.
  static std::string topModuleText(std::string_view projectName, std::string_view hint);
  /// The base, or "<base> 2", "<base> 3", … : the first under which
  /// nothing exists in the folder.
  static std::string uniqueName(const std::string& base, const std::filesystem::path& folder);
  /// Whether the folder holds an entry whose name doesn't start with ".".
  static bool hasVisibleEntry(const std::filesystem::path& folder);
  /// A planner failure as the reason of a template clock failure.
  static std::string clockReason(const PLLPlanner::Failure& failure);
};

}  // namespace quarnel
