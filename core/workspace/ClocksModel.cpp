// Clock blocks: the default request from the board's clock, the PLL
// planned off the main thread, the block written, its instance put into
// the top module, and the block removed.

#include "workspace/ClocksModel.hpp"

#include "boards/ConstraintReader.hpp"
#include "flow/PinReport.hpp"
#include "flow/instrumented/DesignClockNames.hpp"
#include "generation/clocks/ClockGenerator.hpp"
#include "generation/clocks/ICE40PLLOutputs.hpp"
#include "generation/clocks/PrimitivePLL.hpp"
#include "generation/memories/GeneratedBlock.hpp"
#include "devices/DeviceDatabase.hpp"
#include "support/CountText.hpp"
#include "support/DecimalText.hpp"
#include "support/Files.hpp"
#include "support/QuotedName.hpp"
#include "support/ReadableFile.hpp"
#include "workspace/ProblemExplainer.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/WorkspaceContext.hpp"
#include "support/FolderBoundary.hpp"

namespace quarnel {

namespace {

// A top module file is source text; anything this large is not one.
constexpr std::int64_t topFileLimit = 64 * 1024 * 1024;

// The two alternatives are a file error, which words itself, and a file over the size limit, for
// which the sentence is made here.
std::string readProblem(const std::variant<FileError, ReadLimitExceeded>& failure, const std::filesystem::path& file) {
  if (const auto* error = std::get_if<FileError>(&failure)) return error->message();
  return file.filename().string() + " is too large to be a Verilog source.";
}

}  // namespace

ClocksModel::ClocksModel(WorkspaceContext& context, ProjectBoardModel& projectBoard, GeneratedBlocksModel& blocks)
    : context_(context), projectBoard_(projectBoard), blocks_(blocks) {}

// Fills the request in steps that overwrite each other: fixed defaults, then the board's first
// clock, then a pin from the constraints, then an input from the project's clock blocks. The order
// matters, since each later source knows more about the actual design than the one before.
ClockRequest ClocksModel::newClockRequest(double mhz, std::string_view name) const {
  ClockRequest request;
  // These hold when there is no board, or one that lists no clocks.
  request.inputMHz = 12.0;
  request.inputPort = "clk";
  if (const auto board = projectBoard_.designBoard(); board && !board->clocks.empty()) {
    const auto& clock = board->clocks.front();
    request.inputMHz = clock.frequencyMHz;
    request.inputPort = clock.name;
    request.inputPin = clock.pin;
  }
  // Without a board the pin still decides the iCE40 PLL's form: a CORE PLL
  // on the PLL's own pad doesn't place.
  if (!request.inputPin) request.inputPin = constraintPin(*request.inputPort);
  if (const auto& open = context_.project.get()) {
    // The block being set up again is no other PLL to take the input from.
    const auto others = neighbours(name);
    const auto blocks = open->project.clocks.value_or(std::vector<ClockRequest>{});
    // An empty name means a new block, which has no stored settings to find.
    const auto own = name.empty() ? blocks.end() : std::ranges::find(blocks, name, &ClockRequest::name);
    // A block being edited keeps its stored input, unless that input is a wire the block drives
    // itself, which would make it its own source. In that case, and for a new block, a replacement
    // is looked for below.
    if (own != blocks.end() && !ClockGenerator::drivesWire(name, own->inputPort.value_or("clk"))) {
      request.inputPort = own->inputPort.value_or("clk");
      request.inputPin = own->inputPin;
      request.inputMHz = own->inputMHz;
    } else if (const auto instead = DesignClocks::replacement(others.blocks, open->project.target, *request.inputPort,
                                                               others.topModule())) {
      request.inputPort = instead->signal;
      request.inputMHz = instead->mhz.value_or(request.inputMHz);
      // The replacement is a signal made inside the design, so the pin found earlier no longer
      // belongs to the input.
      request.inputPin.reset();
    }
  }
  // An edited block keeps its name; a new one gets a default built from the frequency and made
  // unique among the names already taken.
  request.name = !name.empty() ? std::string(name)
                               : GeneratedBlockFiles::uniqueName(ClockRequest::defaultModuleName(mhz),
                                                                 blocks_.takenNames(&Project::clocks));
  request.outputs = {ClockRequest::Output{.mhz = mhz}};
  // Comes last so that the planner sees the finished request, with its input, pin and output.
  return keepingBoardClock(std::move(request));
}

// The other clock blocks and the top module, as seen from the block called `name`. Leaving that
// block out keeps it from competing with itself for a pad or a PLL; an empty name leaves none out.
ClocksModel::Neighbours ClocksModel::neighbours(std::string_view name) const {
  Neighbours found;
  const auto& open = context_.project.get();
  if (!open) return found;
  for (const auto& block : open->project.clocks.value_or(std::vector<ClockRequest>{}))
    if (block.name != name) found.blocks.push_back(block);
  const auto declarations = context_.moduleIndex.get()->declarationsByModule();
  // When several files declare the top, the first declaration counts, as elsewhere in this class.
  // Without one the top stays empty, and users of it have to allow for that.
  if (const auto top = declarations.find(open->project.top); top != declarations.end() && !top->second.empty())
    found.top = top->second.front().module;
  return found;
}

std::vector<DesignClock> ClocksModel::inputChoices(std::string_view name) const {
  const auto& open = context_.project.get();
  const auto board = projectBoard_.designBoard();
  // Both the project and its board are needed; without either there are no choices to offer.
  if (!open || !board) return {};
  const auto others = neighbours(name);
  return DesignClocks::inputChoices(others.blocks, open->project.target, *board, others.topModule());
}

std::optional<std::string> ClocksModel::padTakenText(std::string_view signal, std::string_view name) const {
  const auto& open = context_.project.get();
  if (!open) return std::nullopt;
  const auto others = neighbours(name);
  const auto* taker = DesignClocks::padTaking(others.blocks, open->project.target, signal, others.topModule());
  const auto instead = DesignClocks::replacement(others.blocks, open->project.target, signal, others.topModule());
  // The text needs both halves, the block that takes the pad and a signal to use in its place. If
  // either is missing nothing is said.
  if (!taker || !instead) return std::nullopt;
  return "\u201c" + std::string(signal) + "\u201d enters on the pad of " + taker->name +
         "'s PLL and can clock nothing else: take one of its outputs, such as " + instead->signal + " (" +
         formatDecimal(instead->mhz.value_or(0)) + " MHz).";
}

namespace {

/// Hands each instance below `module` to `take` by its path ("u_core.u_pll")
/// and type, a module instantiated twice twice; `take` says whether to
/// look below it.
template <class Take>
void walkInstances(const ModuleIndex::Declarations& declarations, const std::string& module, const std::string& path,
                   int depth, const Take& take) {
  const auto declared = declarations.find(module);
  // The depth limit ends the walk when modules instantiate each other in a circle. A type that
  // isn't declared in the project, such as a vendor primitive, ends its branch here too, after it
  // was handed to `take`.
  if (depth > 64 || declared == declarations.end() || declared->second.empty()) return;
  for (const auto& instance : declared->second.front().module.instances) {
    // Top-level instances have no leading dot: "u_core" first, then "u_core.u_pll" below it.
    const auto at = path.empty() ? instance.name : path + "." + instance.name;
    if (take(at, instance.type)) walkInstances(declarations, instance.type, at, depth + 1, take);
  }
}

/// The PLL primitives below `module` that no clock block holds: each by
/// its path and type.
void collectOwnPLLs(const ModuleIndex::Declarations& declarations, const std::string& module,
                    const std::set<std::string>& blocks, std::vector<std::string>& found) {
  walkInstances(declarations, module, "", 0, [&](const std::string& at, const std::string& type) {
    // For anything that isn't a PLL the answer says whether to look inside. A clock block is not
    // entered, because its PLL is already counted under the block's name and would be counted
    // twice.
    if (!PrimitivePLL::referencePin(type)) return !blocks.contains(type);
    found.push_back(at + " (" + type + ")");
    // A primitive has nothing below it worth visiting.
    return false;
  });
}

}  // namespace

// Explains why one more PLL would not fit, or gives nothing while there is room. The holders are
// the project's other clock blocks plus the PLLs the design instantiates itself.
std::optional<std::string> ClocksModel::pllsTakenText(std::string_view name) const {
  const auto& open = context_.project.get();
  const auto& database = DeviceDatabase::shared();
  if (!open || !database) return std::nullopt;
  const auto& target = open->project.target;
  const auto* device = database->deviceWithID(target.family, target.device);
  // An unknown PLL count gives no verdict; it is not the same as a count of 0, which is answered
  // below.
  if (!device || !device->resources.pll) return std::nullopt;
  const auto count = *device->resources.pll;
  const auto holders = neighbours(name).blocks;
  std::set<std::string> blocks;
  // Holds all clock blocks, including the one being edited, unlike `holders`. Its PLL is then
  // neither listed as a holder nor mistaken for one of the design's own.
  for (const auto& block : open->project.clocks.value_or(std::vector<ClockRequest>{})) blocks.insert(block.name);
  std::vector<std::string> names;
  for (const auto& holder : holders) names.push_back(holder.name);
  std::vector<std::string> own;
  collectOwnPLLs(context_.moduleIndex.get()->declarationsByModule(), open->project.top, blocks, own);
  for (const auto& pll : own) names.push_back("the design's own " + pll);
  // On a device with two PLLs, one other block gives 1 < 2 and no text; one other block and one
  // PLL of the design's own give 2, and the explanation follows.
  if (std::int64_t(names.size()) < count) return std::nullopt;
  // Has to come before the lists are used: with a count of 0 there may be no holder at all, and
  // the code below takes the first one.
  if (count == 0) return "The " + device->displayName + " has no PLL, so nextpnr can't place a clock block on it.";
  std::string list;
  // Joins the names as "a", "a and b" or "a, b and c".
  for (std::size_t i = 0; i < names.size(); ++i)
    list += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
  // Without other blocks the holders must be the design's own PLLs, so `own` has an entry here: at
  // least one name was needed to get this far. Its text "u_core.u_pll (TYPE)" is cut at the space
  // to leave the path.
  const auto instead =
      holders.empty() ? "Take the clock from an output of " + own.front().substr(0, own.front().find(' ')) + " instead."
                      : "Give " + (holders.size() == 1 ? holders.front().name : std::string("one of the clock blocks")) +
                            " another output instead (edit it, then + Add Output).";
  return "The " + device->displayName + " has " + countText(count, "PLL") + ", and " + list +
         (names.size() == 1 ? " holds it" : " hold them") + ": nextpnr can't place another. " + instead;
}

std::optional<DesignClock> ClocksModel::blockOutput(std::string_view signal, std::string_view name) const {
  const auto& open = context_.project.get();
  if (!open) return std::nullopt;
  const auto outputs = DesignClocks::of(neighbours(name).blocks, open->project.target, nullptr, nullptr);
  const auto* source = DesignClocks::named(outputs, signal);
  // Only a clock that a block makes counts. It is returned as a copy, because `source` points into
  // the local list.
  return source && source->block ? std::optional(*source) : std::nullopt;
}

// Looks through the project's constraint files in order and returns the first pin given to the
// port. An assignment without a pin doesn't end the search, so a later file can still supply one.
std::optional<std::string> ClocksModel::constraintPin(std::string_view port) const {
  const auto& files = context_.projectFiles.get();
  if (!files) return std::nullopt;
  std::vector<std::filesystem::path> paths;
  // Listed files may be relative, and are then taken from the project root.
  for (const auto& file : files->constraints) paths.push_back(file.is_absolute() ? file : context_.rootURL / file);
  for (const auto& file : PinReport::readConstraintFiles(paths, context_.rootURL)) {
    const auto read = ConstraintReader::parse(file.text, file.format);
    if (const auto* found = ConstraintReader::assignmentNamed(port, read.assignments); found && found->pin)
      return found->pin;
  }
  return std::nullopt;
}

ClockRequest ClocksModel::keepingBoardClock(ClockRequest request) const {
  const auto& open = context_.project.get();
  if (!open) return request;
  return PLLPlanner::keepingInputClock(std::move(request), open->project.target);
}

// Plans in the background and hands the result to `done`. Without a project `done` is called at
// once, before this method returns, so a caller can't count on it being deferred.
void ClocksModel::calculateClock(ClockRequest request, std::function<void(ClockPlan)> done) {
  const auto& open = context_.project.get();
  if (!open)
    return done(std::unexpected(
        PLLPlanner::Failure{PLLPlanner::Failure::Failed{std::string(WorkspaceContext::noProjectOpenText)}}));
  // An input from another block has no pin: the plan says where it comes from instead.
  const auto source = blockOutput(request.inputPort.value_or("clk"), request.name);
  std::optional<PLLPlanner::PadChoice> fromBlock;
  if (source) fromBlock = PLLPlanner::PadChoice{PLLPlanner::PadChoice::BlockOutput{source->signal, *source->block}};
  // The lookup refers to its resolver, which the worker therefore owns.
  context_.inBackground(
      [request = std::move(request), target = open->project.target, resolver = context_.makeResolver(),
       pin = open->project.toolchain, fromBlock = std::move(fromBlock)](std::stop_token stop) {
        // The worker uses only what was captured: its own request, target, resolver and toolchain.
        // A project that changes meanwhile therefore doesn't affect a plan under way.
        auto plan = PLLPlanner::run(request, target, PLLPlanner::lookupThrough(resolver, pin), stop);
        // The planner can't know that the input is another block's output, so its pad choice is
        // replaced by that source. A plan without a pad choice stays as it is.
        if (plan && plan->padChoice && fromBlock) plan->padChoice = fromBlock;
        return plan;
      },
      [done = std::move(done)](ClockPlan plan) { done(std::move(plan)); });
}

// Reports through `done`: a text when something failed, nothing when the block was written. The
// other methods that take such a callback follow the same rule.
void ClocksModel::createClock(const ClockRequest& request, const PLLPlanner::Result& plan, BlockDone done) {
  const auto& open = context_.project.get();
  if (!open) return done(std::string(WorkspaceContext::noProjectOpenText));
  // Pending edits go to disk before the generator changes the project.
  context_.flushAutosave();
  auto added = ClockGenerator::add(request, plan, *open, blocks_.designModuleNames());
  if (!added) return done(added.error().message());
  // Success is reported only after the reload, so the caller finds the new block in the models.
  blocks_.reloadAfterBlockChange([done = std::move(done)] { done(std::nullopt); });
}

std::string ClocksModel::writtenSentence(std::string_view name) const {
  return blocks_.writtenSentence("src/clocks/" + std::string(name) + ".v", name);
}

// Gives nothing without a project, without a top module name, or while the index holds no
// declaration of it. The methods that edit or read the top all start from this result.
std::optional<ClocksModel::TopModule> ClocksModel::topModuleFile() const {
  const auto& open = context_.project.get();
  if (!open || open->project.top.empty()) return std::nullopt;
  const auto declarations = context_.moduleIndex.get()->declarationsByModule();
  const auto found = declarations.find(open->project.top);
  if (found == declarations.end() || found->second.empty()) return std::nullopt;
  return TopModule{found->second.front().file, open->project.top};
}

bool ClocksModel::topInstantiates(std::string_view module) const {
  const auto top = topModuleFile();
  if (!top) return false;
  const auto declarations = context_.moduleIndex.get()->declarationsByModule();
  // The lookup can't fail, because topModuleFile has just found this name with at least one
  // declaration. Only direct instances of the top are seen, not those further down.
  const auto& instances = declarations.at(top->name).front().module.instances;
  return std::ranges::any_of(instances, [&](const auto& instance) { return instance.type == module; });
}

// Reads the top's source after checking that it lies inside the project folder. It needs an open
// project, which any result of topModuleFile implies.
std::expected<ClocksModel::TopText, std::string> ClocksModel::readTop(const TopModule& top) const {
  const auto folder = GeneratedBlock::projectFolder(*context_.project.get());
  const auto relative = context_.projectRelativePath(top.file);
  if (!relative) return std::unexpected(top.file.filename().string() + " is outside the project.");
  // The path is joined and then resolved against the folder, so each step can refuse a file that
  // ends up outside it.
  const auto joined = safeJoin(folder, *relative);
  if (!joined) return std::unexpected(joined.error().message());
  auto resolved = ReadableFile::inside(folder, *joined);
  if (!resolved) return std::unexpected(resolved.error().message());
  auto text = readFileLimited(*resolved, topFileLimit);
  if (!text) return std::unexpected(readProblem(text.error(), top.file));
  // The resolved path travels with the text, so that a later write goes to the very file that was
  // read.
  return TopText{std::move(*resolved), std::move(*text)};
}

// Tells ahead of time why an insertion would be refused, without changing anything. It makes the
// input and pad checks that insertClockIntoTop makes; unsaved edits are looked at only there.
std::optional<std::string> ClocksModel::insertionRefusal(const ClockRequest& request) const {
  const auto top = topModuleFile();
  if (!top) return std::string(noTopModuleText);
  if (auto missing = missingInputText(request)) return missing;
  const auto read = readTop(*top);
  if (!read) return read.error();
  return padRefusal(request, top->name, read->text);
}

// An input the top doesn't declare would become an implicit net that
// drives nothing, and the PLL on it would be removed by synthesis.
std::optional<std::string> ClocksModel::missingInputText(const ClockRequest& request) const {
  const auto found = neighbours(request.name);
  const auto* top = found.topModule();
  const auto signal = request.inputPort.value_or("clk");
  // No objection when the top isn't known, or when the input is one of its ports or one of its
  // internal signals.
  if (!top || std::ranges::find(top->ports, signal, &VerilogStructure::Port::name) != top->ports.end() ||
      std::ranges::find(top->signals, signal, &VerilogStructure::Signal::name) != top->signals.end())
    return std::nullopt;
  // With a pin the advice is to add an input in the constraints; without one the signal name
  // itself must be wrong, which is the text below.
  if (request.inputPin)
    return "No port of “" + top->name + "” is on pin " + *request.inputPin + ", where the " +
           formatDecimal(request.inputMHz) + " MHz clock " + signal +
           " enters: give the top an input on it in the constraints, then put the instance in again.";
  return "“" + top->name + "” has no “" + signal + "” to feed the clock: give the name of its clock input.";
}

// Says whether inserting the block would also rewire other logic of the top. That takes a PLL on
// its own pad, an output that hands the input clock on, and other users of that clock in the top.
bool ClocksModel::movesTopLogic(const ClockRequest& request) const {
  const auto& open = context_.project.get();
  const auto top = topModuleFile();
  if (!open || !top || !PLLPlanner::passedOnOutput(request)) return false;
  const auto choice = PLLPlanner::padChoice(request, open->project.target);
  if (!choice || !choice->pad()) return false;
  const auto read = readTop(*top);
  // A top that can't be read counts as not moved; insertionRefusal is where the read error is
  // told.
  return read && ClockGenerator::usesInputElsewhere(read->text, top->name, request);
}

// Puts an instance of the block into the top module's file. Every check comes before the single
// write, so a refusal at any point leaves the file as it was.
void ClocksModel::insertClockIntoTop(const ClockRequest& request, BlockDone done) {
  const auto top = topModuleFile();
  if (!top) return done(std::string(noTopModuleText));
  const auto signal = request.inputPort.value_or("clk");
  const auto instance = ClockGenerator::instanceText(request, signal);
  if (!instance)
    return done(quotedName(signal) + " can't drive the clock's input: give the name of the top module's clock signal.");
  if (auto missing = missingInputText(request)) return done(std::move(missing));

  // The file is rewritten from disk: edits only the editor holds would be
  // lost, so they are saved first and a file that keeps them is refused.
  context_.flushAutosave();
  // An editor that is still dirty after the flush holds text the disk doesn't have. Canonical
  // paths are compared so that two spellings of the same file match.
  if (const auto& open = context_.document.get();
      open && open->bridge->isDirty() && canonicalPath(open->url) == canonicalPath(top->file))
    return done(std::string(topUnsavedText));

  const auto read = readTop(*top);
  if (!read) return done(read.error());
  const auto& text = read->text;
  // Works on a changed copy; the text as read is kept, since the next step needs both.
  auto changed = ClockGenerator::insertingInstance(*instance, top->name, text);
  if (!changed) return done("The module " + quotedName(top->name) + " wasn't found in " + top->file.filename().string() + ".");
  // Takes the text before and after the insertion: the check for other users must not see the new
  // instance, which uses the clock itself.
  auto passed = passingBoardClock(request, top->name, text, std::move(*changed));
  if (!passed) return done(passed.error());
  changed = std::move(*passed);
  if (auto written = FolderBoundary(context_.rootURL).writeFile(read->file, *changed); !written)
    return done(written.error().message());
  // The open document is compared with the disk first, as the file may be the one in the editor.
  // `done` then waits for the new index, so that topInstantiates can see the instance.
  context_.checkDocumentFile();
  context_.reindex([done = std::move(done)] { done(std::nullopt); });
}

// A PLL on its own pad is that pad's only load: the top's other users of
// the board clock take the output that hands it on, or the top is left.
std::expected<std::string, std::string> ClocksModel::passingBoardClock(const ClockRequest& request,
                                                                       const std::string& top, std::string_view before,
                                                                       std::string after) const {
  // After this check a pad PLL either has an output that hands the clock on, or the top has no
  // other user of that clock.
  if (auto refused = padRefusal(request, top, before)) return std::unexpected(std::move(*refused));
  const auto choice = PLLPlanner::padChoice(request, context_.project.get()->project.target);
  // A PLL that doesn't sit on the pad leaves the clock free for everyone, so the text needs no
  // further change.
  if (!choice || !choice->pad()) return after;
  if (const auto output = PLLPlanner::passedOnOutput(request)) {
    auto passed = ClockGenerator::passingInputOn(after, top, request, *output);
    // When the rewiring gives no new text, the one with just the instance is used.
    return passed ? std::move(*passed) : after;
  }
  return after;
}

std::optional<std::string> ClocksModel::padRefusal(const ClockRequest& request, const std::string& top,
                                                   std::string_view text) const {
  const auto choice = PLLPlanner::padChoice(request, context_.project.get()->project.target);
  // Refusal takes all three: the PLL on its own pad, no output that hands the clock on, and other
  // logic in the top on that clock. A 12 MHz clock that also runs a counter is refused while the
  // block makes only 48 MHz; with a 12 MHz output added it passes.
  if (!choice || !choice->pad() || PLLPlanner::passedOnOutput(request)) return std::nullopt;
  if (!ClockGenerator::usesInputElsewhere(text, top, request)) return std::nullopt;
  const auto signal = request.inputPort.value_or("clk");
  const auto mhz = formatDecimal(request.inputMHz);
  return quotedName(top) + " also clocks logic from " + quotedName(signal) + ", but the PLL takes that clock on its " +
         "own pad, where nothing else can: give the clock an output at " + mhz +
         " MHz, which hands it on, and put the instance in again.";
}

void ClocksModel::removeClock(std::string_view name, BlockDone done) {
  const auto& open = context_.project.get();
  // With no project there is nothing to remove, which counts as success, unlike in createClock.
  if (!open) return done(std::nullopt);
  auto removed = ClockGenerator::remove(name, *open);
  if (!removed) return done(removed.error().message());
  blocks_.reloadAfterBlockChange([done = std::move(done)] { done(std::nullopt); });
}

// The clock of the block's output `i` in the last build: the one named
// after its wire, or where the top names it otherwise ("wire logic_clk =
// pll_48m_clk;", as the templates do), the one of the block's PLL that
// runs at the frequency the stored block gives that output.
bool ClocksModel::clocksOutput(const BuildReport::ClockTiming& clock, const DesignClockNames& names,
                               const ClockRequest& request, std::size_t i) const {
  // The plain case, decided by name alone; the steps below are for a clock that goes by another
  // name.
  if (ClockGenerator::outputWire(request, i) == names.clock(clock.name)) return true;
  const auto& open = context_.project.get();
  const auto blocks = open ? open->project.clocks.value_or(std::vector<ClockRequest>{}) : std::vector<ClockRequest>{};
  // The block stored in the project is what gets compared, not the request, which may carry edits
  // that no build has seen.
  const auto stored = std::ranges::find(blocks, request.name, &ClockRequest::name);
  // The frequencies may differ by a thousandth, 0.048 MHz at 48 MHz. Without a project the block
  // list is empty and this returns, so `open` is valid below.
  if (!clock.pll || !clock.boardMHz || stored == blocks.end() || i >= stored->outputs.size() ||
      std::abs(*clock.boardMHz - stored->effectiveMHz(i)) > *clock.boardMHz * 1e-3)
    return false;
  // Equal frequency isn't proof, as two blocks may run alike: the clock's PLL cell must also lie
  // inside an instance of this block.
  const auto cell = names.cell(*clock.pll);
  bool within = false;
  walkInstances(context_.moduleIndex.get()->declarationsByModule(), open->project.top, "", 0,
                [&](const std::string& at, const std::string& type) {
                  // The added dot keeps "u_pll" from matching a cell below "u_pll2".
                  within = within || (type == request.name && cell.starts_with(at + "."));
                  // Other modules are searched further down; the block itself is not entered,
                  // since its path is all that is needed.
                  return type != request.name;
                });
  return within;
}

// After any build, met or failed: an output made above what the logic on
// it reached with a tenth in hand, unless the build met it there. Only the
// output an iCE40 PLL makes itself has a setting of its own: a second one
// follows it.
std::vector<ClocksModel::OverBound> ClocksModel::overBounds(const ClockRequest& request,
                                                            const PLLPlanner::Result& plan) const {
  std::vector<OverBound> over;
  const auto& run = context_.lastRun.get();
  const auto& open = context_.project.get();
  // Timing comes from the place and route report of the last run. Without a run, that report or
  // its timing the list stays empty.
  const auto placed = run ? run->reportForPhase(BuildReport::Phase::placeAndRoute) : std::nullopt;
  if (!open || !placed || !placed->timing) return over;
  const auto names = DesignClockNames::of(*run);
  // For a request with two outputs, tells which of them the PLL makes itself; it is used further
  // down to decide who gets a setting.
  const auto pair = PLLPlanner::ice40Pair(request);
  for (const auto& clock : placed->timing->clocks)
    for (std::size_t i = 0; i < std::min(plan.outputs.size(), request.outputs.size()); ++i) {
      // The plan's outputs and the request's are matched by index, and the loop stops at the
      // shorter list.
      const auto bound = ProblemExplainer::offeredMHz(clock.achievedMHz);
      const auto made = plan.outputs[i].achievedMHz;
      // Set only when the clock met its timing; a failed clock has no frequency that counts as
      // proven.
      const auto met = clock.meetsTiming() ? clock.requiredMHz() : std::nullopt;
      // Passed over are outputs within the bound, outputs the build already met, and clocks of
      // another output. If 48 MHz was met, anything up to 48.048 counts as met. The search through
      // the design comes last because it costs the most.
      if (made <= bound || (met && made <= *met * (1 + 1e-3)) || !clocksOutput(clock, names, request, i)) continue;
      OverBound found{i, made, clock.achievedMHz, bound, std::nullopt, std::nullopt};
      // The setting stays empty for other families and for the output that only follows the first;
      // the entry is still reported, without a proposal.
      if (open->project.target.family == "ice40" && (request.outputs.size() == 1 || (pair && pair->pll == i)))
        found.settingMHz = ICE40PLLOutputs::atOrUnder(request.inputMHz, bound);
      // The proposed frequency may lie under the lowest one that can be requested, so the value to
      // ask for is raised to that limit while the setting keeps the real figure.
      if (found.settingMHz) found.askMHz = std::max(*found.settingMHz, ICE40PLLOutputs::requests.lower);
      over.push_back(found);
    }
  return over;
}

}  // namespace quarnel
