/*
 * Keeps the choices for a new project consistent with each other and writes the project on a
 * worker. load reads devices, boards, templates and cores in the background; apply publishes them
 * and makes the first choices. From then on a setter stores its value and derives what hangs on
 * it: a board picks the template, a template or location the suggested name, a family or device
 * the package and speed. validationMessage and request read the result, and create checks both
 * before it hands copies to the worker. The values are set on the main executor, so the background
 * jobs return their results instead of writing here.
 */
#include "workspace/NewProjectModel.hpp"

#include "project/ProjectTrust.hpp"

#include "creation/GitSupport.hpp"
#include "devices/XilinxClockSites.hpp"
#include "support/ByteCountText.hpp"
#include "support/Files.hpp"
#include "support/ListText.hpp"
#include "support/UserFolders.hpp"
#include "support/TextLines.hpp"

#include <algorithm>
#include <thread>

namespace quarnel {

namespace fs = std::filesystem;

// What the background load hands to apply in one piece. When the database is an error the rest is
// left empty, and cores stay unset too when the services bring their own library.
struct NewProjectModel::Loaded {
  std::expected<DeviceDatabase, DeviceDatabase::LoadError> database;
  BoardLibrary boards;
  TemplateLibrary templates;
  std::optional<CoreLibrary> cores;
};

namespace {

// Fills just the services the caller left out, so that one can be replaced without the others. The
// library and the language code get no default: their absence has a meaning of its own and is
// tested where they are used.
NewProjectModel::Services withDefaults(NewProjectModel::Services services) {
  if (!services.readDevices)
    services.readDevices = []() -> std::optional<std::string> {
      auto bytes = readFile(resourcesFolder() / "Devices.json");
      return bytes ? std::optional(std::move(*bytes)) : std::nullopt;
    };
  if (!services.makeResolver)
    services.makeResolver = [] {
      ToolResolver resolver;
      resolver.wellKnownFolders = ToolResolver::defaultWellKnownFolders();
      return resolver;
    };
  if (!services.planClock)
    services.planClock = [](const ClockRequest& request, const DeviceTarget& target, const ToolResolver& resolver,
                            std::stop_token stop) {
      return PLLPlanner::run(request, target, PLLPlanner::lookupThrough(resolver), stop);
    };
  if (!services.locateGit)
    services.locateGit = [] { return GitSupport::locate({}); };
  return services;
}

bool hasBlankEnds(std::string_view text) { return trimmedOfBlanks(text) != text; }

// The first logic count the device's resources know: LUT4, CPE, LUT6.
std::optional<std::int64_t> logicSize(const DeviceResources& resources) {
  // A device with none of the three counts gives nothing, and the size tests then let the template
  // through rather than refuse it on a guess.
  if (resources.lut4) return resources.lut4;
  if (resources.cpe) return resources.cpe;
  return resources.lut6;
}

bool offersUses(const ProjectTemplate& manifest, const BoardDefinition& board) {
  return TemplateRenderer::missingUses(manifest, board).empty();
}

}  // namespace

NewProjectModel::NewProjectModel(Executor& main, Services services)
    : main_(main), services_(withDefaults(std::move(services))), tasks_(main) {
  // Asked once, here; create uses the remembered answer.
  gitLocation_ = services_.locateGit();
  const auto remembered =
      services_.defaults ? services_.defaults->get<std::string>(std::string(locationKey)) : std::nullopt;
  location.set(remembered ? Path(*remembered) : services_.documents);
}

bool NewProjectModel::useGit() const {
  // Git is on until the user turns it off, and also when there is no store to ask.
  return !services_.defaults || services_.defaults->get<bool>(std::string(gitKey), true);
}

void NewProjectModel::setUseGit(bool use) {
  if (services_.defaults) services_.defaults->set(std::string(gitKey), use);
  gitChoice.notify();
}

void NewProjectModel::setMode(Mode value) {
  // The mode is stored before the name is made, since the name's base depends on it. The other
  // setters keep the same order: first the value, then what reads it.
  mode.set(value);
  makeAutomaticName();
}

void NewProjectModel::setBoardID(std::optional<std::string> value) {
  boardID.set(std::move(value));
  // Names the project as well, so no separate call is needed here.
  chooseTemplate();
}

void NewProjectModel::setTemplateID(std::string value) {
  templateID.set(std::move(value));
  makeAutomaticName();
}

void NewProjectModel::setFamily(std::string value) {
  family.set(std::move(value));
  // The old device may not belong to the new family; resolvePart replaces it with one that does.
  resolvePart();
}

void NewProjectModel::setDevice(std::string value) {
  device.set(std::move(value));
  resolvePart();
}

void NewProjectModel::setPackage(std::optional<std::string> value) { package.set(std::move(value)); }
void NewProjectModel::setSpeed(std::optional<std::string> value) { speed.set(std::move(value)); }

void NewProjectModel::setLocation(Path value) {
  location.set(std::move(value));
  makeAutomaticName();
}

void NewProjectModel::setTypedName(std::string text) {
  // An emptied field stays empty, and refused, rather than refilled under
  // the user's keys; the next choice names the project again.
  nameIsEdited.set(!text.empty());
  name.set(std::move(text));
}

void NewProjectModel::load(const BoardScanner::Locations& locations) {
  loading_ = true;
  tasks_.start(
      [locations, readDevices = services_.readDevices, custom = bool(services_.library)](std::stop_token) {
        Loaded loaded;
        const auto bytes = readDevices();
        loaded.database = bytes ? DeviceDatabase::decodeForThisHost(*bytes)
                                : std::unexpected(DeviceDatabase::LoadError{DeviceDatabase::LoadError::NotFound{}});
        // The board scan needs the database, so without one nothing further is read and apply
        // shows the error.
        if (!loaded.database) return loaded;
        // The board scan and the templates (with the cores of the same
        // packs) are read side by side.
        {
          // The scan writes loaded.boards alone while this thread fills templates and cores, so
          // the two don't touch the same member. The thread joins at the closing brace; without
          // that inner block the result could be returned while the scan still writes to it.
          std::jthread scan([&] { loaded.boards = BoardScanner::scan(locations, &*loaded.database).library; });
          const auto packs = PackLoader::loadPacks({locations.builtInPacks, locations.installedPacks});
          loaded.templates = TemplateLibrary::build(packs);
          // A library from the services takes precedence in coreLibrary, so building one here
          // would be wasted work.
          if (!custom) {
            std::vector<Pack> all;
            for (const auto& pack : packs.packs) all.push_back(pack.pack);
            loaded.cores = CoreLibrary::build(all);
          }
        }
        return loaded;
      },
      [this](Loaded loaded) { apply(std::move(loaded)); });
}

void NewProjectModel::apply(Loaded loaded) {
  loading_ = false;
  // Database, boards and templates keep their earlier values on failure; validationMessage gives
  // this error as long as there is no database.
  if (!loaded.database) {
    loadError.set("The device database couldn't be loaded: " + loaded.database.error().text());
    return;
  }
  // Cores, database, boards and templates must all be in place before the first choice below,
  // because choosing a board filters the templates by every one of them.
  loadedCores_ = std::move(loaded.cores);
  database.set(std::move(*loaded.database));
  boards.set(std::move(loaded.boards));
  templates.set(std::move(loaded.templates));

  std::optional<std::string> choice;
  const auto remembered =
      services_.defaults ? services_.defaults->get<std::string>(std::string(boardKey)) : std::nullopt;
  if (remembered) {
    // The stored id is translated to its present one first, and counts only if a board with that
    // id is still there; otherwise the first board of the library is chosen.
    const auto current = boards->currentID(*remembered);
    if (std::ranges::any_of(boards->entries, [&](const auto& e) { return e.board.id == current; })) choice = current;
  }
  if (!choice && !boards->entries.empty()) choice = boards->entries.front().board.id;
  setBoardID(choice);
  // With no boards there is nothing to pick in board mode, so the part mode is shown. setMode
  // makes the name itself, hence the direct call only where the mode needn't change.
  if (boards->entries.empty()) {
    if (mode.get() == Mode::part) makeAutomaticName();
    else setMode(Mode::part);
  }
  // Must follow the setting of the database, as resolvePart does nothing without one. It also
  // fills in the device, package and speed, so a part is ready when the user switches modes.
  setFamily(database.get()->families.empty() ? std::string() : database.get()->families.front().id);
  makeAutomaticName();
}

void NewProjectModel::chooseTemplate() {
  const auto available = availableTemplates();
  // A template the new board also offers is kept, so trying several boards doesn't lose the
  // choice. Otherwise the first one offered is taken, or an empty id, which stands for no
  // template.
  const bool keeps = std::ranges::any_of(available, [&](const auto& t) { return t.manifest.id == templateID.get(); });
  if (!keeps) setTemplateID(available.empty() ? std::string() : available.front().manifest.id);
  // setTemplateID has named the project already, but it isn't called when the template is kept.
  makeAutomaticName();
}

void NewProjectModel::makeAutomaticName() {
  // A name the user typed is never replaced; clearing the field lifts this.
  if (nameIsEdited.get()) return;
  // The base is the template's id in board mode, else the board's id as a file name, and “design”
  // for a bare part or when no board is chosen. A template “blinky” so suggests “blinky”, which
  // uniqueName fits to what the location already holds.
  std::string base = "design";
  if (mode.get() == Mode::board && !templateID->empty()) {
    base = templateID.get();
  } else if (mode.get() == Mode::board) {
    if (const auto board = selectedBoard()) base = TemplateRenderer::fileStem(board->id);
  }
  name.set(ProjectCreator::uniqueName(base, location.get()));
}

void NewProjectModel::resolvePart() {
  // Also the state before the load has finished, when setters may already be called.
  if (!database.get() || family->empty()) return;
  const auto resolved = database.get()->resolveTarget({family.get(), device.get(), package.get(), speed.get()});
  // The resolver may answer with another device, for example after a change of family. Storing it
  // runs this method again, and package and speed are set in the last round alone. The rounds end
  // when the resolver returns the device it was given, so a device it suggests must resolve to
  // itself.
  if (resolved.device != device.get()) return setDevice(resolved.device);  // resolves once more
  setPackage(resolved.package);
  setSpeed(resolved.speed);
}

std::optional<BoardDefinition> NewProjectModel::selectedBoard() const {
  if (!boardID.get()) return std::nullopt;
  // An id that no board has gives nothing, the same as no choice at all.
  const auto* entry = boards->entry(*boardID.get());
  return entry ? std::optional(entry->board) : std::nullopt;
}

std::vector<DeviceEntry> NewProjectModel::devices() const {
  return database.get() ? database.get()->devicesInFamily(family.get()) : std::vector<DeviceEntry>{};
}

std::optional<DeviceEntry> NewProjectModel::selectedDevice() const {
  const auto* entry = database.get() ? database.get()->deviceWithID(family.get(), device.get()) : nullptr;
  return entry ? std::optional(*entry) : std::nullopt;
}

bool NewProjectModel::familyUsesPackage() const {
  const auto* f = database.get() ? database.get()->familyWithID(family.get()) : nullptr;
  return f && f->hasAxis(DeviceAxis::package);
}

bool NewProjectModel::familyUsesSpeed() const {
  const auto* f = database.get() ? database.get()->familyWithID(family.get()) : nullptr;
  return f && f->hasAxis(DeviceAxis::speed);
}

std::optional<DeviceTarget> NewProjectModel::target() const {
  // The board's own target is used whole; family, device, package and speed chosen for a part play
  // no role in this mode and are kept for a switch back.
  if (mode.get() == Mode::board) {
    const auto board = selectedBoard();
    return board ? std::optional(board->target) : std::nullopt;
  }
  if (family->empty() || device->empty()) return std::nullopt;
  // Package and speed are passed on only if the family has that axis, so a value left over from
  // another family can't get into the target.
  return DeviceTarget{family.get(), device.get(), familyUsesPackage() ? package.get() : std::nullopt,
                      familyUsesSpeed() ? speed.get() : std::nullopt};
}

std::optional<CoreLibrary> NewProjectModel::coreLibrary() const {
  // A library service is asked anew at each call and so can follow installed packs; the loaded
  // cores are fixed until the next load.
  return services_.library ? services_.library() : loadedCores_;
}

std::optional<ProjectCreator::Request> NewProjectModel::request() const {
  const auto chosen = target();
  if (!chosen) return std::nullopt;
  ProjectCreator::Request made{name.get(), location.get(), *chosen, std::nullopt, std::nullopt, std::nullopt, {}};
  if (mode.get() == Mode::board) {
    made.board = selectedBoard();
    // The templates are looked up afresh, so one that no longer suits the board is left out of the
    // request. The list is this call's own copy, which is why the match can be moved out of it. A
    // bare part gets no board, template or library.
    for (auto& candidate : availableTemplates())
      if (!templateID->empty() && candidate.manifest.id == templateID.get()) made.projectTemplate = std::move(candidate);
    made.library = coreLibrary();
  }
  return made;
}

std::optional<std::string> NewProjectModel::validationMessage() const {
  // While the load is still running there may be no error to give, so an empty answer doesn't
  // prove that a project can be made; create therefore tests the database itself.
  if (!database.get()) return loadError.get();
  if (!target()) return mode.get() == Mode::part ? "Choose a device." : "Choose a board.";
  if (name->empty()) return "Enter a name for the project.";
  // isValidName doesn't cover blanks at the ends, so they are tested beside it.
  if (!ProjectCreator::isValidName(name.get()) || hasBlankEnds(name.get()))
    return "A project name can't contain “/” or “:”, start with a dot, or start or end with a space.";
  // The disk is asked last, once the name is known to be a usable folder name.
  if (ProjectCreator::hasVisibleEntry(projectFolder())) return "A folder named “" + name.get() + "” already exists in this location.";
  return std::nullopt;
}

std::vector<LoadedTemplate> NewProjectModel::availableTemplates() const {
  // Without a board no template is offered, since each is judged by what the board has.
  const auto board = selectedBoard();
  if (!board) return {};
  const auto cores = coreLibrary();
  std::vector<LoadedTemplate> kept;
  for (auto& candidate : TemplateLibrary::available(templates->templates, *board)) {
    const auto& manifest = candidate.manifest;
    if (database.get() && manifest.minimumLUT4) {
      const auto* d = database.get()->deviceWithID(board->target.family, board->target.device);
      const auto size = d ? logicSize(d->resources) : std::nullopt;
      // A template that asks for 8000 cells is dropped on a part with 5280, and kept when the
      // device or its size is unknown. note makes the same comparison and must be changed together
      // with this one, or a template could vanish without a reason.
      if (size && *size < *manifest.minimumLUT4) continue;
    }
    // Without a core library this test is skipped and the template stays offered.
    if (cores && !cores->unsuitableCores(manifest.cores.value_or(std::vector<std::string>{}), board->target.family).empty())
      continue;
    kept.push_back(std::move(candidate));
  }
  return kept;
}

std::vector<std::pair<LoadedTemplate, std::string>> NewProjectModel::unavailableTemplates() const {
  const auto board = selectedBoard();
  if (!board) return {};
  const auto cores = coreLibrary();
  std::vector<std::pair<LoadedTemplate, std::string>> found;
  // Goes through all templates, not just the offered ones; those without a reason against them are
  // left out.
  for (const auto& candidate : templates->templates)
    if (auto why = note(candidate, *board, cores)) found.emplace_back(candidate, std::move(*why));
  return found;
}

// Gives the first reason that applies, in a fixed order: missing pins, an unsupported family, an
// unsuitable core, too few cells. A template that fails several tests shows one of them, and the
// next once that is solved.
std::optional<std::string> NewProjectModel::note(const LoadedTemplate& candidate, const BoardDefinition& board,
                                                 const std::optional<CoreLibrary>& cores) const {
  const auto& manifest = candidate.manifest;
  const auto familyName = [&](const std::string& id) {
    const auto* f = database.get() ? database.get()->familyWithID(id) : nullptr;
    // A family the database doesn't know is shown by its id, so the sentence never has a gap.
    return f ? f->displayName : id;
  };
  if (auto missing = TemplateRenderer::missingUses(manifest, board); !missing.empty()) {
    // A 7-series board with its HDMI pins lacks nothing itself when only
    // the clock-site table is missing: adding pins wouldn't help.
    const bool noClockSites = board.target.family == "xilinx7" && !XilinxClockSites::shared() &&
                              !TemplateRenderer::topPorts(TemplateUse::hdmi, board).empty() &&
                              std::erase(missing, TemplateUse::hdmiHighRate) > 0;
    // The condition above has a side effect: its last part takes hdmiHighRate out of missing, and
    // only when the parts before it hold. What is left are needs the user can meet by adding pins;
    // if nothing is left, the note on clock sites stands alone.
    const std::string sites = noClockSites ? std::string(noClockSitesNote) : "";
    if (missing.empty()) return sites;
    std::string needs;
    // Joined by semicolons because a need can hold commas itself: a missing clock and UART read
    // “Needs clk; uart_tx, uart_rx on the board”.
    for (const auto use : missing) needs += (needs.empty() ? "" : "; ") + boardNeed(use);
    std::string text = "Needs " + needs + " on the board: add them in Window ▸ Boards.";
    for (const auto& entry : boards->entries) {
      const auto& other = entry.board;
      // The first other board with the same family and device that lacks none of the uses is
      // named, as a choice that needs no new pins.
      if (other.id != board.id && other.target.family == board.target.family &&
          other.target.device == board.target.device && offersUses(manifest, other)) {
        text += " “" + other.name + "” has the same part with them.";
        break;
      }
    }
    return sites.empty() ? text : text + " " + sites;
  }
  if (const auto& unsupported = manifest.unsupportedFamilies;
      unsupported && std::ranges::find(*unsupported, board.target.family) != unsupported->end()) {
    // An alternative whose id no loaded template has is treated like none, and the sentence ends
    // without advice.
    const auto* alternative = manifest.alternative ? templates->templateWithID(*manifest.alternative) : nullptr;
    if (!alternative) return "Too fast for " + familyName(board.target.family) + ".";
    return "Too fast for " + familyName(board.target.family) + ": use “" +
           titleAndDescription(alternative->manifest).first + "”.";
  }
  if (cores) {
    const auto unsuitable = cores->unsuitableCores(manifest.cores.value_or(std::vector<std::string>{}), board.target.family);
    if (!unsuitable.empty()) {
      // One core is enough to rule the template out, so the first is named and the others aren't
      // listed.
      auto families = cores->families(unsuitable.front()).value_or(std::vector<std::string>{});
      // Gives a family's place in the database as the sort key. An unknown family, or a missing
      // database, gives the largest value and so sorts to the end.
      const auto position = [&](const std::string& id) -> std::size_t {
        if (!database.get()) return SIZE_MAX;
        const auto found = std::ranges::find(database.get()->families, id, &FamilyDescriptor::id);
        return found == database.get()->families.end() ? SIZE_MAX : std::size_t(found - database.get()->families.begin());
      };
      // Stable, so families that share the largest key keep the order in which the core lists
      // them.
      std::ranges::stable_sort(families, {}, position);
      std::vector<std::string> names;
      for (const auto& id : families) names.push_back(familyName(id));
      return "Needs the library core " + unsuitable.front() + ", which works on " + conjunctionText(names) + " only.";
    }
  }
  if (database.get() && manifest.minimumLUT4) {
    const auto* d = database.get()->deviceWithID(board.target.family, board.target.device);
    const auto size = d ? logicSize(d->resources) : std::nullopt;
    // Reached when nothing else stood against the template; an unknown size gives no reason, in
    // line with availableTemplates.
    if (size && *size < *manifest.minimumLUT4)
      return "Needs a part with about " + localNumber(double(*manifest.minimumLUT4), 0, 0) +
             " logic cells; this board's has " + localNumber(double(*size), 0, 0) + ".";
  }
  return std::nullopt;
}

std::pair<std::string, std::string> NewProjectModel::titleAndDescription(const ProjectTemplate& manifest) const {
  auto text = std::pair(manifest.name, manifest.description);
  // Name and description are replaced together, so they never mix two languages; without an entry
  // for the language the manifest's own texts stay.
  if (services_.languageCode && manifest.localized)
    if (const auto found = manifest.localized->find(*services_.languageCode); found != manifest.localized->end())
      text = {found->second.name, found->second.description};
  // Its sections speak of what the board has, as in the template's files; a
  // description they can't fill is shown as written.
  if (const auto board = selectedBoard(); board && text.second.find("{{") != std::string::npos)
    if (auto filled = TemplateRenderer::substitute(text.second, TemplateRenderer::boardValues(*board, name.get()),
                                                   "template.json"))
      text.second = std::move(*filled);
  return text;
}

std::string NewProjectModel::boardNeed(TemplateUse use) {
  // There is no default case, so a compiler that checks switches over enums can point out a use
  // without words.
  switch (use) {
    case TemplateUse::clk: return "clk";
    case TemplateUse::leds: return "led[0], led[1] …";
    case TemplateUse::buttons: return "btn[0] …";
    case TemplateUse::uart: return "uart_tx, uart_rx";
    case TemplateUse::hdmi: return "hdmi_clk_p/n, hdmi_d_p/n[0…2]";
    case TemplateUse::hdmiHighRate:
      return "HDMI pins on an AMD Xilinx 7-series part, with a known MMCM in their bank (1080p60)";
    case TemplateUse::spiLink: return "an SPI link from a controller (link_sclk, link_cs_n, link_mosi, link_miso)";
    case TemplateUse::ethernet:
      return "an Ethernet PHY on RMII or MII (its clocks, eth_rxd, eth_txd, eth_mdc, eth_mdio …)";
    case TemplateUse::pmod: return "a Pmod connector (a “PMOD …” group with an 8-bit bus)";
    case TemplateUse::sfp:
      return "an SFP+ cage on an AMD 7-series transceiver (sfp_refclk_p/n, sfp_txp/txn/rxp/rxn[0], "
             "sfp_tx_disable[0])";
  }
  return {};
}

void NewProjectModel::create(std::function<void(std::optional<Path>)> done) {
  // Refused at once and without setting createError: validationMessage already has the words for
  // the form.
  if (validationMessage() || !database.get()) return done(std::nullopt);
  auto made = request();
  if (!made) return done(std::nullopt);
  isCreating.set(true);
  // The wish and git's presence are settled here, so a change of the setting during the work has
  // no effect on this project.
  const bool git = useGit() && isGitAvailable();
  // The job gets its own copies of the request, the database, the resolver and the git location,
  // so the form can change while it runs. It is mutable because the planned clocks are entered
  // into its request.
  tasks_.start(
      [made = std::move(*made), db = *database.get(), resolver = services_.makeResolver(),
       plan = services_.planClock, gitLocation = git ? gitLocation_ : std::optional<Path>(),
       git](std::stop_token stop) mutable -> std::expected<ProjectFile, ProjectCreator::Failure> {
        // Clocks are planned before the write, which finds the results in the request under each
        // clock's name. This is skipped without a template and for the family named by
        // inProcessFamily. A clock that doesn't validate gets no entry.
        if (made.board && made.projectTemplate && made.target.family != ProjectCreator::inProcessFamily)
          for (const auto& clock : ProjectCreator::templateClocks(made.projectTemplate->manifest, *made.board))
            if (const auto request = ProjectCreator::validateClock(clock.name, clock.outputs, *made.board))
              made.clockResults[clock.name] = plan(*request, made.target, resolver, stop);
        auto written = ProjectCreator::write(made, db);
        // The project counts as made whatever git does.
        if (written && git)
          GitSupport::initGitRepository(written->file.url.parent_path(), gitLocation, stop, GitSupport::timeLimit,
                                        std::string(firstCommitMessage));
        return written;
      },
      [this, done = std::move(done)](std::expected<ProjectFile, ProjectCreator::Failure> written) {
        // Reset before either outcome is reported, so done and the observers of createError find
        // the model ready for another try.
        isCreating.set(false);
        if (!written) {
          // Set before done is called, so a caller that gets nothing can already read why.
          createError.set(failureMessage(written.error()));
          return done(std::nullopt);
        }
        // A project made here is the user's own: it asks for no trust of its own.
        ProjectTrust(services_.defaults).trustNewProject(written->file.url, written->project);
        // Remembered after a success alone: a failed try leaves the suggestions of the next new
        // project as they were. The board is stored in board mode only, so making a project for a
        // bare part doesn't touch it.
        if (services_.defaults) {
          services_.defaults->set(std::string(locationKey), location->string());
          if (mode.get() == Mode::board && boardID.get()) services_.defaults->set(std::string(boardKey), *boardID.get());
        }
        // The caller gets the project's folder, not the path of the project file in it.
        done(written->file.url.parent_path());
      });
}

std::string NewProjectModel::failureMessage(const ProjectCreator::Failure& failure) {
  using F = ProjectCreator::Failure;
  // There is no generic lambda, so each new kind of failure must be given words before this
  // compiles. Kinds that carry an error of their own pass its message on.
  return std::visit(
      Overloaded{
          [](const F::FolderNotEmpty& c) {
            // Shows the folder's last name alone, not its whole path.
            return "The folder “" + c.folder.filename().string() + "” already exists and isn't empty.";
          },
          [](const F::Template& c) { return "The template couldn't be filled in: " + c.failure.text(); },
          [](const F::MissingCore& c) {
            return "The template needs the library core “" + c.id + "”. Install its pack in Settings ▸ Packages.";
          },
          [](const F::Core& c) { return c.refusal.message(); },
          [](const F::TemplateClock& c) { return "The template's clock “" + c.name + "” couldn't be set up: " + c.reason + "."; },
          [](const F::TemplateImage& c) {
            // Without a problem attached the name itself was refused, so the sentence is about the
            // name; the font case below works the same way.
            return c.problem ? c.problem->message() : "“" + c.name + "” can't name a new image ROM module.";
          },
          [](const F::TemplateFont& c) {
            return c.problem ? c.problem->message() : "“" + c.name + "” can't name a new font ROM module.";
          },
          [](const F::InvalidName&) { return std::string("The project name can't be used as a folder name."); },
          [](const F::InvalidTarget&) { return std::string("The chosen part can't be used for a project."); },
          [](const F::TemplateNeedsBoard&) { return std::string("A template needs a board."); },
          [](const F::Write& c) { return c.error.message(); },
          [](const F::UnsafePath& c) { return c.path.message(); },
          [](const F::Save& c) { return c.failure.message(); },
      },
      failure.value);
}

}  // namespace quarnel
