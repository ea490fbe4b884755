#pragma once
// Filter blocks of a project window: the default request and its name, the
// check that designs the filter and draws its curves off the main thread
// with its cost by yosys, and the block added or removed.
//
// Everything runs on the main executor; background work holds the window
// weakly (WorkspaceContext).

#include "generation/filters/FilterGenerator.hpp"
#include "generators/FilterRequest.hpp"
#include "workspace/GeneratedBlocksModel.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class ProjectBoardModel;
class WorkspaceContext;

class FiltersModel {
 public:
  FiltersModel(WorkspaceContext& context, ProjectBoardModel& projectBoard, GeneratedBlocksModel& blocks);
  FiltersModel(const FiltersModel&) = delete;
  FiltersModel& operator=(const FiltersModel&) = delete;

  using BlockDone = GeneratedBlocksModel::BlockDone;

  struct FilterCheck {
    std::expected<FilterGenerator::Design, FilterGenerator::Failure> design;
    std::vector<double> frequencies;
    std::vector<double> designed;  ///< dB
    std::vector<double> rounded;   ///< dB
    std::vector<double> cutoffs;   ///< Hz
    std::optional<FilterGenerator::CostResult> cost;
    std::optional<std::int64_t> dspBlocks;
    std::optional<std::int64_t> lutCells;
    friend bool operator==(const FilterCheck&, const FilterCheck&) = default;
  };
  FilterRequest newFilterRequest() const;
  static std::string filterBaseName(const FilterRequest& request);
  static std::string frequencyNameLabel(double hz);
  std::string defaultFilterName(std::string_view base) const;
  /// In Hz, the clock's that a new instance takes.
  std::optional<double> defaultFilterClockFrequency() const;
  void checkFilter(const FilterRequest& request, std::function<void(FilterCheck)> done);
  void addFilter(const FilterRequest& request, BlockDone done);
  void removeFilter(std::string_view name, BlockDone done);
  static std::string filterWriteProblem(const FilterGenerator::AddFailure& failure) { return failure.message(); }

 private:
  WorkspaceContext& context_;
  ProjectBoardModel& projectBoard_;
  GeneratedBlocksModel& blocks_;
};

}  // namespace quarnel
