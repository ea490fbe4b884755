#pragma once
// The virtual-input part of an instrumented build: the register layout,
// the core's text, and the yosys lines that cut each driven signal from
// its driver and make it an input port "quarnel_vin_<index>" of the top.

#include "boards/BoardDefinition.hpp"
#include "design/ModuleIndex.hpp"
#include "devices/DeviceDatabase.hpp"
#include "flow/instrumented/InstrumentBuildFailures.hpp"
#include "instruments/LAWrapper.hpp"
#include "instruments/VirtualInputLayout.hpp"
#include "instruments/VirtualInputSettings.hpp"
#include "project/Project.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quarnel {

struct VirtualInputBuild {
  VirtualInputLayout layout;
  std::string core;
  std::vector<std::string> beforeProc;  ///< for inputs that are nets
  std::vector<std::string> afterProc;   ///< for inputs that processes assign
  friend bool operator==(const VirtualInputBuild&, const VirtualInputBuild&) = default;

  struct Failure {
    struct Words {
      using Issue = VirtualInputSettings::Issue;
      static constexpr std::string_view refusal = "Virtual Inputs can't be built in:";
      static constexpr std::string_view needsTop = "Virtual Inputs need";
      static std::string wrapperMessage(const LAWrapper::Failure& failure) { return failure.virtualInputsMessage(); }
    };
    using Issues = InstrumentBuildFailures<Words>::Issues;
    using NoTop = InstrumentBuildFailures<Words>::NoTop;
    using Wrapper = InstrumentBuildFailures<Words>::Wrapper;
    std::variant<Issues, NoTop, Wrapper> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// Line `n` (from 1) of a source file, or nothing.
  using LineReader = std::function<std::optional<std::string>(const std::filesystem::path&, std::int64_t)>;

  /// The build for the project's virtual inputs; nothing when they are
  /// absent or off. Reads sources only through `lines`.
  static std::expected<std::optional<VirtualInputBuild>, Failure> make(const Project& project, const ModuleIndex& index,
                                                                      const BoardDefinition* board,
                                                                      const DeviceDatabase* database,
                                                                      const LineReader& lines);
  /// The lines before and after proc: variables after, everything else before.
  static std::pair<std::vector<std::string>, std::vector<std::string>> procScripts(
      const std::string& top, const std::map<std::string, bool>& isVariable,
      const std::vector<VirtualInputLayout::Input>& inputs);
  static std::vector<std::string> scriptLines(const std::vector<std::size_t>& indices,
                                              const std::vector<VirtualInputLayout::Input>& inputs,
                                              const std::string& top);
};

}  // namespace quarnel
