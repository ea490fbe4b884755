/*
 * Turns a testbench and the design's sources into the iverilog and vvp command lines that compile,
 * preprocess and run it; no process is started here. make() checks the simulator, finds the top
 * module with testbenchModule(), derives the output path from that name and builds its compile and
 * preprocess steps from one shared list of options and files. simulatedFiles() is not called by
 * make(): a caller that wants models to replace sources passes its result in as the sources.
 * Failures come back as values whose message() words them for the user.
 */
#include "simulation/SimulationPlan.hpp"

#include "support/Files.hpp"
#include "support/QuotedName.hpp"
#include "support/RelativePath.hpp"
#include "design/VerilogStructure.hpp"
#include "support/Failure.hpp"
#include "support/TextFile.hpp"

#include <algorithm>
#include <functional>
#include <set>
#include <fmt/format.h>
#include <fmt/ranges.h>

namespace quarnel {

namespace fs = std::filesystem;

std::string SimulationPlan::Failure::UnsupportedSimulator::message() const {
  return "Quarnel can't run the simulator " + quotedName(name) + " yet; it uses iverilog.";
}

std::string SimulationPlan::Failure::NoModule::message() const { return shownPath(file) + " declares no module."; }

std::string SimulationPlan::Failure::AmbiguousModule::message() const {
  return fmt::format("{} declares several modules ({}); name the file like the testbench module.", shownPath(file),
                     fmt::join(modules, ", "));
}

std::string SimulationPlan::Failure::message() const { return messageOf(value); }

const std::set<std::string>& SimulationPlan::supportedSimulators() {
  static const std::set<std::string> names{"iverilog"};
  return names;
}

namespace {

std::vector<std::string> declaredModules(std::string_view text) {
  std::vector<std::string> names;
  for (const auto& module : VerilogStructure::parseText(text).modules) names.push_back(module.name);
  return names;
}

}  // namespace

// A source gives way only when models declare all of its modules. If the models declare just
// "pll", a file with "pll" alone is left out, but one with "pll" and "top" stays, because leaving
// it out would lose "top". The sources keep their order and the models follow them.
std::vector<fs::path> SimulationPlan::simulatedFiles(const std::vector<fs::path>& sources,
                                                     const std::vector<fs::path>& models) {
  std::set<std::string> modelled;
  // A model that can't be read adds no names here, yet it is still in the returned list.
  for (const auto& model : models)
    if (const auto text = TextFile::readLimited(model))
      std::ranges::move(declaredModules(*text), std::inserter(modelled, modelled.end()));
  const auto replaced = [&](const fs::path& source) {
    if (modelled.empty()) return false;
    // An unreadable source counts as not replaced and stays in the list. The name search can also
    // hit a comment or part of a longer identifier, so a hit only leads to the parse, which
    // decides.
    const auto text = TextFile::readLimited(source);
    // Only a file that names a modelled module is parsed.
    if (!text || std::ranges::none_of(modelled, [&](const std::string& name) { return text->find(name) != std::string::npos; }))
      return false;
    const auto modules = declaredModules(*text);
    // all_of holds for an empty list, so without the first test a file that mentions a modelled
    // name but declares no module would be dropped.
    return !modules.empty() && std::ranges::all_of(modules, [&](const std::string& name) { return modelled.contains(name); });
  };
  std::vector<fs::path> read;
  std::ranges::copy_if(sources, std::back_inserter(read), std::not_fn(replaced));
  read.insert(read.end(), models.begin(), models.end());
  return read;
}

std::expected<std::string, SimulationPlan::Failure> SimulationPlan::testbenchModule(std::string_view source,
                                                                                    std::string_view testbench) {
  const auto structure = VerilogStructure::parseText(source);
  std::vector<const VerilogStructure::Module*> modules;
  for (const auto& module : structure.modules)
    if (module.kind == VerilogStructure::Module::Kind::module) modules.push_back(&module);
  if (modules.empty()) return std::unexpected(Failure{Failure::NoModule{std::string(testbench)}});
  if (modules.size() == 1) return modules.front()->name;

  // For "sim/uart_tb.v" the stem is "uart_tb"; the comparison with the module names is
  // case-sensitive.
  const std::string stem = fs::path(std::string(testbench)).stem().string();
  for (const auto* module : modules)
    if (module->name == stem) return module->name;

  // Only instances within this text count. If "tb" instantiates "clkgen", the one candidate left
  // is "tb"; two modules that don't instantiate each other leave two candidates, and two that do
  // leave none, and both cases end as ambiguous.
  std::set<std::string> instantiated;
  for (const auto* module : modules)
    for (const auto& instance : module->instances) instantiated.insert(instance.type);
  std::vector<std::string> names, candidates;
  for (const auto* module : modules) {
    names.push_back(module->name);
    if (!instantiated.contains(module->name)) candidates.push_back(module->name);
  }
  if (candidates.size() == 1) return candidates.front();
  return std::unexpected(Failure{Failure::AmbiguousModule{std::string(testbench), names}});
}

std::string SimulationPlan::executablePath(std::string_view module) {
  std::string name(module);
  for (char& c : name) {
    // Comparing the ranges directly keeps the result independent of the locale. A module named
    // "top/../x" gives "build/sim/top____x.vvp", which stays inside build/sim.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    if (!plain) c = '_';
  }
  return "build/sim/" + name + ".vvp";
}

std::expected<SimulationPlan, SimulationPlan::Failure> SimulationPlan::make(
    const fs::path& testbench, std::string_view source, const std::vector<fs::path>& sources, const fs::path& root,
    const std::vector<std::string>& includeDirectories, std::string_view simulator) {
  if (!supportedSimulators().contains(std::string(simulator)))
    return std::unexpected(Failure{Failure::UnsupportedSimulator{std::string(simulator)}});
  SimulationPlan plan;
  // Set first because the relative path names the file in a failure, supplies the stem for the
  // module search and is what the sources are compared with below.
  plan.testbench = relativePathUnderRoot(testbench, root);
  auto module = testbenchModule(source, plan.testbench);
  if (!module) return std::unexpected(module.error());
  plan.module = std::move(*module);
  plan.executable = executablePath(plan.module);

  std::vector<std::string> options{"-g2012"};
  for (const auto& folder : includeDirectories) options.push_back("-I" + folder);
  // A cloned project's file names are its own: one that begins with "-"
  // ("-mhook_tb.v" loads a VPI module) must stay a file name.
  std::vector<std::string> files{pathArgument(plan.testbench)};
  // The testbench already leads the list, so it is skipped when the sources hold it too; a second
  // copy would declare its modules twice.
  for (const auto& file : sources)
    if (auto path = relativePathUnderRoot(file, root); path != plan.testbench) files.push_back(pathArgument(path));
  const auto withFiles = [&](std::initializer_list<std::string> middle) {
    auto arguments = options;
    arguments.insert(arguments.end(), middle);
    arguments.insert(arguments.end(), files.begin(), files.end());
    return arguments;
  };
  // "-s" fixes the root module, so other modules that nothing instantiates don't become roots of
  // their own.
  plan.compile = Step{"iverilog", withFiles({"-s", plan.module, "-o", plan.executable})};
  plan.preprocess = Step{"iverilog", withFiles({"-E", "-o", "-"})};
  // Without "-n" a $stop in the testbench would open vvp's interactive prompt instead of ending
  // the run.
  plan.run = Step{"vvp", {"-n", plan.executable}};
  return plan;
}

}  // namespace quarnel
