#pragma once
// Clock blocks of a project window: the default request from the board's
// clock, the PLL planned off the main thread, the block written, its
// instance put into the top module, and the block removed.
//
// Everything runs on the main executor; background work holds the window
// weakly (WorkspaceContext).

#include "flow/BuildReport.hpp"
#include "generation/clocks/DesignClocks.hpp"
#include "generation/clocks/PLLPlanner.hpp"
#include "generators/ClockRequest.hpp"
#include "workspace/GeneratedBlocksModel.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

class DesignClockNames;
class ProjectBoardModel;
class WorkspaceContext;

class ClocksModel {
 public:
  ClocksModel(WorkspaceContext& context, ProjectBoardModel& projectBoard, GeneratedBlocksModel& blocks);
  ClocksModel(const ClocksModel&) = delete;
  ClocksModel& operator=(const ClocksModel&) = delete;

  using BlockDone = GeneratedBlocksModel::BlockDone;

  /// A clock of the board's first clock; an iCE40 PLL on its own pad gets
  /// the board clock as a second output (`keepingBoardClock`). When another
  /// block's PLL takes that clock on its own pad, the new one takes that
  /// PLL's output that hands it on instead. With the `name` of a block the
  /// project holds, the request keeps that block's own input (its own
  /// output, which it can't run from, gives way to the default); without
  /// one, a new name.
  ClockRequest newClockRequest(double mhz, std::string_view name = {}) const;
  /// What the input of the block `name` can take: the board's clocks, one
  /// that another block's PLL takes on its own pad replaced by that PLL's
  /// outputs; none without a board.
  std::vector<DesignClock> inputChoices(std::string_view name) const;
  /// Why the block `name` can't take `signal`: another block's PLL takes
  /// it on its own pad. None when none does.
  std::optional<std::string> padTakenText(std::string_view signal, std::string_view name) const;
  /// Why the block `name` can't have a PLL: the other clock blocks and the
  /// PLL primitives the design holds itself take every one the part has,
  /// as far as the device data counts them.
  std::optional<std::string> pllsTakenText(std::string_view name) const;
  /// The output of another clock block than `name` that `signal` is: the
  /// input such a block hands on, at that output's frequency.
  std::optional<DesignClock> blockOutput(std::string_view signal, std::string_view name) const;
  /// The package pin the project's constraint files give `port`, for a
  /// project without a board clock to take it from.
  std::optional<std::string> constraintPin(std::string_view port) const;
  /// The request with the board clock as a second output when the PLL
  /// takes its own pad and makes one output, so the design keeps it.
  ClockRequest keepingBoardClock(ClockRequest request) const;
  using ClockPlan = std::expected<PLLPlanner::Result, PLLPlanner::Failure>;
  /// Plans the PLL off the main thread; `done` runs on the main executor.
  void calculateClock(ClockRequest request, std::function<void(ClockPlan)> done);
  /// An output that a plan makes faster than the last build's timing
  /// advice offers the logic it clocks (`ProblemExplainer::offeredMHz`),
  /// whether that build met its timing or not, unless it met the output's
  /// clock at that frequency or above.
  struct OverBound {
    std::size_t output = 0;
    double madeMHz = 0;
    double reachedMHz = 0;  ///< what the logic on it reached
    double boundMHz = 0;
    /// The PLL's fastest output at or under the bound and the request that
    /// makes it, where the family's dividers are known.
    std::optional<double> settingMHz;
    std::optional<double> askMHz;
    friend bool operator==(const OverBound&, const OverBound&) = default;
  };
  /// The outputs of `plan`, made for `request`, above that bound.
  std::vector<OverBound> overBounds(const ClockRequest& request, const PLLPlanner::Result& plan) const;
  void createClock(const ClockRequest& request, const PLLPlanner::Result& plan, BlockDone done);
  struct TopModule {
    std::filesystem::path file;
    std::string name;
    friend bool operator==(const TopModule&, const TopModule&) = default;
  };
  std::optional<TopModule> topModuleFile() const;
  /// GeneratedBlocksModel::writtenSentence for the clock's file.
  std::string writtenSentence(std::string_view name) const;
  bool topInstantiates(std::string_view module) const;
  /// Puts the clock's instance before the top module's endmodule: only into
  /// a regular file inside the project, and never past unsaved edits of it.
  /// An iCE40 PLL on its own pad gets the top's other users of its input,
  /// through the output that hands it on; without one they are refused.
  void insertClockIntoTop(const ClockRequest& request, BlockDone done);
  /// Why `insertClockIntoTop` would refuse the request as the top reads on
  /// disk now, found without writing anything, so the block is not written
  /// either.
  std::optional<std::string> insertionRefusal(const ClockRequest& request) const;
  /// Why the request's input can't feed the clock's instance in the top:
  /// the top declares no such signal, as when no port of it is on the
  /// board clock's pin. None when it does, or there is no top to look in.
  std::optional<std::string> missingInputText(const ClockRequest& request) const;
  /// Whether putting the instance into the top moves logic of the top
  /// onto the output that hands the input on: a PLL on its own pad, and
  /// the top's other uses of its input as it reads on disk now.
  bool movesTopLogic(const ClockRequest& request) const;
  void removeClock(std::string_view name, BlockDone done);
  static constexpr std::string_view noTopModuleText = "The project has no top module to put the clock into.";
  static constexpr std::string_view topUnsavedText =
      "The top module's file has edits that couldn't be saved. Save it, then add the clock's instance again.";

 private:
  struct TopText {
    std::filesystem::path file;
    std::string text;
  };
  std::expected<TopText, std::string> readTop(const TopModule& top) const;
  /// The project's clock blocks but `name`, and the top module as indexed.
  struct Neighbours {
    std::vector<ClockRequest> blocks;
    std::optional<VerilogStructure::Module> top;
    const VerilogStructure::Module* topModule() const { return top ? &*top : nullptr; }
  };
  Neighbours neighbours(std::string_view name) const;
  bool clocksOutput(const BuildReport::ClockTiming& clock, const DesignClockNames& names, const ClockRequest& request,
                    std::size_t i) const;
  std::optional<std::string> padRefusal(const ClockRequest& request, const std::string& top,
                                        std::string_view text) const;
  std::expected<std::string, std::string> passingBoardClock(const ClockRequest& request, const std::string& top,
                                                            std::string_view before, std::string after) const;

  WorkspaceContext& context_;
  ProjectBoardModel& projectBoard_;
  GeneratedBlocksModel& blocks_;
};

}  // namespace quarnel
