/*
 * Writes a planned clock as a Verilog file with two bodies, the PLL for synthesis and a
 * behavioural model for simulation, and keeps the project's entry in step with it. add refuses bad
 * requests, puts the achieved frequencies into the request, and passes that one stored copy to
 * both the file text and the project entry. moduleText joins the header, the plan's module and
 * simulationModel's output, which chooses one of three ways to make each output clock. remove
 * undoes what add stored.
 */
#include "generation/clocks/ClockGenerator.hpp"

#include "generation/clocks/DerivedClock.hpp"
#include "generation/memories/GeneratedBlock.hpp"
#include "support/DecimalText.hpp"
#include "support/QuotedName.hpp"

#include <cmath>
#include <fmt/format.h>
#include <fmt/ranges.h>

namespace quarnel {

namespace {

const auto F = [](double value) { return formatDecimal(value); };

std::string trimmedText(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  // Blank text has no first character to cut from, so it is answered here before the length is
  // computed.
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1));
}

// An absent phase and a phase of 0 mean the same to the simulation model.
bool unshifted(const ClockRequest::Output& output) { return !output.phase || *output.phase == 0; }

}  // namespace

std::string ClockGenerator::AddFailure::InvalidName::message() const {
  return quotedName(name) + " can't be the clock's module name: use letters, digits and _, and a name no other module has.";
}

std::string ClockGenerator::AddFailure::OwnInput::message() const {
  return quotedName(signal) + " is an output of " + name +
         " itself, and a PLL can't be fed from its own clock: take its input from the board's clock or another "
         "block's output.";
}

std::string ClockGenerator::outputLabel(std::size_t index, const ClockRequest::Output& output) {
  // The achieved frequency is preferred, and the requested one is used until a plan has supplied
  // it. A phase that is set is printed even when it is 0.
  auto label = PLLPlanner::portName(index) + " " + F(output.achievedMHz.value_or(output.mhz)) + " MHz";
  if (output.phase) label += " at " + F(*output.phase) + "°";
  return label;
}

std::string ClockGenerator::moduleText(const ClockRequest& stored, const PLLPlanner::Result& plan) {
  std::vector<std::string> labels;
  for (std::size_t i = 0; i < stored.outputs.size(); ++i) labels.push_back(outputLabel(i, stored.outputs[i]));
  // The form's reason stays with the file, where a reader asks why.
  const auto form = plan.padChoice ? "// " + plan.padChoice->message() + "\n" : std::string();
  return GeneratedBlock::headerStart("Clocks", stored.name) + fmt::format(
      "{} MHz → {},\n"
      "// {}. Change the clock in Quarnel and regenerate; edits here are overwritten.\n"
      "{}"
      "// Synthesis reads the PLL; simulation (no `SYNTHESIS`) reads a stand-in with the same ports.\n"
      "`ifdef SYNTHESIS\n\n{}\n\n`else\n\n{}\n`endif\n",
      F(stored.inputMHz), fmt::join(labels, ", "), plan.primitive, form, trimmedText(plan.module),
      simulationModel(stored));
}

// The stand-in measures the input's period at each rising edge, and the
// outputs follow it at the PLL's ratios: clock relations in a simulation are
// the chip's whatever period the testbench gives the input. An output's
// edges are placed from the edge it started at, so rounding to the time
// step never adds up; it stops when the input does, or changes period.
std::string ClockGenerator::simulationModel(const ClockRequest& stored) {
  // The model runs at the effective frequencies, in output order, so index i means the same output
  // in f, derived and stored.outputs.
  std::vector<double> f;
  for (std::size_t i = 0; i < stored.outputs.size(); ++i) f.push_back(stored.effectiveMHz(i));
  const auto derived = derivedClockSources(f);
  std::vector<std::string> ports{"    input  wire clock_in"};
  // The outputs need a starting value: the divider below inverts its own output, and inverting an
  // unknown value would leave it unknown forever.
  for (std::size_t i = 0; i < f.size(); ++i) ports.push_back("    output reg  " + PLLPlanner::portName(i) + " = 1'b0");
  ports.push_back("    output reg  locked = 1'b0");
  // A period needs two rising edges, so the first one only records its time. The period is taken
  // before clock_in_rose moves on, and the event fires last, so a block waiting for it reads the
  // new time and period. locked is set at the chosen edge and nothing here clears it again.
  std::vector<std::string> body{fmt::format("    realtime clock_in_rose = 0, clock_in_period = 0;\n"
                                            "    integer clock_in_rises = 0;\n"
                                            "    event clock_in_measured;\n"
                                            "    always @(posedge clock_in) begin\n"
                                            "        if (clock_in_rises > 0) clock_in_period = $realtime - clock_in_rose;\n"
                                            "        clock_in_rose = $realtime;\n"
                                            "        clock_in_rises = clock_in_rises + 1;\n"
                                            "        if (clock_in_rises == {}) locked = 1'b1;\n"
                                            "        if (clock_in_rises > 1) -> clock_in_measured;\n"
                                            "    end",
                                            lockedAfterRises)};
  for (std::size_t i = 0; i < f.size(); ++i) {
    const auto n = PLLPlanner::portName(i);
    const auto& source = derived[i];
    // The match is relative, within one millionth of the output's frequency: for 48 MHz the input
    // may differ by less than 48 Hz.
    const bool atInput = std::abs(f[i] - stored.inputMHz) < f[i] * 0.000001;
    // The cheapest form comes first: an output equal to the input copies it and needs no measured
    // period.
    if (unshifted(stored.outputs[i]) && atInput) {
      body.push_back(fmt::format("    always @(clock_in) {} = clock_in;", n));
    } else if (source && unshifted(stored.outputs[i]) && unshifted(stored.outputs[std::size_t(source->source)])) {
      const auto s = PLLPlanner::portName(std::size_t(source->source));
      // Counting starts at the source's first rising edge, and the output flips at each edge whose
      // number is a multiple of the ratio. With ratio 2 it rises at edge 0, falls at edge 2 and
      // rises at edge 4, so one period spans two of the source's.
      body.push_back(fmt::format("    integer {0}_edges = 0;\n"
                                 "    always @(posedge {1} or negedge {1}) begin\n"
                                 "        if ({1} === 1'b1 || {0}_edges > 0) begin\n"
                                 "            if ({0}_edges % {2} == 0) {0} = ~{0};\n"
                                 "            {0}_edges = {0}_edges + 1;\n"
                                 "        end\n"
                                 "    end",
                                 n, s, source->ratio));
    } else {
      // Edge k (rising when even) lies k + phase/180 half periods after the start.
      const auto shift = stored.outputs[i].phase.value_or(0) / 180;
      // The half period is the measured input period times inputMHz / (2 * f). A 12 MHz input
      // measured at 83.333 ns gives a 48 MHz output 83.333 * 12 / 96 = 10.417 ns, and a phase of
      // 90 adds 0.5 to k, or 5.208 ns. When the loop ends, the output is set low and the always
      // block waits for the next measurement, then starts again from k = 0.
      body.push_back(fmt::format(
          "    always begin : {0}_edges\n"
          "        realtime start, period;\n"
          "        integer k;\n"
          "        @(clock_in_measured);\n"
          "        start = clock_in_rose;\n"
          "        period = clock_in_period;\n"
          "        for (k = 0; $realtime - clock_in_rose < 1.5 * period && clock_in_period > 0.999 * period &&\n"
          "                    clock_in_period < 1.001 * period; k = k + 1)\n"
          "            #(start + (k{1}) * period * {2} / {3} - $realtime) {0} = k % 2 == 0;\n"
          "        {0} = 1'b0;\n"
          "    end",
          n, shift == 0 ? std::string() : " + " + F(shift), F(stored.inputMHz), F(2 * f[i])));
    }
  }
  return fmt::format("`timescale 1ns / 1ps\nmodule {} (\n{}\n);\n{}\nendmodule\n", stored.name,
                     fmt::join(ports, ",\n"), fmt::join(body, "\n"));
}

std::expected<ProjectFile, ClockGenerator::AddFailure> ClockGenerator::add(const ClockRequest& request,
                                                                          const PLLPlanner::Result& plan,
                                                                          const ProjectFile& project,
                                                                          const std::set<std::string>& modules) {
  // The wire test comes before anything is written, and a request without an input port is tested
  // as "clk".
  if (const auto input = request.inputPort.value_or("clk"); drivesWire(request.name, input))
    return std::unexpected(AddFailure{AddFailure::OwnInput{request.name, input}});
  const auto path = GeneratedBlock::fileToWrite(project, &Project::clocks, folder, request.name, modules);
  if (!path) return std::unexpected(AddFailure{AddFailure::InvalidName{request.name}});
  // Both the file and the project entry are made from this copy, so they state the frequencies the
  // PLL reaches, not the ones requested.
  const auto stored = request.withAchievedFrequencies(plan.achievedMHz());
  auto saved = GeneratedBlock::writeAndStore(project, &Project::clocks, *path, moduleText(stored, plan), stored);
  if (!saved) return std::unexpected(AddFailure{AddFailure::Write{saved.error()}});
  return std::move(*saved);
}

std::expected<ProjectFile, ClockGenerator::AddFailure> ClockGenerator::remove(std::string_view name,
                                                                             const ProjectFile& project) {
  // Of the failure kinds, only Write can come back from here, carrying the error of the removal or
  // the save.
  auto saved = GeneratedBlock::removeAndSave(project, &Project::clocks, folder, name);
  if (!saved) return std::unexpected(AddFailure{AddFailure::Write{saved.error()}});
  return std::move(*saved);
}

}  // namespace quarnel
