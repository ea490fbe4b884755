#pragma once
// Memory and FIFO blocks of a project window: the default requests and
// names, the checks that read a memory's init file and estimate the block
// RAMs by yosys off the main thread, and the blocks added or removed.
//
// Everything runs on the main executor; background work holds the window
// weakly (WorkspaceContext).

#include "generation/fifos/FifoGenerator.hpp"
#include "generation/memories/MemoryGenerator.hpp"
#include "generators/FifoRequest.hpp"
#include "generators/MemoryInitFile.hpp"
#include "generators/MemoryRequest.hpp"
#include "workspace/GeneratedBlocksModel.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class WorkspaceContext;

class MemoriesModel {
 public:
  MemoriesModel(WorkspaceContext& context, GeneratedBlocksModel& blocks);
  MemoriesModel(const MemoriesModel&) = delete;
  MemoriesModel& operator=(const MemoriesModel&) = delete;

  using BlockDone = GeneratedBlocksModel::BlockDone;

  // ---- Memories ------------------------------------------------------------
  struct MemoryCheck {
    std::vector<MemoryRequest::Issue> issues;
    /// The init file read: none without one.
    std::expected<std::optional<MemoryInitFile::Image>, MemoryInitFile::Problem> contents;
    std::optional<MemoryGenerator::EstimateResult> estimate;
    std::uint64_t id = 0;
    /// Checks are told apart by their id alone: two checks of one request differ.
    friend bool operator==(const MemoryCheck& a, const MemoryCheck& b) { return a.id == b.id; }
  };
  MemoryRequest newMemoryRequest(MemoryRequest::Kind kind, std::int64_t width, std::int64_t depth) const;
  /// What "Add Memory…" opens: a single-port RAM of 32 × 1024, which can be
  /// written as it stands (a ROM can't be without its file).
  MemoryRequest defaultMemoryRequest() const;
  std::string defaultMemoryName(MemoryRequest::Kind kind, std::int64_t width, std::int64_t depth) const;
  void checkMemory(const MemoryRequest& request, std::function<void(MemoryCheck)> done);
  void addMemory(const MemoryRequest& request, std::function<void(std::optional<MemoryGenerator::AddFailure>)> done);
  void removeMemory(std::string_view name, BlockDone done);
  static std::string memoryWriteProblem(const MemoryGenerator::AddFailure& failure, std::string_view name,
                                        const std::optional<std::string>& initFile);

  // ---- FIFOs ---------------------------------------------------------------
  struct FifoCheck {
    std::vector<FifoRequest::Issue> issues;
    std::optional<MemoryGenerator::EstimateResult> estimate;
    friend bool operator==(const FifoCheck&, const FifoCheck&) = default;
  };
  FifoRequest newFifoRequest(std::int64_t width) const;
  std::string defaultFifoName(std::int64_t width, std::int64_t depth) const;
  void checkFifo(const FifoRequest& request, std::function<void(FifoCheck)> done);
  void addFifo(const FifoRequest& request, std::function<void(std::optional<FifoGenerator::AddFailure>)> done);
  void removeFifo(std::string_view name, BlockDone done);
  static std::string fifoWriteProblem(const FifoGenerator::AddFailure& failure) { return failure.message(); }

 private:
  WorkspaceContext& context_;
  GeneratedBlocksModel& blocks_;
};

}  // namespace quarnel
