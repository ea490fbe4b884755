// Fuzz target: the texts a folder hands Quarnel for its project, the first
// byte picking which. A project file decodes as a project or a failure, and
// a project that decodes is written and decoded again as the same project.
// A Makefile reads or is refused within the reader's limits, whatever it
// holds: its work and every expansion stay under their caps, read alone
// or with a board given and every include reading the same text again,
// and a budget shared by the reads and values is passed by one step at most.

#include "common/FuzzInput.hpp"
#include "project/MakefileText.hpp"
#include "project/ProjectFile.hpp"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quarnel;

namespace {

void projectFile(std::string_view bytes) {
  const auto project = ProjectFile::decode(bytes);
  if (!project) return (void)project.error().message();
  const auto text = ProjectFile::encode(*project);
  if (!text) return (void)text.error().message();
  if (const auto again = ProjectFile::decode(*text); !again || *again != *project) std::abort();
}

void makefile(std::string_view bytes) {
  // Smaller caps than the reader's own, so that a run stays well within
  // the fuzzer's time-out under the sanitizers; the same code meets them.
  constexpr MakefileText::Limits limits{.bytes = std::size_t(1) << 16, .steps = std::size_t(1) << 20, .depth = 64};
  // One write may pass a cap by what it writes: a value under the size
  // cap, or a reference of the text as written.
  const auto bound = limits.steps + limits.bytes + bytes.size();
  MakefileText::Budget shared{.steps = limits.steps};
  const MakefileText::Options included{.given = {{"BOARD", "icestick"}},
                                       .include = [&](const std::string&) { return std::optional(std::string(bytes)); },
                                       .budget = &shared};
  if (const auto again = MakefileText::parse(bytes, "Makefile", {}, limits, included)) {
    if (again->steps > limits.steps || again->included.size() > limits.includes || again->goalRules(64).size() > 64)
      std::abort();
  } else if (again.error().steps > bound || again.error().message().empty()) {
    std::abort();
  }
  const auto read = MakefileText::parse(bytes, "Makefile", {}, limits);
  if (!read) {
    if (read.error().steps > bound || read.error().message().empty()) std::abort();
    return;
  }
  if (read->steps > limits.steps) std::abort();
  for (const auto& rule : read->rules)
    for (const auto& line : rule.recipe)
      if (line.size() > limits.bytes) std::abort();
  int asked = 0;
  for (const auto& [name, variable] : read->variables) {
    if (++asked > 8) break;
    const auto value = read->value(name, {}, limits, &shared);
    if (value ? *value && (*value)->size() > limits.bytes : value.error().steps > bound) std::abort();
  }
  if (shared.spent > shared.steps + bound) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::dispatch(data, size, std::array<fuzz::Parser, 2>{projectFile, makefile});
}
