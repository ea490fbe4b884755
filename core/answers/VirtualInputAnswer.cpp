/*
 * Builds the answers about virtual inputs: the values read back after a drive, joined with the
 * layout's inputs, and a sentence for each kind of settings problem. The layout decides which
 * inputs appear and in what order, while the read-back map and the set of pulsed paths are only
 * looked up by path. The JSON functions carry the configuration and the values in and out under
 * matching keys.
 */
#include "answers/VirtualInputAnswer.hpp"

#include "support/Failure.hpp"
#include "support/QuotedName.hpp"

#include <fmt/format.h>

namespace quarnel::AgentSummary {

// Walks the layout and not the map, so a read-back value whose path isn't in `inputs` doesn't
// appear in the answer.
VirtualInputValues virtualInputValues(std::int64_t writes, const std::map<std::string, std::uint64_t>& values,
                                      const std::vector<VirtualInputLayout::Input>& inputs,
                                      const std::set<std::string>& pulsed) {
  VirtualInputValues answer;
  answer.writes = writes;
  std::vector<std::string> pulsedInOrder;
  for (const auto& input : inputs) {
    const auto found = values.find(input.path);
    // The 0 takes the map's unsigned 64-bit type here, so large values aren't narrowed. In the
    // answer a missing value can't be told from a real 0.
    const auto value = found == values.end() ? 0 : found->second;
    // The hex text is uppercase and not padded to the width: 31 gives "0x1F" whatever the input's
    // width. The fields are filled by position, so they follow the member order of
    // VirtualInputValue.
    answer.values.push_back({input.path, input.width, value, fmt::format("0x{:X}", value), input.defaultValue});
    // Looking up each input in the set gives the layout's order instead of the set's alphabetical
    // one, and drops pulsed paths the layout lacks.
    if (pulsed.contains(input.path)) pulsedInOrder.push_back(input.path);
  }
  // Stays absent rather than an empty list when no listed input was pulsed.
  if (!pulsedInOrder.empty()) answer.pulsed = std::move(pulsedInOrder);
  return answer;
}

// Chooses the sentence by the kind of issue. Most are worded here with the signal's path and the
// limits the issue carries; an unsafe name is wrapped into an Issue again to reuse that type's own
// message().
std::string virtualInputProblemText(const VirtualInputSettings::Issue& issue) {
  using I = VirtualInputSettings::Issue;
  // Captured by reference in the handlers below, which is fine because visit calls them before
  // this function returns.
  const auto n = [](std::int64_t value) { return std::to_string(value); };
  // Every alternative needs a handler, so a new kind of issue won't compile until it has a
  // sentence. The handlers must also agree on their return type, which is why those returning a
  // bare literal declare std::string.
  return std::visit(
      Overloaded{
          [](const I::VendorToolFamily&) -> std::string {
            return "Projects built with Vivado or Quartus can't have Virtual Inputs yet: build the part with openXC7 "
                   "(the project's Build With).";
          },
          [](const I::NotAvailable& i) -> std::string {
            return "Virtual Inputs can't reach the JTAG of family " + i.family +
                   " yet: so far AMD 7-series built with openXC7.";
          },
          [](const I::NoInputs&) -> std::string { return "No signal is chosen."; },
          [](const I::Duplicate& i) { return shownName(i.path) + " is listed twice."; },
          [](const I::UnknownSignal& i) {
            return shownName(i.path) + " isn't a signal of the design (paths from the top, as design_hierarchy shows them).";
          },
          [](const I::TopLevelPort& i) {
            return shownName(i.path) + " is a port of the top module (a pin); drive a signal inside the design instead.";
          },
          [](const I::MemorySignal& i) { return shownName(i.path) + " is a memory, which can't be driven."; },
          [](const I::UnknownWidth& i) { return "The width of " + shownName(i.path) + " can't be worked out."; },
          [&](const I::InputTooWide& i) {
            // This is the limit for a single input; the sum over all inputs has its own issue
            // further down, so inputs that each fit can still be too many together.
            return shownName(i.path) + " has " + n(i.bits) + " bits; one input may have at most " + n(i.max) + ".";
          },
          [&](const I::DefaultTooWide& i) {
            return "The default of " + shownName(i.path) + " doesn't fit its " + n(i.bits) + " bits.";
          },
          [&](const I::TooManyBits& i) {
            return "The inputs have " + n(i.total) + " bits together; at most " + n(i.max) + " fit.";
          },
          [](const I::UnknownClock& i) { return shownName(i.clock) + " isn't an input of the top module."; },
          [](const I::NoClock&) -> std::string { return "The top module has no clock input named clk: give clock."; },
          [](const I::UnsafeName& i) { return I{i}.message(); }},
      issue.value);
}

// Only the width may be missing; a setting without a default or its origin doesn't meet the
// reader's requirements.
void readJson(JsonIn& in, VirtualInputSetting& value) {
  in.required("path", value.path);
  in.optional("width", value.width);
  in.required("defaultValue", value.defaultValue);
  in.required("defaultFrom", value.defaultFrom);
}

void writeJson(JsonOut& out, const VirtualInputSetting& value) {
  out.put("path", value.path);
  out.put("width", value.width);
  out.put("defaultValue", value.defaultValue);
  out.put("defaultFrom", value.defaultFrom);
}

// `problems` and `next` are required even when there is nothing wrong, while the clock and the
// build may be missing.
void readJson(JsonIn& in, VirtualInputConfiguration& value) {
  in.required("inputs", value.inputs);
  in.optional("clock", value.clock);
  in.required("problems", value.problems);
  in.optional("build", value.build);
  in.required("next", value.next);
}

void writeJson(JsonOut& out, const VirtualInputConfiguration& value) {
  out.put("inputs", value.inputs);
  out.put("clock", value.clock);
  out.put("problems", value.problems);
  out.put("build", value.build);
  out.put("next", value.next);
}

// `value` and `hex` are read separately and not compared, so whoever fills the struct must keep
// them equal, as virtualInputValues does by formatting one from the other.
void readJson(JsonIn& in, VirtualInputValue& value) {
  in.required("path", value.path);
  in.required("width", value.width);
  in.required("value", value.value);
  in.required("hex", value.hex);
  in.required("defaultValue", value.defaultValue);
}

void writeJson(JsonOut& out, const VirtualInputValue& value) {
  out.put("path", value.path);
  out.put("width", value.width);
  out.put("value", value.value);
  out.put("hex", value.hex);
  out.put("defaultValue", value.defaultValue);
}

void readJson(JsonIn& in, VirtualInputValues& value) {
  in.required("values", value.values);
  in.required("writes", value.writes);
  in.optional("pulsed", value.pulsed);
}

// `pulsed` is handed over as an optional, matching the reader, which accepts answers without it.
void writeJson(JsonOut& out, const VirtualInputValues& value) {
  out.put("values", value.values);
  out.put("writes", value.writes);
  out.put("pulsed", value.pulsed);
}

}  // namespace quarnel::AgentSummary
