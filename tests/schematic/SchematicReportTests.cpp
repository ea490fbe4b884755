// The notes an import's plan shows for each kind of issue, and the list of
// parts left out.
#include "schematic/SchematicReport.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarnel {
namespace {

using ReportIssue = SchematicReport::Issue;
using IssueKind = ReportIssue::Kind;

// Checks the sentence an issue turns into for the reader, and whether the issue counts as FPGA
// advice. Each row pairs a hand-built issue with its exact note and flag, and a single
// parameterised test compares both. Two builders make the issues, the second adding pulse fields
// to what the first returns. A separate test covers the joined text for a list of parts.
struct ReportNoteCase {
  const char* name;
  ReportIssue issue;
  std::string note;
  // False for the kinds that describe the schematic itself, such as an undriven net; true for
  // clocks, asynchronous controls, one-shots and open collectors, whose notes speak of an FPGA.
  bool advice;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct; without it a failing row prints as raw bytes.
void PrintTo(const ReportNoteCase& c, std::ostream* out) { *out << c.name; }

struct SchematicReportNotes : testing::TestWithParam<ReportNoteCase> {};

TEST_P(SchematicReportNotes, SayWhatTheSchematicDoesAndWhatAnFPGANeeds) {
  const auto& c = GetParam();
  // The whole text is compared, so the curly quotes count, and so does the leading slash that the
  // note drops: the net /RESET shows as RESET.
  EXPECT_EQ(c.issue.note(), c.note);
  EXPECT_EQ(c.issue.isFPGAAdvice(), c.advice);
}

// The order of pins matters for the clock kinds: the first is the clocked pin and the rest are its
// drivers, so U4.3, U1.8, U1.11 reads as U4.3 clocked from U1.8 and U1.11.
ReportIssue issue(IssueKind kind, std::optional<std::string> net, std::vector<std::string> pins) {
  ReportIssue made;
  made.kind = kind;
  made.net = std::move(net);
  made.pins = std::move(pins);
  return made;
}

ReportIssue oneShot(std::optional<double> nanoseconds, std::optional<std::string> resistor,
              std::optional<std::string> capacitor) {
  ReportIssue made = issue(IssueKind::oneShot, std::nullopt, {"U5.13"});
  // Held in nanoseconds but shown in a fitting unit: 1500 reads as 1.5 µs, and an empty length as
  // a question mark.
  made.pulseNanoseconds = nanoseconds;
  made.resistor = std::move(resistor);
  made.capacitor = std::move(capacitor);
  return made;
}

// Some rows are short of data on purpose: a ripple clock with one pin leaves nothing after "from",
// and an asynchronous control with neither pins nor net still gives a sentence with empty quotes.
INSTANTIATE_TEST_SUITE_P(
    EveryKind, SchematicReportNotes,
    testing::Values(
        ReportNoteCase{"floatingInput", issue(IssueKind::floatingInput, std::nullopt, {"U1.9", "U1.10"}),
                 "Inputs on no net, tied high in the Verilog (TTL reads them so): U1.9, U1.10", false},
        ReportNoteCase{"undrivenNet", issue(IssueKind::undrivenNet, "/RESET", {"U2.1", "U3.1"}),
                 "Nothing drives the net \u201cRESET\u201d; it feeds U2.1, U3.1.", false},
        ReportNoteCase{"outputGoesNowhere", issue(IssueKind::outputGoesNowhere, "Q", {"U1.3"}),
                 "U1.3 drives the net \u201cQ\u201d, which goes nowhere.", false},
        ReportNoteCase{"multipleDrivers", issue(IssueKind::multipleDrivers, "/OUT", {"U1.3", "U2.3"}),
                 "Several outputs drive the net \u201cOUT\u201d: U1.3, U2.3.", false},
        ReportNoteCase{"unknownPowerNet", issue(IssueKind::unknownPowerNet, "/VBAT", {"U1.14"}),
                 "The net \u201cVBAT\u201d has power pins but isn't named like ground or a supply; it is taken as a "
                 "supply.",
                 false},
        ReportNoteCase{"clockFromLogic", issue(IssueKind::clockFromLogic, "/GCLK", {"U4.3", "U1.8", "U1.11"}),
                 "U4.3 is clocked from logic (\u201cGCLK\u201d, from U1.8, U1.11). On an FPGA, use the real clock "
                 "with a clock enable.",
                 true},
        ReportNoteCase{"rippleClockOnePin", issue(IssueKind::rippleClock, "/Q0", {"U6.14"}),
                 "U6.14 is clocked by another flip-flop or counter (\u201cQ0\u201d, from ). On an FPGA, use one clock "
                 "and enables.",
                 true},
        ReportNoteCase{"asyncControlNoPinsNoNet", issue(IssueKind::asyncControlFromLogic, std::nullopt, {}),
                 " is set or cleared asynchronously by logic (\u201c\u201d, from ). A glitch triggers it; make it "
                 "synchronous on an FPGA.",
                 true},
        ReportNoteCase{"oneShotWithRC", oneShot(1500, "R5", "C3"),
                 "U5.13 is a one-shot of about 1.5 \u00b5s (R5, C3). On an FPGA, a counter on the design's clock "
                 "replaces it.",
                 true},
        ReportNoteCase{"oneShotCapacitorOnly", oneShot(1500, std::nullopt, "C3"),
                 "U5.13 is a one-shot of about 1.5 \u00b5s (C3). On an FPGA, a counter on the design's clock "
                 "replaces it.",
                 true},
        ReportNoteCase{"oneShotUnknownLength", oneShot(std::nullopt, std::nullopt, std::nullopt),
                 "U5.13 is a one-shot of about ?. On an FPGA, a counter on the design's clock replaces it.", true},
        ReportNoteCase{"openCollector", issue(IssueKind::openCollector, "/WIRED", {"U7.2", "U7.4"}),
                 "Open-collector outputs on \u201cWIRED\u201d: U7.2, U7.4. Wired logic needs a pull-up; on an FPGA, "
                 "use an AND or OR.",
                 true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SchematicReport, PartsTextJoinsReferenceAndValue) {
  EXPECT_EQ(SchematicReport::partsText({}), "");
  // A space joins reference and value, and a comma stands only between parts.
  EXPECT_EQ(SchematicReport::partsText({{"J1", "Conn_01x04"}, {"R1", "10k"}}), "J1 Conn_01x04, R1 10k");
}

}  // namespace
}  // namespace quarnel
