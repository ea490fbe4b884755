/*
 * Checks the parts a build report is made from: the status decision, the cleaning of net names,
 * and the JSON form in both directions. One fully filled report serves both the round trip and the
 * damaged copies that must be refused. The duration needs most care, because it is wider than 64
 * bits and is stored as two numbers.
 */
#include "flow/BuildReport.hpp"

#include "support/JsonText.hpp"

#include "BuildFixtures.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Status = BuildReport::Status;
using Severity = BuildDiagnostic::Severity;

StepResult exited(int code) {
  StepResult r;
  r.termination = StepResult::Exited{code};
  return r;
}

StepResult signaled(int signal) {
  StepResult r;
  r.termination = StepResult::Signaled{signal};
  return r;
}

TEST(BuildReport, DecideStatus) {
  const std::vector<BuildDiagnostic> none;
  const std::vector<BuildDiagnostic> warning{{Severity::warning, "w", {}, {}, {}, "yosys", {}}};
  const std::vector<BuildDiagnostic> error{{Severity::error, "e", {}, {}, {}, "yosys", {}}};
  // This result has a signal, a timeout and an error diagnostic against it as well, so it shows
  // that cancellation is decided first.
  auto cancelled = signaled(15);
  cancelled.wasCancelled = true;
  cancelled.timedOut = true;
  // The exit code is 0 here, so the timeout flag alone must make the step fail.
  auto timedOut = exited(0);
  timedOut.timedOut = true;

  EXPECT_EQ(BuildReport::decideStatus(cancelled, error), Status::cancelled);
  EXPECT_EQ(BuildReport::decideStatus(signaled(9), none), Status::failed);
  EXPECT_EQ(BuildReport::decideStatus(exited(1), none), Status::failed);
  EXPECT_EQ(BuildReport::decideStatus(timedOut, none), Status::failed);
  EXPECT_EQ(BuildReport::decideStatus(exited(0), error), Status::failed);
  EXPECT_EQ(BuildReport::decideStatus(exited(0), warning), Status::succeeded);
}

TEST(BuildReport, CleanNetName) {
  // Buffer suffixes, a leading "$word$" and a trailing "$number" are dropped:
  // "$auto$ff.cc:266:slice$123" loses both ends. One underscore goes with a global-buffer suffix,
  // so "reset__$glb_sr" keeps the other. A name that stripping would leave empty keeps something:
  // "_$glb_clk" gives "_", while "_IBUF" and "$" stay whole.
  const std::pair<const char*, const char*> cases[] = {
      {"led_IBUF_O", "led"},
      {"$iopadmap$led", "led"},
      {"$auto$ff.cc:266:slice$123", "ff.cc:266:slice"},
      {"$abc$42$aiger$7", "$abc$42$aiger$7"},
      {"$", "$"},
      {"clk$SB_IO_IN_$glb_clk", "clk"},
      {"pll48_clk_$glb_clk", "pll48_clk"},
      {"clk_$SB_IO_IN_$glb_clk", "clk_"},
      {"reset__$glb_sr", "reset_"},
      {"_$glb_clk", "_"},
      {"btn_IBUF_I_O", "btn"},
      {"_IBUF", "_IBUF"},
      {"count[3]", "count[3]"},
      {"$single", "single"},
  };
  for (const auto& [name, clean] : cases) EXPECT_EQ(cleanNetName(name), clean) << name;
}

// The five optional parts are all set here, so a field forgotten in the encoder or decoder shows
// up as an unequal round trip.
BuildReport fullReport() {
  BuildReport r;
  r.phase = BuildReport::Phase::placeAndRoute;
  r.status = Status::failed;
  // The cast has to come first: -3e18 fits 64 bits, but the further factor of 100 gives -3e20,
  // which needs the wider type.
  r.duration = static_cast<Attoseconds>(-3) * 1'000'000'000'000'000'000LL * 100;  // below -2^64
  r.commandLine = {"/usr/bin/nextpnr-ice40", "--hx1k"};
  r.exitStatus = 1;
  r.diagnostics = {{Severity::error, "boom", "a.pcf", 3, {}, "nextpnr-ice40", BuildDiagnostic::Code::timingFailed}};
  r.utilization = std::vector<BuildReport::Resource>{{"ICESTORM_LC", 27, 1280}};
  r.timing = BuildReport::Timing{{{"clk", 194.3, 12.0}, {"other", 50, {}}}, {{"a", "b", 3.75, {"x.v:1"}}}};
  r.artifacts = {{BuildReport::Artifact::Kind::report, "build/report.json"},
                 {BuildReport::Artifact::Kind::log, "build/.reports/x/placeAndRoute.log"}};
  r.logPath = "build/.reports/x/placeAndRoute.log";
  r.instances = InstanceUsage{{{"", {1, 2, 3, 4, 5, std::map<std::string, std::int64_t>{{"SB_GB", 1}}, 2}, {}}}, {}, {}};
  return r;
}

TEST(BuildReport, FullReportRoundTrips) {
  const Json json = encodeJson(fullReport());
  EXPECT_TRUE(json["duration"].is_array());
  // The high part is rounded down, not towards zero: -3e20 divided by 2^64 is about -16.3, so it
  // is -17 and the low part makes up the positive rest.
  EXPECT_EQ(json["duration"][0], -17);
  EXPECT_EQ(decodeJson<BuildReport>(json).value(), fullReport());
}

TEST(BuildReport, DurationIsHighSignedThenLowUnsigned) {
  BuildReport r;
  r.duration = (static_cast<Attoseconds>(1) << 64) + 5;
  EXPECT_EQ(encodeJson(r)["duration"], Json::parse("[1, 5]"));
  r.duration = -1;
  // -1 is -1 times 2^64 plus 2^64 - 1, hence the largest unsigned 64-bit value in the low part.
  EXPECT_EQ(encodeJson(r)["duration"], Json::parse("[-1, 18446744073709551615]"));
  EXPECT_EQ(decodeJson<BuildReport>(encodeJson(r))->duration, -1);
}

TEST(BuildReport, OptionalPartsAreLeftOut) {
  BuildReport r;
  r.phase = BuildReport::Phase::synthesis;
  r.commandLine = {"/usr/bin/yosys"};
  const Json json = encodeJson(r);
  // An unset part has no key at all, rather than a null, and decoding takes the missing key back
  // as unset.
  for (const char* key : {"utilization", "timing", "logPath", "instances", "exitStatus"})
    EXPECT_FALSE(json.contains(key)) << key;
  EXPECT_EQ(decodeJson<BuildReport>(json).value(), r);
}

TEST(BuildReport, BadReportsFailWhole) {
  Json json = encodeJson(fullReport());
  for (const auto& mutate : std::vector<std::function<void(Json&)>>{
           [](Json& j) { j.erase("artifacts"); },
           [](Json& j) { j["status"] = "crashed"; },
           [](Json& j) { j["duration"] = 5; },
           [](Json& j) { j["duration"] = Json::parse("[1.5, 2]"); },
           [](Json& j) { j["artifacts"][0]["kind"] = "firmware"; },
           [](Json& j) { j["timing"].erase("criticalPaths"); },
       }) {
    // Every change is made to a fresh copy, so a refusal is due to that one change. Missing keys,
    // unknown names and a malformed duration must give no report, not a partly filled one, also
    // when the damage is nested.
    Json copy = json;
    mutate(copy);
    EXPECT_FALSE(decodeJson<BuildReport>(copy).has_value()) << copy.dump();
  }
}

}  // namespace
}  // namespace quarnel
