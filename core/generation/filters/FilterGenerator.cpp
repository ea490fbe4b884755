/*
 * Plans a filter from a request, and writes or removes its module, testbench and vectors together
 * with the project's entry. plan() is a chain in which each step needs the one before: check,
 * design in floating point, round to integers, count the clocks, measure the rounding. add()
 * settles the paths, plans by itself and hands the finished texts to GeneratedBlock in one call;
 * remove() needs only the name. Failures travel as values that message() words for the user.
 * cost() stands apart and reads synthesis statistics.
 */
#include "generation/filters/FilterGenerator.hpp"

#include "generation/filters/FilterModel.hpp"
#include "generation/filters/FilterQuantization.hpp"
#include "generation/memories/GeneratedBlock.hpp"
#include "generation/memories/MemoryGenerator.hpp"
#include "design/ModuleName.hpp"
#include "support/ByteCountText.hpp"
#include "support/Files.hpp"
#include "support/QuotedName.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>

namespace quarnel {
namespace {

constexpr std::string_view filterFolder = "filters";

/// Clock cycles between two sample pairs; 0 for a quotient that is no
/// count at all (the request's checks leave the clock unbounded).
std::int64_t cyclesBetweenSamples(double clockFrequency, double sampleRate) {
  // 48 MHz over 48 kHz gives 1000. The bound further down sits just under 2^63, because casting a
  // larger double is undefined. A result of 0 makes plan() call any filter too slow.
  const double quotient = std::floor(clockFrequency / sampleRate);
  if (!(quotient >= 0)) return 0;
  if (quotient >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(quotient);
}

/// The testbench and vectors of a name, or nothing when the name could
/// name a path outside the project.
std::optional<std::pair<std::filesystem::path, std::filesystem::path>> simulationFiles(const ProjectFile& project,
                                                                                     std::string_view name) {
  if (!isValidModuleName(name)) return std::nullopt;
  const auto base = GeneratedBlock::projectFolder(project);
  const std::string stem = "sim/" + std::string(filterFolder) + "/" + std::string(name);
  auto testbench = safeJoin(base, stem + "_tb.v");
  auto vectors = safeJoin(base, stem + "_vectors.hex");
  if (!testbench || !vectors) return std::nullopt;
  return std::pair{*testbench, *vectors};
}

}  // namespace

std::string FilterGenerator::Failure::message() const {
  return std::visit(
      [](const auto& r) -> std::string {
        using T = std::decay_t<decltype(r)>;
        // The last branch takes whatever isn't named before it, so a new reason needs a branch of
        // its own.
        if constexpr (std::is_same_v<T, FilterRequest::Issue>) return FilterText::issueText(r);
        else if constexpr (std::is_same_v<T, Unstable>)
          return "Rounded to the hardware's numbers the filter would be unstable (a pole at " +
                 localDecimal(r.radius, 5) + "). Choose a gentler filter, a lower order, or more coefficient bits.";
        else
          return fmt::format("The filter needs {} clocks a sample, the clock gives {}. Choose fewer taps or sections, "
                             "a faster clock or a lower sample rate.",
                             r.needed, r.available);
      },
      reason);
}

std::string FilterGenerator::AddFailure::message() const {
  if (const auto* bad = std::get_if<InvalidName>(&reason))
    return quotedName(bad->name) + " can't be the filter's module name: use letters, digits and _, and a name no other "
           "module has.";
  if (const auto* write = std::get_if<Write>(&reason)) return "The filter couldn't be written: " + write->description;
  // The two checks above leave Failure as the only alternative, so std::get finds it.
  return std::get<Failure>(reason).message();
}

std::expected<FilterGenerator::Design, FilterGenerator::Failure> FilterGenerator::plan(const FilterRequest& request) {
  // Only the first issue is reported, so the order in which filterRequestIssues appends them
  // decides what the user reads. A bad name has to stop here, since design() ignores it.
  if (const auto issues = filterRequestIssues(request); !issues.empty())
    return std::unexpected(Failure{issues.front()});
  auto designed = FilterDesign::design(request);
  if (!designed) {
    const auto& issues = std::get<FilterDesign::Failure::Invalid>(designed.error().reason).issues;
    return std::unexpected(Failure{issues.empty() ? FilterRequest::Issue::badName : issues.front()});
  }
  auto quantized = FilterQuantization::quantizeForRequest(*designed, request);
  if (!quantized) return std::unexpected(Failure{Failure::Unstable{quantized.error().unstableRadius}});

  // The locals are moved from here; later steps must read both results through design, as q does.
  Design design{request, std::move(*designed), std::move(*quantized)};
  const auto& q = design.quantized;
  // Two channels at one product a clock: 101 taps take 2 * 101 + 9 = 211 clocks.
  if (q.kind == FilterRequest::Kind::fir) design.cyclesPerSample = 2 * static_cast<std::int64_t>(q.taps.size()) + 9;
  else {
    // Blocks of a section and channel, one every parts + 4 clocks, and after
    // the last its sum's parts, y and the output.
    const auto parts = iirWidths(q).parts;
    // Two sections with three parts: 3 steps of 7 clocks, then 3 + 14, together 38.
    design.cyclesPerSample = (2 * static_cast<std::int64_t>(q.sections.size()) - 1) * (parts + 4) + parts + 14;
  }
  // Needing exactly the available clocks passes. With 1000 of them a FIR of 495 taps (999 clocks)
  // fits and one of 496 (1001) doesn't. Without a clock frequency nothing is compared and
  // cyclesAvailable stays absent.
  if (request.clockFrequency) {
    const auto available = cyclesBetweenSamples(*request.clockFrequency, request.sampleRate);
    if (design.cyclesPerSample > available)
      return std::unexpected(Failure{Failure::TooSlow{design.cyclesPerSample, available}});
    design.cyclesAvailable = available;
  }
  design.passBandDeviation = FilterQuantization::passBandDeviation(design.designed, q, request.sampleRate);
  design.settles = FilterModel::settles(q);
  return design;
}

std::expected<ProjectFile, FilterGenerator::AddFailure> FilterGenerator::add(const FilterRequest& request,
                                                                            const ProjectFile& project,
                                                                            const std::set<std::string>& modules) {
  // The paths are settled before planning, so an unusable name is reported as InvalidName and not
  // as an issue of the request.
  const auto module = GeneratedBlock::fileToWrite(project, &Project::filters, filterFolder, request.name, modules);
  const auto simulation = simulationFiles(project, request.name);
  if (!module || !simulation) return std::unexpected(AddFailure{AddFailure::InvalidName{request.name}});
  const auto design = plan(request);
  if (!design) return std::unexpected(AddFailure{design.error()});
  // All three texts are arguments, so they are complete before the call writes anything.
  auto saved = GeneratedBlock::writeAndStore(project, &Project::filters, *module, moduleFileText(*design), request,
                                             {{simulation->first, testbenchText(*design)},
                                              {simulation->second, vectorsText(*design)}});
  if (!saved) return std::unexpected(AddFailure{AddFailure::Write{saved.error()}});
  return std::move(*saved);
}

std::expected<ProjectFile, FilterGenerator::AddFailure> FilterGenerator::remove(std::string_view name,
                                                                               const ProjectFile& project) {
  // A name that yields no paths leaves this list empty, and removing the project's entry is still
  // attempted.
  std::vector<std::filesystem::path> simulation;
  if (const auto files = simulationFiles(project, name)) simulation = {files->first, files->second};
  auto saved = GeneratedBlock::removeAndSave(project, &Project::filters, filterFolder, name, {}, simulation);
  if (!saved) return std::unexpected(AddFailure{AddFailure::Write{saved.error()}});
  return std::move(*saved);
}

FilterGenerator::Cost FilterGenerator::cost(std::string_view statistics) {
  Cost cost;
  cost.cells = MemoryGenerator::cellsByType(statistics);
  const auto& weights = MemoryGenerator::cellBlockWeights();
  for (const auto& [type, n] : cost.cells) {
    // Each cell goes to the first group that fits, so none is counted twice. Blocks add up by
    // weight: three cells of weight 0.5 would make 1.5. Non-logic cells remain in cells but enter
    // no total.
    if (isMultiplierCell(type)) cost.multipliers += n;
    else if (const auto weight = weights.find(type); weight != weights.end()) cost.blocks += weight->second * double(n);
    else if (!MemoryGenerator::isNonLogicCell(type)) cost.fabricCells += n;
  }
  return cost;
}

}  // namespace quarnel
