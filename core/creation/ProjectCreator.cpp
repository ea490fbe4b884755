/*
 * Works out a new project in memory, then puts it on disk. `plan` checks the name and target, lets
 * the board fill in the project record, and then renders a template or makes a small starter; its
 * helpers hand one Plan along, adding files and recording in its project what they added. The
 * template path depends on its order: rendering needs the achieved clock frequencies, the cores
 * and the clock rewiring work on rendered files, and fonts are read out of them. `write` finishes
 * planning before it touches the disk, and takes back its own entries when a later step fails.
 */
#include "creation/ProjectCreator.hpp"

#include "boards/ConstraintReader.hpp"
#include "generation/clocks/ClockGenerator.hpp"
#include "generation/fonts/BitmapFontReader.hpp"
#include "generation/fonts/FontROMGenerator.hpp"
#include "generation/images/ImageROMGenerator.hpp"
#include "generation/images/PNGDecoder.hpp"
#include "generation/memories/ModuleName.hpp"
#include "project/ProjectLayout.hpp"
#include "support/Files.hpp"
#include "support/Regex.hpp"
#include "support/TextLines.hpp"
#include "support/FolderBoundary.hpp"

#include <algorithm>
#include <set>
#include <span>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

using CreateFailure = ProjectCreator::Failure;

// Its result answers two questions: which clock to add, and, by being set at all, whether the
// RGMII cores are needed. templateClocks and addCores both ask here, so the clock and its cores
// can't get out of step. Only `uses` counts; Ethernet listed in `optionalUses` adds nothing.
std::optional<ProjectTemplate::TemplateClock> rgmiiClock(const ProjectTemplate& manifest, const BoardDefinition& board) {
  if (std::ranges::find(manifest.uses, TemplateUse::ethernet) == manifest.uses.end() ||
      TemplateRenderer::ethernetInterface(board) != TemplateRenderer::EthernetInterface::rgmii)
    return std::nullopt;
  return ProjectTemplate::TemplateClock{"eth_clocks", {125.0}};
}

}  // namespace

void ProjectCreator::applyBoard(Project& project, const BoardDefinition& board) {
  project.boardId = board.id;
  project.target = board.target;
  project.programmer = board.programmer;
  // The set drops repeated pins and sorts the rest, so the project record doesn't depend on how
  // the board definition lists them.
  std::set<ConfigurationPin> pins(board.configPinsAsGPIO.begin(), board.configPinsAsGPIO.end());
  project.flow.configPinsAsGPIO.assign(pins.begin(), pins.end());
  const auto clk = std::ranges::find(board.clocks, "clk", &BoardClock::name);
  // Without a clock named "clk" the frequency the project already has stays.
  if (clk != board.clocks.end()) project.flow.nextpnr.freqMHz = clk->frequencyMHz;
}

std::string ProjectCreator::boardConstraintsPath(const BoardDefinition& board, ConstraintFormat format) {
  return "constraints/" + TemplateRenderer::fileStem(board.id) + "." + std::string(fileExtension(format));
}

namespace {

// Keeps a request beside the plan made for it: the renderer takes the name and the achieved
// frequencies, the module text needs both.
struct PlannedClock {
  ClockRequest request;
  PLLPlanner::Result plan;
};

// Stops at the first clock that can't be planned, so the result holds all of the template's
// clocks, in their order, or none. Outside the in-process family the caller must have stored an
// outcome under the clock's name; a name that isn't there is reported as not computed.
std::expected<std::vector<PlannedClock>, CreateFailure> planClocks(const ProjectCreator::Request& request,
                                                             const ProjectTemplate& manifest,
                                                             const BoardDefinition& board) {
  std::vector<PlannedClock> planned;
  for (const auto& clock : ProjectCreator::templateClocks(manifest, board)) {
    // Checked before either route, so a bad name or a board without "clk" is reported even when an
    // outcome was computed beforehand.
    auto clockRequest = ProjectCreator::validateClock(clock.name, clock.outputs, board);
    if (!clockRequest) return std::unexpected(clockRequest.error());
    ProjectCreator::ClockOutcome outcome;
    if (request.target.family == ProjectCreator::inProcessFamily) {
      outcome = PLLPlanner::planXilinx(*clockRequest, request.target);
    } else if (const auto found = request.clockResults.find(clock.name); found != request.clockResults.end()) {
      outcome = found->second;
    } else {
      return std::unexpected(
          CreateFailure{CreateFailure::TemplateClock{clock.name, std::string(ProjectCreator::notComputedReason)}});
    }
    // An outcome from `clockResults` can itself be a failure, so both routes are tested here and
    // worded alike.
    if (!outcome)
      return std::unexpected(CreateFailure{CreateFailure::TemplateClock{clock.name, ProjectCreator::clockReason(outcome.error())}});
    planned.push_back({std::move(*clockRequest), std::move(*outcome)});
  }
  return planned;
}

// A PLL on its own pad is that pad's only load: the template top's other
// users of the board clock take the output that hands it on.
void passBoardClockOn(const PlannedClock& clock, std::map<std::string, std::string>& files) {
  const auto output = PLLPlanner::passedOnOutput(clock.request);
  // All three must hold before a file is touched: the plan records a pad choice, the choice is the
  // pad, and the request has an output that hands the input on.
  if (!clock.plan.padChoice || !clock.plan.padChoice->pad() || !output) return;
  const auto top = std::string(ProjectCreator::topModule);
  for (auto& [path, text] : files) {
    if (!path.ends_with(".v") && !path.ends_with(".sv")) continue;
    // A file without another user of the clock keeps its text, and so does one for which the
    // rewrite gives no result.
    if (!ClockGenerator::usesInputElsewhere(text, top, clock.request)) continue;
    if (auto passed = ClockGenerator::passingInputOn(text, top, clock.request, *output)) text = std::move(*passed);
  }
}

// Plans each core against the project and files as the cores before it left them. A failure can
// leave the plan partly extended, which does no harm because `plan` then returns only the failure.
std::expected<void, CreateFailure> addCores(const ProjectCreator::Request& request, const ProjectTemplate& manifest,
                                      const BoardDefinition& board, ProjectCreator::Plan& plan) {
  auto ids = manifest.cores.value_or(std::vector<std::string>{});
  if (rgmiiClock(manifest, board)) ids.insert(ids.end(), {"eth_udp_stack_rgmii", "eth_rgmii_phy"});
  for (const auto& id : ids) {
    // Without a library the lookup gives null, so a template that asks for a core fails with that
    // core's id, while one that asks for none goes through.
    const LibraryCore* core = request.library ? request.library->coreForFamily(id, plan.project.target.family) : nullptr;
    if (!core) return std::unexpected(CreateFailure{CreateFailure::MissingCore{id}});
    const auto& entries = plan.project.cores;
    // Compares the id of the core that was found, not the id asked for, and looks at the project
    // afresh each round, so a core that an earlier round added counts as present.
    if (entries && std::ranges::any_of(*entries, [&](const CoreEntry& e) { return e.id == core->manifest.id; }))
      continue;
    auto added = CoreAdding::plan(*core, *request.library, plan.project, {}, {}, plan.files);
    if (!added) return std::unexpected(CreateFailure{CreateFailure::Core{added.error()}});
    // A write to a path that is already planned replaces its text.
    for (auto& [path, text] : added->writes) plan.files[path] = std::move(text);
    plan.project = std::move(added->project);
  }
  return {};
}

// Takes each picture from the template's bytes through decoding and conversion to Verilog text,
// and records the request in the project only once all of that has worked. The bytes come from
// `loaded` because planTemplate fills `plan.data` only at its end.
std::expected<void, CreateFailure> addImages(const ProjectTemplate& manifest, const LoadedTemplate& loaded,
                                       ProjectCreator::Plan& plan) {
  for (const auto& image : manifest.images.value_or(std::vector<ImageROMRequest>{})) {
    const auto fail = [&](std::optional<ImageConverter::Problem> problem) {
      return std::unexpected(CreateFailure{CreateFailure::TemplateImage{image.name, image.source, std::move(problem)}});
    };
    // The name becomes a module and a file name in src/images/.
    if (!isValidModuleName(image.name)) return fail(std::nullopt);
    const auto bytes = loaded.data.find(image.source);
    if (bytes == loaded.data.end()) return fail(ImageConverter::Problem{ImageConverter::Problem::Unreadable{image.source}});
    // The bytes are stored in a string while the decoder takes unsigned ones; the span looks at
    // them in place and copies nothing.
    const auto* start = reinterpret_cast<const std::uint8_t*>(bytes->second.data());
    const auto picture = PNGDecoder::decode(std::span(start, bytes->second.size()));
    if (!picture) return fail(ImageConverter::Problem{ImageConverter::Problem::NotAPNG{picture.error()}});
    const auto contents = ImageConverter::convert(*picture, image);
    if (!contents) return fail(contents.error());
    plan.files["src/images/" + image.name + ".v"] = ImageROMGenerator::fileText(image, *contents);
    // The list stays absent in a project without images and is made with the first one.
    if (!plan.project.images) plan.project.images.emplace();
    plan.project.images->push_back(image);
  }
  return {};
}

// Unlike a picture, a font source is text and is looked up among the planned files, so this must
// run after rendering has filled them. A source that the template holds only in its data is
// reported as unreadable.
std::expected<void, CreateFailure> addFonts(const ProjectTemplate& manifest, ProjectCreator::Plan& plan) {
  for (const auto& font : manifest.fonts.value_or(std::vector<FontROMRequest>{})) {
    const auto fail = [&](std::optional<FontConverter::Problem> problem) {
      return std::unexpected(CreateFailure{CreateFailure::TemplateFont{font.name, font.source, std::move(problem)}});
    };
    // The name goes into a file path below, so it is checked before anything is built from it.
    if (!isValidModuleName(font.name)) return fail(std::nullopt);
    const auto text = plan.files.find(font.source);
    if (text == plan.files.end()) return fail(FontConverter::Problem{FontConverter::Problem::Unreadable{font.source}});
    const auto read = BitmapFontReader::read(text->second, font.source);
    if (!read) return fail(FontConverter::Problem{FontConverter::Problem::Font{read.error()}});
    const auto contents = FontConverter::rasterize(read->cellWidth, read->cellHeight, read->glyphs, font);
    if (!contents) return fail(contents.error());
    plan.files["src/fonts/" + font.name + ".v"] = FontROMGenerator::moduleFileText(
        font, contents->cellWidth, contents->cellHeight, contents->firstCode, contents->count, contents->missing);
    if (!plan.project.fonts) plan.project.fonts.emplace();
    plan.project.fonts->push_back(font);
  }
  return {};
}

// Fills the plan step by step and returns at the first failure. The board is required because the
// clocks and the rendering are both worked out from it.
std::expected<void, CreateFailure> planTemplate(const ProjectCreator::Request& request, const LoadedTemplate& loaded,
                                          ConstraintFormat format, ProjectCreator::Plan& plan) {
  if (!request.board) return std::unexpected(CreateFailure{CreateFailure::TemplateNeedsBoard{}});
  const auto& board = *request.board;
  const auto& manifest = loaded.manifest;
  auto clocks = planClocks(request, manifest, board);
  if (!clocks) return std::unexpected(clocks.error());

  TemplateRenderer::AchievedClocks achieved;
  // Stored by clock name, so the renderer gets the frequencies the PLL really reaches, not those
  // the template asked for.
  for (const auto& clock : *clocks) achieved.emplace(clock.request.name, clock.plan.achievedMHz());
  auto rendered = TemplateRenderer::render(loaded, board, format, plan.project.name, achieved);
  if (!rendered) return std::unexpected(CreateFailure{CreateFailure::Template{rendered.error()}});
  // Replaces the whole map, so it has to come before every step that adds a file.
  plan.files = std::move(rendered->files);

  if (auto cores = addCores(request, manifest, board, plan); !cores) return cores;
  // Comes after the cores, whose files are then searched too, and before the generated clock
  // modules join the map, so those are not rewritten.
  for (const auto& clock : *clocks) passBoardClockOn(clock, plan.files);
  for (const auto& clock : *clocks) {
    // The project records the achieved frequencies, and the module text is made from the same
    // request, so the two agree.
    const auto stored = clock.request.withAchievedFrequencies(clock.plan.achievedMHz());
    plan.files["src/clocks/" + stored.name + ".v"] = ClockGenerator::moduleText(stored, clock.plan);
    if (!plan.project.clocks) plan.project.clocks.emplace();
    plan.project.clocks->push_back(stored);
  }
  if (auto images = addImages(manifest, loaded, plan); !images) return images;
  if (auto fonts = addFonts(manifest, plan); !fonts) return fonts;
  plan.data = loaded.data;
  return {};
}

// Has no failure to report. The hint names the very path the constraints are stored under, so the
// comment in src/top.v points at a file of the project: with the extension "xdc" and no board,
// both say constraints/pins.xdc.
void planStarter(const ProjectCreator::Request& request, const DeviceDatabase& database, ConstraintFormat format,
                 ProjectCreator::Plan& plan) {
  const std::string extension(fileExtension(format));
  std::string path, hint, constraints;
  if (request.board) {
    path = ProjectCreator::boardConstraintsPath(*request.board, format);
    hint = "Add ports named like the signals in " + path + ".";
    constraints = ConstraintReader::boardConstraintsFile(*request.board, format);
  } else {
    path = "constraints/pins." + extension;
    hint = "Add your ports here and their pins in " + path + ".";
    const auto* device = database.deviceWithID(request.target.family, request.target.device);
    // The device's id stands in when the database has no entry for it.
    constraints = ConstraintReader::pinConstraintsStarter(format, device ? device->displayName : request.target.device);
  }
  plan.files = {{"src/top.v", ProjectCreator::topModuleText(plan.project.name, hint)}, {path, constraints}};
}

bool somethingAt(const fs::path& path) {
  // symlink_status looks at a link itself, so one whose target is gone still counts as something.
  // A status that can't be read isn't not_found either, so a doubtful path counts as taken.
  std::error_code error;
  return fs::symlink_status(path, error).type() != fs::file_type::not_found;
}

// The visible entries of a folder; a folder that can't be listed has none.
std::set<fs::path> entriesOf(const fs::path& folder) {
  // Holds bare names, those with a leading dot included, so that `write` can compare the folder
  // before and after a failure. A listing error ends the loop instead of throwing.
  std::set<fs::path> entries;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    entries.insert(it->path().filename());
  return entries;
}

// Writes the planned files below the folder, each new, in path order.
std::expected<void, CreateFailure> writeFiles(const fs::path& folder, const std::map<std::string, std::string>& files) {
  const FolderBoundary boundary(folder);
  // The first refused path or failed write ends the loop with the earlier files already on disk;
  // `write` clears them away.
  for (const auto& [relative, bytes] : files) {
    auto path = safeJoin(folder, relative);
    if (!path) return std::unexpected(CreateFailure{CreateFailure::UnsafePath{path.error()}});
    if (auto written = boundary.createFile(*path, bytes); !written)
      return std::unexpected(CreateFailure{CreateFailure::Write{written.error()}});
  }
  return {};
}

}  // namespace

// The name becomes a folder and the stem of the project file, so a slash would lead into another
// folder and a leading dot would hide both. Blanks are trimmed only for this test; the caller's
// text is not changed.
bool ProjectCreator::isValidName(std::string_view name) {
  const auto text = trimmedOfBlanks(name);
  return !text.empty() && text.find_first_of("/:") == std::string::npos && !text.starts_with('.');
}

// The project name is folded because a line break in it would end the comment and turn the rest
// into Verilog. The hint goes in as it is, so it must be a single line. The module name is spelled
// out here and has to stay equal to `topModule`.
std::string ProjectCreator::topModuleText(std::string_view projectName, std::string_view hint) {
  return "// " + TemplateRenderer::foldedToOneLine(projectName) + ": top-level module.\n// " + std::string(hint) +
         "\n\nmodule top (\n);\n\nendmodule\n";
}

// With "Blink" and "Blink 2" in the folder, counts 1 and 2 are taken and "Blink 3" is returned.
// Nothing is reserved, so `write` looks at the folder again.
std::string ProjectCreator::uniqueName(const std::string& base, const fs::path& folder) {
  for (std::int64_t count = 1;; ++count) {
    const auto candidate = count == 1 ? base : base + " " + std::to_string(count);
    if (!somethingAt(folder / candidate)) return candidate;
  }
}

// Cuts one closing full stop, so that a planner's message reads like the reasons written out in
// this file, which have none.
std::string ProjectCreator::clockReason(const PLLPlanner::Failure& failure) {
  auto message = failure.message();
  if (message.ends_with('.')) message.pop_back();
  return message;
}

std::expected<ClockRequest, CreateFailure> ProjectCreator::validateClock(const std::string& name,
                                                                   const std::vector<double>& outputs,
                                                                   const BoardDefinition& board) {
  // The name becomes a module and a file in src/clocks/, so the whole of it must match: "clk_25"
  // passes, "2x_clk" fails at its first character. The static expression is built on the first
  // call and reused.
  static const Regex verilogName("[A-Za-z_][A-Za-z0-9_]*");
  const auto clk = std::ranges::find(board.clocks, "clk", &BoardClock::name);
  if (clk == board.clocks.end()) return std::unexpected(CreateFailure{CreateFailure::TemplateClock{name, "the board has no clk"}});
  if (!verilogName.matchWhole(name)) return std::unexpected(CreateFailure{CreateFailure::TemplateClock{name, "not a Verilog name"}});
  ClockRequest request;
  request.name = name;
  request.inputMHz = clk->frequencyMHz;
  request.inputPort = clk->name;
  request.inputPin = clk->pin;
  for (const double mhz : outputs) request.outputs.push_back({mhz, std::nullopt, std::nullopt});
  // Callers must go on with the request returned here, not with the outputs they passed in: it is
  // the one planClocks plans and passBoardClockOn searches for an output that hands the input on.
  return PLLPlanner::keepingInputClock(std::move(request), board.target);
}

// The Ethernet clock comes after the manifest's own. Whoever computes `clockResults` beforehand
// needs an entry for each name in this list, the added one included.
std::vector<ProjectTemplate::TemplateClock> ProjectCreator::templateClocks(const ProjectTemplate& manifest,
                                                                           const BoardDefinition& board) {
  auto clocks = manifest.clocks.value_or(std::vector<ProjectTemplate::TemplateClock>{});
  if (auto eth = rgmiiClock(manifest, board)) clocks.push_back(std::move(*eth));
  return clocks;
}

std::expected<ProjectCreator::Plan, CreateFailure> ProjectCreator::plan(const Request& request,
                                                                  const DeviceDatabase& database) {
  // Surrounding space is refused, not trimmed away, because the name is used unchanged for the
  // folder and the project file.
  if (trimmedOfSpace(request.name) != request.name || !isValidName(request.name))
    return std::unexpected(CreateFailure{CreateFailure::InvalidName{}});
  if (auto issues = request.target.issues(database); !issues.empty())
    return std::unexpected(CreateFailure{CreateFailure::InvalidTarget{std::move(issues)}});
  const auto* family = database.familyWithID(request.target.family);
  // An unknown family fails with an empty list of issues; without it there is no constraint format
  // to plan with.
  if (!family) return std::unexpected(CreateFailure{CreateFailure::InvalidTarget{}});
  const auto format = family->constraintFormat;

  Plan plan;
  plan.project = Project::newProject(request.name, request.target, format, std::string(topModule),
                                     request.board ? std::optional(request.board->id) : std::nullopt);
  // Has to follow newProject, whose target it overwrites with the board's, and to precede the file
  // planning, where addCores picks cores by the project's family.
  if (request.board) applyBoard(plan.project, *request.board);
  if (request.projectTemplate) {
    if (auto planned = planTemplate(request, *request.projectTemplate, format, plan); !planned)
      return std::unexpected(planned.error());
  } else {
    planStarter(request, database, format, plan);
  }
  return plan;
}

std::expected<ProjectFile, CreateFailure> ProjectCreator::write(const Request& request, const DeviceDatabase& database) {
  auto planned = plan(request, database);
  if (!planned) return std::unexpected(planned.error());
  const fs::path folder = request.location / request.name;
  // Noted before anything is made, because it decides how a failure is cleaned up.
  const bool existed = somethingAt(folder);
  std::set<fs::path> before;
  if (existed) {
    // Hidden entries don't count as content, so a folder holding only ".git" is accepted; `before`
    // then remembers ".git" so that a failure leaves it in place.
    if (ProjectCreator::hasVisibleEntry(folder)) return std::unexpected(CreateFailure{CreateFailure::FolderNotEmpty{folder}});
    before = entriesOf(folder);
  } else {
    std::error_code error;
    // writes: the new project's own folder where the user picked in the New Project panel
    fs::create_directories(folder, error);
    if (error) return std::unexpected(CreateFailure{CreateFailure::Write{FileError{folder.string(), error}}});
  }

  // Called on the spot, so that an early return from any step ends at the same clean-up below.
  auto written = [&]() -> std::expected<ProjectFile, CreateFailure> {
    if (auto skeleton = ProjectLayout::writeSkeleton(folder); !skeleton)
      return std::unexpected(CreateFailure{CreateFailure::Write{skeleton.error()}});
    if (auto files = writeFiles(folder, planned->files); !files) return std::unexpected(files.error());
    if (auto data = writeFiles(folder, planned->data); !data) return std::unexpected(data.error());
    // Reached only when the skeleton, the texts and the data are written, so a folder that holds
    // this file got everything that was planned.
    auto saved = ProjectFile::save(planned->project,
                                   folder / (request.name + "." + std::string(ProjectFile::currentExtension)));
    if (!saved) return std::unexpected(CreateFailure{CreateFailure::Save{saved.error()}});
    return std::move(*saved);
  }();
  if (written) return written;

  // Whatever this write made goes again, so that the same request can be
  // tried once more; what was there before stays.
  std::error_code ignored;
  // Errors of the clean-up are dropped, so the caller learns why the write failed, not what the
  // tidying ran into.
  if (!existed) {
    fs::remove_all(folder, ignored);  // writes: removes the new project's own folder it made, on a failure
  } else {
    const FolderBoundary boundary(folder);
    // With ".git" in `before` and ".git", "src" and "constraints" found now, the last two are
    // removed.
    for (const auto& entry : entriesOf(folder))
      if (!before.contains(entry)) (void)boundary.removeAll(entry);
  }
  return written;
}

// Returns at the first visible name; a missing folder can't be listed and gives false.
bool ProjectCreator::hasVisibleEntry(const fs::path& folder) {
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    if (!it->path().filename().string().starts_with('.')) return true;
  return false;
}

}  // namespace quarnel
