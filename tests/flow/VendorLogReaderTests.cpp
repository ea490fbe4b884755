/*
 * Feeds log text in the form of Vivado's and Quartus's messages to VendorLogReader and compares
 * the findings it returns. The big cases compare whole lists, so a line that should be dropped,
 * merged or joined but isn't shows up as an extra or changed entry, and order counts too. The
 * second argument names the build folder, which the reader cuts from file paths, or is nullopt
 * when there is none. Smaller tests check the mapping from message ids to codes and the choice of
 * reader for a plan.
 */
#include "flow/VendorLogReader.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Code = BuildDiagnostic::Code;
using Severity = BuildDiagnostic::Severity;
using D = BuildDiagnostic;

// Takes file and line before the code, so a finding with a code but no place passes {}, {} first.
// The quartus helper below takes the code first.
D vivado(Severity severity, std::string message, std::optional<std::string> file = {},
         std::optional<std::int64_t> line = {}, std::optional<Code> code = {}) {
  return {severity, std::move(message), std::move(file), line, std::nullopt, "vivado", code};
}

D quartus(Severity severity, std::string message, std::optional<Code> code = {}, std::optional<std::string> file = {},
          std::optional<std::int64_t> line = {}) {
  return {severity, std::move(message), std::move(file), line, std::nullopt, "quartus", code};
}

TEST(VendorLogReader, VivadoMessagesJoinLocateAndCode) {
  // The lines work as a sequence. The repeated syntax error must give one finding. A message
  // ending in a colon takes the indented line after it as its detail, but "list:" is followed by a
  // new message and "ends:" by the end of the text, so both stay as they are. The info line, the
  // indented warning, the pointer to the console and 17-39 give nothing.
  const std::string log =
      "INFO: [Synth 8-1] fine\n"
      "  WARNING: [Synth 8-2] indented\n"
      "ERROR: [Synth 8-2716] syntax error near 'x' [/home/u/work/blink/src/top.v:42]\n"
      "ERROR: [Synth 8-2716] syntax error near 'x' [/home/u/work/blink/src/top.v:42]\n"
      "WARNING: [Synth 8-3] details follow:\n"
      "\t  the detail\n"
      "CRITICAL WARNING: [Vivado 12-4] list:\n"
      "WARNING: [Common 17-69] please see the console\r\n"
      "WARNING: [Common 17-69] something else\n"
      "CRITICAL WARNING: [Common 17-55] read [/opt/x/constraints.xdc]\n"
      "WARNING: [Common 17-56] read [constraints.xdc]\n"
      "ERROR: [DRC UTLZ-1] Resource over-utilized [src/top.v:99999999999999999999]\n"
      "ERROR: [DRC BIVC-1] Bank 34 mixes standards\n"
      "WARNING: [Common 17-39] dropped\n"
      "CRITICAL WARNING: [Quarnel 1-1] Max frequency for clock 'clk': 41.20 MHz (FAIL at 50.00 MHz)\n"
      "ERROR: [Synth 8-9] ends:";
  // Cutting through work/blink turns /home/u/work/blink/src/top.v into src/top.v, while the /opt
  // path lies outside that folder and stays whole. A bare [constraints.xdc] isn't taken as a file
  // and remains in the message. The 20-digit line number doesn't fit in 64 bits, so that finding
  // keeps its file and has no line. Critical warnings come out as plain warnings.
  EXPECT_EQ(VendorLogReader::vivado(log, "work/blink"),
            (std::vector<D>{
                vivado(Severity::error, "[Synth 8-2716] syntax error near 'x'", "src/top.v", 42, Code::syntaxError),
                vivado(Severity::warning, "[Synth 8-3] details follow: the detail"),
                vivado(Severity::warning, "[Vivado 12-4] list:"),
                vivado(Severity::warning, "[Common 17-69] something else"),
                vivado(Severity::warning, "[Common 17-55] read", "/opt/x/constraints.xdc"),
                vivado(Severity::warning, "[Common 17-56] read [constraints.xdc]"),
                vivado(Severity::error, "[DRC UTLZ-1] Resource over-utilized", "src/top.v", std::nullopt,
                       Code::doesNotFit),
                vivado(Severity::error, "[DRC BIVC-1] Bank 34 mixes standards", {}, {}, Code::bankStandardConflict),
                vivado(Severity::warning,
                       "[Quarnel 1-1] Max frequency for clock 'clk': 41.20 MHz (FAIL at 50.00 MHz)", {}, {},
                       Code::timingFailed),
                vivado(Severity::error, "[Synth 8-9] ends:"),
            }));
  EXPECT_EQ(VendorLogReader::vivado("ERROR: [Synth 8-1] x [src/top.v:3]", std::nullopt)[0].file, "src/top.v");
  EXPECT_TRUE(VendorLogReader::vivado("", std::nullopt).empty());
}

TEST(VendorLogReader, VivadoCodes) {
  EXPECT_EQ(VendorLogReader::vivadoCode("Synth 8-1", "unknown module"), std::nullopt);
  EXPECT_EQ(VendorLogReader::vivadoCode("Common 17-1", "'X' is not a valid site or package pin name"),
            Code::pinNotInPackage);
  // The message is only "x" here, so the id alone must give the code.
  EXPECT_EQ(VendorLogReader::vivadoCode("DRC NSTD-1", "x"), Code::unconstrainedIO);
  EXPECT_EQ(VendorLogReader::vivadoCode("DRC UCIO-1", "x"), Code::unconstrainedIO);
  // The id isn't enough to ignore a message: the log above keeps a 17-69 that says "something
  // else".
  EXPECT_TRUE(VendorLogReader::vivadoIgnored("Common 17-69", "Command failed due to earlier errors"));
}

TEST(VendorLogReader, QuartusMessagesSeverityAndLocation) {
  // The first two syntax errors differ in colour codes, the closing advice and the carriage
  // return. Once those are removed they are equal and must merge into one finding. The unnumbered
  // "was unsuccessful" line is dropped, whereas the one with the id 293001 is kept.
  const std::string log =
      "Info (12021): Found 1 design units\n"
      "  Error (10170): indented\n"
      "\x1b[31mError (10170): Verilog HDL syntax error at top.v(3) near text \"x\"; expecting \";\". Check for and fix "
      "any syntax errors that appear immediately before or at the specified keyword. The Intel FPGA Knowledge "
      "Database contains many articles with specific details File: /home/u/work/blink/src/top.v Line: 3\x1b[0m\r\n"
      "Error (10170): Verilog HDL syntax error at top.v(3) near text \"x\"; expecting \";\". File: "
      "/home/u/work/blink/src/top.v Line: 3\n"
      "Warning (13034): The following nodes have both tri-state and non-tri-state drivers\n"
      "Critical Warning (125092): Tcl Script File x not found\n"
      "Critical Warning (332012): Synopsys Design Constraints File file not found\n"
      "Error: Quartus Prime Analysis & Synthesis was unsuccessful. 1 error\n"
      "Error (293001): Quartus Prime Full Compilation was unsuccessful\n"
      "Warning (10030): Net \"ram.data_a\" at top.v(4) has no driver\n"
      "Warning (10030): Net \"x\" at top.v(5) has no driver File: /elsewhere/top.v Line: 99999999999999999999\n"
      "Warning (10112): dropped\n"
      "Warning (292013): dropped\n"
      "Error (Quarnel): Max frequency for clock 'clk': 41.20 MHz (FAIL at 50.00 MHz)\n"
      "Error (Quarnel): Ports without a pin location: led.\n"
      "Error (171000): Can't fit design in device\n";
  // Severity doesn't simply follow the log's word: warning 13034 becomes info and critical warning
  // 125092 an error, but critical warning 332012 stays a warning. The File and Line tail moves out
  // of the message into the location. When its line number overflows, the 5 in top.v(5) isn't used
  // instead. The fit error is missing because other errors are present, and the ram.data_a warning
  // is dropped while the same warning about net x stays.
  EXPECT_EQ(VendorLogReader::quartus(log, "work/blink"),
            (std::vector<D>{
                quartus(Severity::error, "[10170] Verilog HDL syntax error at top.v(3) near text \"x\"; expecting \";\".",
                        Code::syntaxError, "src/top.v", 3),
                quartus(Severity::info, "[13034] The following nodes have both tri-state and non-tri-state drivers"),
                quartus(Severity::error, "[125092] Tcl Script File x not found"),
                quartus(Severity::warning, "[332012] Synopsys Design Constraints File file not found"),
                quartus(Severity::error, "[293001] Quartus Prime Full Compilation was unsuccessful"),
                quartus(Severity::warning, "[10030] Net \"x\" at top.v(5) has no driver", {}, "/elsewhere/top.v"),
                quartus(Severity::error, "[Quarnel] Max frequency for clock 'clk': 41.20 MHz (FAIL at 50.00 MHz)",
                        Code::timingFailed),
                quartus(Severity::error, "[Quarnel] Ports without a pin location: led.", Code::unconstrainedIO),
            }));
  // Without a build folder there is nothing to cut, so the absolute path stays.
  EXPECT_EQ(VendorLogReader::quartus("Error (10170): x File: /home/u/src/top.v Line: 3", std::nullopt)[0].file,
            "/home/u/src/top.v");
}

TEST(VendorLogReader, QuartusFitErrorStaysWhenItIsTheOnlyError) {
  // The log above loses this same fit error among others. Here only a warning stands beside it,
  // and dropping it would leave the failed build without an error.
  EXPECT_EQ(VendorLogReader::quartus("Error (171000): Can't fit design in device\nWarning (1): w\n", std::nullopt),
            (std::vector<D>{quartus(Severity::error, "[171000] Can't fit design in device", Code::doesNotFit),
                            quartus(Severity::warning, "[1] w")}));
  EXPECT_EQ(VendorLogReader::quartusCode("176310", "x"), Code::pinTaken);
  EXPECT_EQ(VendorLogReader::quartusCode("169029", "x"), Code::bankStandardConflict);
  // With neither an id nor a telling message there is no code to give.
  EXPECT_EQ(VendorLogReader::quartusCode(std::nullopt, "x"), std::nullopt);
}

TEST(VendorLogReader, ReaderFollowsThePlansFlow) {
  BuildPlan plan;
  const std::string vivadoLine = "ERROR: [Synth 8-1] broken";
  // A plan without Quartus inputs gets the Vivado reader. Setting them switches to the Quartus
  // reader, which finds nothing in Vivado's bracketed form.
  EXPECT_EQ(VendorLogReader::forPlan(plan)(vivadoLine, std::nullopt).size(), 1u);
  plan.quartus = QuartusInputs{};
  EXPECT_TRUE(VendorLogReader::forPlan(plan)(vivadoLine, std::nullopt).empty());
  EXPECT_EQ(VendorLogReader::forPlan(plan)("Error (1): x", std::nullopt).size(), 1u);
}

}  // namespace
}  // namespace quarnel
