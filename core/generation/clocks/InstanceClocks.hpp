#pragma once
// The clock that each instance of some modules runs from: the signal on
// its clock port, followed out through the ports of the modules around it
// to the top, whose clocks the board and the clock blocks give.

#include "design/ModuleIndex.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct InstanceClocks {
  struct Found {
    std::string path;            ///< instance names below the top joined with "."
    std::filesystem::path file;  ///< the file that instantiates it
    VerilogStructure::Instance instance;
    std::string clock;  ///< the top's signal on its clock port
    friend bool operator==(const Found&, const Found&) = default;
  };

  /// The instances below the top of the modules `wanted` picks (nothing
  /// below one is looked at), each with the top's signal on its first
  /// connected clock port: a one-bit input named as clocks are. One whose
  /// clock no signal of the top carries (logic between makes it) is left
  /// out.
  static std::vector<Found> find(const ModuleIndex::Declarations& declarations, std::string_view top,
                                 const std::function<bool(const ModuleIndex::Declaration&)>& wanted);
};

}  // namespace quarnel
