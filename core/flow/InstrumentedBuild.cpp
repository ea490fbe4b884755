/*
 * Puts an instrumented build together from what the bound callables give, and words the failures.
 * make first checks that the callables it needs are there, then runs the virtual-input build and
 * hands its parts to the analyzer. If the analyzer gives a build, that is the whole result;
 * otherwise a wrapper is generated for the virtual inputs alone, with its own yosys script.
 * sourceLine keeps no state and takes no part in make.
 */
#include "flow/InstrumentedBuild.hpp"

#include "support/Failure.hpp"
#include "support/Files.hpp"
#include "support/Utf8.hpp"

namespace quarnel {
namespace {

// The instrument builds are bound by the caller to the project's board and
// the device database; a caller without them gets the missing part named
// instead of a call to nothing.
constexpr std::string_view noAnalyzerBuild =
    "The logic analyzer can't be built in: this build was started without the board and device database it is "
    "built from; turn it off to build.";
constexpr std::string_view noVirtualInputBuild =
    "The virtual inputs can't be built in: this build was started without the board and device database they are "
    "built from; turn them off to build.";

// Fills the fields by position, so the order here must follow the data members of
// InstrumentedBuild: the analyzer's `layout` lands in `analyzer`.
InstrumentedBuild fromAnalyzer(InstrumentedBuild::AnalyzerParts parts) {
  return {std::move(parts.top),         std::move(parts.files),  std::move(parts.script),
          std::move(parts.constraints), std::move(parts.layout), std::move(parts.virtualInputs)};
}

}  // namespace

std::string InstrumentedBuild::Failure::VirtualInputs::message() const {
  return std::visit(Overloaded{[](const Build& b) { return b.reason; },
                               [](const NoTop& n) { return "The top module " + n.top + " isn't declared in the sources."; },
                               [](const Wrapper& w) { return w.reason; }},
                    value);
}

std::string InstrumentedBuild::Failure::message() const { return messageOf(value); }

std::expected<std::optional<InstrumentedBuild>, InstrumentedBuild::Failure> InstrumentedBuild::make(
    const std::string& topName, const ModuleIndex& index, bool wantAnalyzer, bool wantVirtualInputs,
    const Instruments& instruments) {
  std::optional<VirtualInputParts> vin;
  using VinFailure = Failure::VirtualInputs;
  // Calling an empty std::function throws, so the callables are checked before any build runs, and
  // only for the instruments that are wanted.
  if (wantVirtualInputs && (!instruments.virtualInputs || !instruments.virtualInputWrapper))
    return std::unexpected(Failure{VinFailure{VinFailure::Build{std::string(noVirtualInputBuild)}}});
  if (wantAnalyzer && !instruments.analyzer)
    return std::unexpected(Failure{Failure::LogicAnalyzer{std::string(noAnalyzerBuild)}});
  if (wantVirtualInputs) {
    auto built = instruments.virtualInputs();
    if (!built) return std::unexpected(Failure{built.error()});
    vin = std::move(*built);
  }
  if (wantAnalyzer) {
    auto built = instruments.analyzer(vin);
    if (!built) return std::unexpected(Failure{built.error()});
    // vin is not added here, since the analyzer was handed it already. When the analyzer gives
    // nothing, control goes on to the build with virtual inputs alone.
    if (*built) return fromAnalyzer(std::move(**built));
  }
  if (!vin) return std::nullopt;

  auto declarations = index.declarationsByModule();
  auto found = declarations.find(topName);
  if (found == declarations.end() || found->second.empty())
    return std::unexpected(Failure{Failure::VirtualInputs{Failure::VirtualInputs::NoTop{topName}}});
  // A layout that isn't an object, or has no "clock", passes an empty clock on to the wrapper.
  const auto clock = vin->layout.is_object() ? vin->layout.value("clock", std::string()) : std::string();
  auto wrapper = instruments.virtualInputWrapper(found->second.front(), clock, vin->layout);
  if (!wrapper) return std::unexpected(Failure{Failure::VirtualInputs{Failure::VirtualInputs::Wrapper{wrapper.error()}}});

  InstrumentedBuild build;
  build.top = wrapperModule;
  build.files = {{std::string(coreFile), vin->core}, {std::string(wrapperFile), std::move(*wrapper)}};
  auto& script = build.script;
  // The order matters: beforeProc runs on the flattened design while its processes still exist,
  // and afterProc once proc has replaced them. The core and wrapper are read last, so the earlier
  // flatten and proc don't touch them. For a top named blink this gives hierarchy -top blink,
  // flatten, beforeProc, proc -noopt, afterProc, read_verilog of both files, then hierarchy with
  // the wrapper as top.
  script = {"hierarchy -top " + topName, "flatten"};
  script.insert(script.end(), vin->beforeProc.begin(), vin->beforeProc.end());
  script.push_back("proc -noopt");
  script.insert(script.end(), vin->afterProc.begin(), vin->afterProc.end());
  script.push_back("read_verilog " + std::string(coreFile) + " " + std::string(wrapperFile));
  script.push_back("hierarchy -top " + std::string(wrapperModule));
  build.virtualInputs = std::move(vin->layout);
  return build;
}

std::optional<std::string> InstrumentedBuild::sourceLine(const std::filesystem::path& file, std::int64_t line) {
  if (line < 1) return std::nullopt;
  auto bytes = readFile(file);
  if (!bytes || !Utf8::isValid(*bytes)) return std::nullopt;
  const std::u32string text = Utf8::decode(*bytes);
  std::int64_t number = 1;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (!(c == U'\n' || c == U'\v' || c == U'\f' || c == U'\r' || c == 0x85 || c == 0x2028 || c == 0x2029)) continue;
    if (number == line) return Utf8::encode(text.substr(start, i - start));
    // CR LF is one break; without this skip the LF would count as a further empty line and shift
    // the numbers after it.
    if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
    ++number;
    start = i + 1;
  }
  if (number == line) return Utf8::encode(text.substr(start));
  return std::nullopt;
}

}  // namespace quarnel
