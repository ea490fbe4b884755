// clock_setup, fifo_setup and filter_setup: the agent's request built from
// its arguments, checked by the window's workspace and, unless it only
// checks, written through the same operations as the sheets.

#include "agenthost/AgentHost.hpp"
#include "answers/AnswerEncoding.hpp"
#include "answers/ClockSetupAnswer.hpp"
#include "answers/FifoSetupAnswer.hpp"
#include "answers/FilterSetupAnswer.hpp"
#include "generation/clocks/ClockGenerator.hpp"
#include "mcp/ToolArguments.hpp"
#include "support/DecimalText.hpp"
#include "support/QuotedName.hpp"
#include "workspace/ClocksModel.hpp"
#include "workspace/FiltersModel.hpp"
#include "workspace/GeneratedBlocksModel.hpp"
#include "workspace/MemoriesModel.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/WorkspaceCapabilities.hpp"
#include "workspace/WorkspaceContext.hpp"

namespace quarnel {

namespace {

// The board's clocks on the design's own ports, as the top names them.
std::vector<BoardClock> boardClocksOf(const ProjectBoardModel& board) {
  // Without a design board the list is empty. setUpClock then needs inputMHz, unless another
  // block's output feeds the PLL.
  const auto design = board.designBoard();
  return design ? design->clocks : std::vector<BoardClock>{};
}

/// The board clock an agent names, by the design's port or the board's own name.
const BoardClock* namedBoardClock(const std::vector<BoardClock>& clocks, const ProjectBoardModel& board,
                                  std::string_view name) {
  // The design's port names are tried first, so a name that is both a port and one of the board's
  // own names means the port.
  if (const auto found = std::ranges::find(clocks, name, &BoardClock::name); found != clocks.end()) return &*found;
  const auto entry = board.projectBoardEntry();
  // The two lists are paired by position, so lists of different lengths can't be matched and the
  // name counts as unknown.
  if (!entry || entry->board.clocks.size() != clocks.size()) return nullptr;
  const auto own = std::ranges::find(entry->board.clocks, name, &BoardClock::name);
  // A match at position 1 of the board's own list returns clocks[1], which carries the design's
  // port name. The pointer leads into the caller's vector and is valid only as long as that is.
  return own == entry->board.clocks.end() ? nullptr : &clocks[std::size_t(own - entry->board.clocks.begin())];
}

/// An output above what the last build's timing allows the logic on it,
/// as the window's Edit Clock says it, with the request that makes the
/// PLL's nearest setting at or under that bound.
std::string overBoundNote(const ClocksModel::OverBound& over) {
  const auto mhz = [](double value) { return formatDecimal(value) + " MHz"; };
  auto note = PLLPlanner::portName(over.output) + " makes " + mhz(over.madeMHz) + ", above " + mhz(over.boundMHz) +
              ", the most the last build's timing allows the logic on it (a tenth below the " +
              mhz(roundedToDigits(over.reachedMHz, 2)) + " it reached).";
  // Without a setting nothing is added and askMHz is ignored. With both, the sentence goes on with
  // ": ask for 74 MHz."; with a setting alone it just ends in a full stop.
  if (over.settingMHz) note += " The PLL's nearest setting at or under that is " + mhz(*over.settingMHz);
  if (over.settingMHz && over.askMHz) note += ": ask for " + mhz(*over.askMHz) + ".";
  else if (over.settingMHz) note += ".";
  return note;
}

/// `summary` with the notes of its outputs above the last build's bound.
AgentSummary::ClockSetup withOverBounds(AgentSummary::ClockSetup summary,
                                        const std::vector<ClocksModel::OverBound>& overBounds) {
  // The list of notes is created only when there is one to add, so a summary without such outputs
  // keeps its notes absent instead of empty.
  for (const auto& over : overBounds) {
    if (!summary.notes) summary.notes.emplace();
    summary.notes->push_back(overBoundNote(over));
  }
  return summary;
}

/// A flag is set only by JSON true; false is never stored.
std::optional<bool> onlyTrue(const ToolArguments& arguments, std::string_view key) {
  return arguments.isTrue(key) ? std::optional(true) : std::nullopt;
}

}  // namespace

// Common entry check of the three setup tools. It refuses a project that didn't resolve, one known
// only by its files, and a window that has closed or holds no project, so callers can use the
// returned workspace without checking it again.
std::expected<std::shared_ptr<WorkspaceModel>, MCPTool::Failure> AgentHost::generatorWorkspace(
    const std::expected<Target, MCPToolError>& target, std::string_view blocks) {
  if (!target) return std::unexpected(MCPTool::Failure{target.error()});
  if (std::holds_alternative<Target::Files>(target->value))
    return std::unexpected(toolFailure("Open the project in Quarnel first: " + std::string(blocks) +
                                       " are added through its window, where the user sees them."));
  auto workspace = target->workspace();
  if (!workspace || !contextOf(*workspace).project.get())
    return std::unexpected(toolFailure(std::string(projectClosedText)));
  return workspace;
}

// The request is settled first: outputs, name, input, then the pad and PLL checks. After that
// calculateClock, createClock and insertClockIntoTop each start from the completion of the one
// before. The completion done moves along that chain, and each step either answers with it or
// hands it on.
void AgentHost::setUpClock(const Request& request, MCPTool::Completion done) {
  auto workspace = generatorWorkspace(resolveProject(request.context.projectRoot), "clocks");
  if (!workspace) return done(std::unexpected(workspace.error()));
  const auto& model = *workspace;
  const ToolArguments arguments(request.arguments);

  std::vector<ClockRequest::Output> outputs;
  const auto list = arguments.member("outputs");
  if (const auto elements = list ? list->arrayValue() : std::nullopt)
    for (const auto& element : *elements) {
      if (!element.isObject()) continue;
      const auto mhz = element.member("mhz");
      const auto value = mhz ? mhz->doubleValue() : std::nullopt;
      // Written as a negated comparison so that NaN is dropped too. Unusable entries are skipped
      // without an error: [{"mhz": 0}, {"mhz": 50}] leaves one output at 50 MHz. Only a list with
      // nothing left is refused.
      if (!value || !(*value > 0)) continue;
      const auto phase = element.member("phase");
      outputs.push_back({.mhz = *value, .phase = phase ? phase->doubleValue() : std::nullopt});
    }
  if (outputs.empty())
    return done(std::unexpected(toolFailure("\"outputs\" needs at least one frequency: [{\"mhz\": 74.25}].")));

  // The name comes first: a clock set up again keeps its own input.
  auto clock = capabilityOf<ClocksModel>(*model).newClockRequest(outputs.front().mhz,
                                                                 arguments.nonEmptyText("name").value_or(""));
  // newClockRequest saw the first frequency only, so the full list goes in here. The move has to
  // follow that call, which reads outputs.front().
  clock.outputs = std::move(outputs);
  const auto& projectBoard = capabilityOf<ProjectBoardModel>(*model);
  const auto& clocks = capabilityOf<ClocksModel>(*model);
  const auto boardClocks = boardClocksOf(projectBoard);
  bool fromBlock = false;
  // The name is tried as an output of this same block, which is refused, then as another block's
  // output, then as a board clock. Only a project without board clocks takes it as a plain port.
  // When the argument is missing, the input chosen by newClockRequest stays.
  if (const auto port = arguments.text("inputPort")) {
    if (ClockGenerator::drivesWire(clock.name, *port))
      return done(std::unexpected(toolFailure(quotedName(*port) + " is an output of " + clock.name +
                                              " itself, and a PLL can't be fed from its own clock: leave inputPort "
                                              "out to keep its input, " + clock.inputPort.value_or("clk") + ".")));
    // An output whose frequency isn't known doesn't match here and is looked up like any other
    // name below.
    if (const auto output = clocks.blockOutput(*port, clock.name); output && output->mhz) {
      // Another block's output is what that block makes, on no pin.
      clock.inputPort = output->signal;
      // A pin from the request's earlier input must not stay beside a signal that comes from
      // inside the design.
      clock.inputPin.reset();
      clock.inputMHz = *output->mhz;
      // The frequency is settled, so a project without board clocks isn't asked for inputMHz
      // further down.
      fromBlock = true;
    } else if (!boardClocks.empty()) {
      const auto* found = namedBoardClock(boardClocks, projectBoard, *port);
      if (!found) {
        std::string names;
        for (const auto& board : boardClocks) names += (names.empty() ? "" : ", ") + board.name;
        return done(std::unexpected(toolFailure("The board has no clock " + shownName(*port) + "; its clocks: " + names + ".")));
      }
      // This is the design's port name even when the agent used the board's own name for the
      // clock.
      clock.inputPort = found->name;
      clock.inputPin = found->pin;
      clock.inputMHz = found->frequencyMHz;
    } else {
      // No frequency is set here: this branch means there are no board clocks, so inputMHz is
      // demanded below.
      clock.inputPort = *port;
      clock.inputPin = capabilityOf<ClocksModel>(*model).constraintPin(*port);
    }
  }
  // A second PLL can't share the pad another takes (the default input is
  // already that PLL's output).
  if (const auto taken = clocks.padTakenText(clock.inputPort.value_or("clk"), clock.name))
    return done(std::unexpected(toolFailure(*taken)));
  // nextpnr would fail to place a PLL the part has no room for, after the
  // block was written and put into the top.
  if (const auto taken = clocks.pllsTakenText(clock.name)) return done(std::unexpected(toolFailure(*taken)));
  // The only place where inputMHz is read. With board clocks, or with another block as the input,
  // the argument has no effect. It is needed even when inputPort was left out.
  if (boardClocks.empty() && !fromBlock) {
    const auto mhz = arguments.number("inputMHz");
    if (!mhz) return done(std::unexpected(toolFailure("The project has no board clock: give inputMHz (and inputPort).")));
    clock.inputMHz = *mhz;
  }
  clock = model->clocks().keepingBoardClock(std::move(clock));
  const bool check = arguments.isTrue("check");
  // The two flags have opposite defaults: a missing check means the block is written, and a
  // missing insert means it is put into the top. Only an explicit false turns the insertion off.
  const bool insert = !arguments.isFalse("insert");
  // The completions hold the workspace weakly, so a pending step doesn't keep a closed window's
  // workspace alive. Each one locks it again before use.
  std::weak_ptr<WorkspaceModel> weak = model;
  capabilityOf<ClocksModel>(*model).calculateClock(clock, [weak, clock, check, insert, done = std::move(done)](
                                                              ClocksModel::ClockPlan plan) mutable {
    if (!plan) return done(std::unexpected(toolFailure(AgentSummary::pllFailureText(plan.error()))));
    // Two requests live on from here. The one with the asked frequencies is created and compared
    // with the timing bound; the one with the frequencies the PLL achieves is described to the
    // agent and inserted into the top.
    const auto described = clock.withAchievedFrequencies(plan->achievedMHz());
    const auto model = weak.lock();
    if (!model) return done(std::unexpected(toolFailure(std::string(projectClosedText))));
    // A check ends here with nothing written, so its answer names no file and no instance.
    if (check)
      return done(checkedResult(AgentSummary::answerJson(
          withOverBounds(AgentSummary::clockSetup(described, *plan, std::nullopt, false, std::nullopt),
                         capabilityOf<ClocksModel>(*model).overBounds(clock, *plan)))));
    // The completion gets its own copy of the plan, because the parameter is gone once this
    // callback returns.
    capabilityOf<ClocksModel>(*model).createClock(
        clock, *plan,
        [weak, clock, described, plan = *plan, insert,
         done = std::move(done)](std::optional<std::string> failure) mutable {
          // The window's own sentence says which it was: the name, or the write.
          if (failure) return done(std::unexpected(toolFailure(*failure)));
          // The block is already written, so a window that closed meanwhile is no failure: the
          // answer still names the file, reports no insertion and leaves out the notes on timing.
          const auto model = weak.lock();
          // Read before the top is rewritten, which starts a new build's wait.
          const auto overBounds = model ? capabilityOf<ClocksModel>(*model).overBounds(clock, plan)
                                        : std::vector<ClocksModel::OverBound>{};
          // Shared by every ending after the write. It captures values only and so needs no
          // workspace. Moved logic is reported only together with an insertion, so a refused one
          // reports false even when there was logic to move.
          auto answer = [described, plan, overBounds, done = std::move(done)](
                            bool inserted, std::optional<std::string> reason, bool moved) mutable {
            auto summary = withOverBounds(
                AgentSummary::clockSetup(described, plan, "src/clocks/" + described.name + ".v", inserted,
                                         ClockGenerator::instanceText(described, described.inputPort.value_or("clk")),
                                         inserted && moved),
                overBounds);
            // A refused insertion is said, never passed over as success.
            if (reason) summary.next = "The instance wasn't put into the top module: " + *reason;
            done(checkedResult(AgentSummary::answerJson(summary)));
          };
          // The top is left alone when the window is gone, when the agent said no, or when the top
          // already has an instance of this block, which would otherwise get a second one. None of
          // these counts as a refusal, so no reason is given.
          if (!model || !insert || capabilityOf<ClocksModel>(*model).topInstantiates(described.name))
            return answer(false, std::nullopt, false);
          // Whether there is logic to move is read before the top is rewritten.
          const bool moves = capabilityOf<ClocksModel>(*model).movesTopLogic(described);
          capabilityOf<ClocksModel>(*model).insertClockIntoTop(
              described, [answer = std::move(answer), moves](std::optional<std::string> refused) mutable {
                // The order in which arguments are evaluated isn't fixed, but an optional that was
                // moved from still holds a value, so the first argument is right either way.
                answer(!refused, std::move(refused), moves);
              });
        });
  });
}

// Only the width is required: newFifoRequest supplies a starting request, and the arguments are
// laid over it. checkFifo then judges the result, and addFifo runs only if there are no issues and
// the agent asked for more than a check.
void AgentHost::setUpFifo(const Request& request, MCPTool::Completion done) {
  auto workspace = generatorWorkspace(resolveProject(request.context.projectRoot), "FIFOs");
  if (!workspace) return done(std::unexpected(workspace.error()));
  const auto& model = *workspace;
  const ToolArguments arguments(request.arguments);
  const auto width = arguments.integer("width");
  if (!width) return done(std::unexpected(toolFailure("\"width\" (bits) is required.")));
  auto fifo = capabilityOf<MemoriesModel>(*model).newFifoRequest(*width);
  // A given depth also renews the default name, which is derived from width and depth. This has to
  // come before the name argument is applied, or it would overwrite the agent's own name.
  if (const auto depth = arguments.integer("depth")) {
    fifo.depth = *depth;
    fifo.name = capabilityOf<MemoriesModel>(*model).defaultFifoName(*width, *depth);
  }
  if (auto name = arguments.nonEmptyText("name")) fifo.name = std::move(*name);
  fifo.separateClocks = onlyTrue(arguments, "separateClocks");
  // Both levels are assigned even when their argument is missing, which clears anything
  // newFifoRequest put there.
  fifo.almostFull = arguments.integer("almostFull");
  fifo.almostEmpty = arguments.integer("almostEmpty");
  const bool check = arguments.isTrue("check");
  std::weak_ptr<WorkspaceModel> weak = model;
  capabilityOf<MemoriesModel>(*model).checkFifo(fifo, [weak, fifo, check, done = std::move(done)](
                                                          MemoriesModel::FifoCheck checked) mutable {
    // Only the first issue is reported, so a request with several needs one call for each.
    if (!checked.issues.empty())
      return done(std::unexpected(toolFailure(AgentSummary::fifoIssueText(checked.issues.front()))));
    const auto model = weak.lock();
    if (!model || !contextOf(*model).project.get())
      return done(std::unexpected(toolFailure(std::string(projectClosedText))));
    // Family and clock name are read while the workspace is held. The answer keeps copies and can
    // still be made after addFifo, whatever became of the window.
    const auto family = contextOf(*model).project.get()->project.target.family;
    const auto clock = capabilityOf<GeneratedBlocksModel>(*model).instanceClockName();
    auto answer = [fifo, family, clock, estimate = checked.estimate](std::optional<std::string> file) {
      return checkedResult(
          AgentSummary::answerJson(AgentSummary::fifoSetup(fifo, family, estimate, std::move(file), clock, std::nullopt)));
    };
    if (check) return done(answer(std::nullopt));
    capabilityOf<MemoriesModel>(*model).addFifo(fifo, [fifo, answer, done = std::move(done)](
                                                          std::optional<FifoGenerator::AddFailure> failure) mutable {
      // A FIFO named rx_fifo is reported as src/fifos/rx_fifo.v.
      if (!failure) return done(answer("src/fifos/" + fifo.name + ".v"));
      const auto sentence = std::visit(
          [&](const auto& reason) -> std::string {
            using Reason = std::decay_t<decltype(reason)>;
            // The two kinds of failure named here get the agent's wording. Any other alternative
            // of the variant has to offer message(), or this visitor doesn't compile.
            if constexpr (std::is_same_v<Reason, FifoGenerator::AddFailure::InvalidName>)
              return shownName(fifo.name) + " can't be the module name: use a Verilog identifier no other module has.";
            else if constexpr (std::is_same_v<Reason, FifoGenerator::AddFailure::Issue>)
              return AgentSummary::fifoIssueText(reason.issue);
            else return reason.message();
          },
          failure->value);
      done(std::unexpected(toolFailure(sentence)));
    });
  });
}

// Response and frequency are required; the rest comes from the arguments or from newFilterRequest.
// The name is derived after all other settings, then checkFilter designs the filter, and addFilter
// writes it unless this is only a check.
void AgentHost::setUpFilter(const Request& request, MCPTool::Completion done) {
  auto workspace = generatorWorkspace(resolveProject(request.context.projectRoot), "filters");
  if (!workspace) return done(std::unexpected(workspace.error()));
  const auto& model = *workspace;
  const ToolArguments arguments(request.arguments);
  const auto responseText = arguments.text("response");
  const auto response = responseText ? fromJsonName<FilterRequest::Response>(*responseText) : std::nullopt;
  if (!response)
    return done(std::unexpected(toolFailure("\"response\" is required: one of lowPass, highPass, bandPass, bandStop, "
                                            "peaking, lowShelf, highShelf.")));
  const auto frequency = arguments.number("frequency");
  if (!frequency) return done(std::unexpected(toolFailure("\"frequency\" (Hz) is required.")));
  auto filter = capabilityOf<FiltersModel>(*model).newFilterRequest();
  filter.response = *response;
  filter.frequency = *frequency;
  if (const auto kind = arguments.text("kind")) {
    if (*kind == "fir") filter.kind = FilterRequest::Kind::fir;
    else if (*kind == "iir") filter.kind = FilterRequest::Kind::iir;
    else return done(std::unexpected(toolFailure("\"kind\" is iir or fir.")));
  }
  if (const auto design = arguments.text("design")) {
    // The word butterworth is accepted but sets nothing: the design that newFilterRequest starts
    // with stays.
    if (*design == "chebyshev") filter.design = FilterRequest::Design::chebyshev;
    else if (*design != "butterworth") return done(std::unexpected(toolFailure("\"design\" is butterworth or chebyshev.")));
  }
  // Sample rate and order fall back to the starting request. The other values here are overwritten
  // even by a missing argument and then count as not given.
  filter.upperFrequency = arguments.number("upperFrequency");
  filter.sampleRate = arguments.number("sampleRate").value_or(filter.sampleRate);
  // The fallback is evaluated even when the argument is there, so newFilterRequest must have set
  // an order.
  filter.order = arguments.integer("order").value_or(*filter.order);
  filter.taps = arguments.integer("taps");
  filter.attenuation = arguments.number("attenuation");
  filter.transition = arguments.number("transition");
  filter.ripple = arguments.number("ripple");
  filter.q = arguments.number("q");
  filter.gain = arguments.number("gain");
  // The argument is in MHz and the field in Hz: 27 becomes 27,000,000. Without the argument the
  // starting clock stays.
  if (const auto mhz = arguments.number("clockMHz")) filter.clockFrequency = *mhz * 1'000'000;
  filter.dataBits = arguments.integer("dataBits");
  filter.coefficientBits = arguments.integer("coefficientBits");
  // The length of a FIR filter can follow from its taps or its transition, so 63 taps are filled
  // in only when both are missing. With a transition of 500 and no taps, the taps stay empty.
  if (filter.kind == FilterRequest::Kind::fir && !filter.taps && !filter.transition) filter.taps = 63;
  // Derived from the finished settings, so a setting changed after this line would not show in the
  // default name.
  filter.name = capabilityOf<FiltersModel>(*model).defaultFilterName(FiltersModel::filterBaseName(filter));
  if (auto name = arguments.nonEmptyText("name")) filter.name = std::move(*name);
  // Absent when the argument isn't a list. Elements that aren't numbers are skipped, so [1000,
  // null, 2000] gives two values, and an empty list gives an empty vector, not an absent one.
  std::optional<std::vector<double>> at;
  const auto atList = arguments.member("at");
  if (const auto elements = atList ? atList->arrayValue() : std::nullopt) {
    at.emplace();
    for (const auto& element : *elements)
      if (const auto value = element.doubleValue()) at->push_back(*value);
  }
  const bool check = arguments.isTrue("check");
  std::weak_ptr<WorkspaceModel> weak = model;
  capabilityOf<FiltersModel>(*model).checkFilter(filter, [weak, filter, at, check, done = std::move(done)](
                                                             FiltersModel::FilterCheck checked) mutable {
    // A failed design is the one result of the check that stops the request; cost and block counts
    // are only passed on to the answer.
    if (!checked.design)
      return done(std::unexpected(toolFailure(AgentSummary::filterFailureText(checked.design.error()))));
    const auto model = weak.lock();
    if (!model) return done(std::unexpected(toolFailure(std::string(projectClosedText))));
    AgentSummary::FilterSetupInputs inputs{.at = at,
                                           .cost = checked.cost,
                                           .dspBlocks = checked.dspBlocks,
                                           .lutCells = checked.lutCells,
                                           .clock = capabilityOf<GeneratedBlocksModel>(*model).instanceClockName()};
    auto answer = [design = *checked.design, inputs](bool written) mutable {
      // The paths are set only after a write, in the lambda's own copy of the inputs. The name
      // lp1k gives src/filters/lp1k.v and sim/filters/lp1k_tb.v; a check leaves both unset.
      if (written) {
        inputs.file = "src/filters/" + design.request.name + ".v";
        inputs.testbench = "sim/filters/" + design.request.name + "_tb.v";
      }
      return checkedResult(AgentSummary::answerJson(AgentSummary::filterSetup(design, inputs)));
    };
    if (check) return done(answer(false));
    // The answer after the write reuses the design and the costs from the check, so nothing is
    // worked out a second time and the workspace isn't needed any more.
    capabilityOf<FiltersModel>(*model).addFilter(
        filter, [answer, done = std::move(done)](std::optional<std::string> failure) mutable {
          if (failure) return done(std::unexpected(toolFailure(*failure)));
          done(answer(true));
        });
  });
}

}  // namespace quarnel
