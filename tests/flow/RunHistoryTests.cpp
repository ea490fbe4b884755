/*
 * Tests how RunHistory keeps finished builds in a project: save writes one JSON record per run and
 * trims old ones, loadRuns reads them back newest first. Records are named after the run's ID,
 * with the logs in a folder of the same name beside them, so removing a run concerns both. The
 * helpers build runs with fixed start times, because order and trimming depend on these. The last
 * tests cover what BuildRun works out from its reports, and its log paths.
 */
#include "flow/RunHistory.hpp"

#include "BuildFixtures.hpp"
#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace quarnel {
namespace {

using namespace std::chrono;
using BuildReportPhase = BuildReport::Phase;
using Status = BuildReport::Status;

// Seconds from 09:00 on a fixed day. Negative values are allowed and give runs that are older than
// at(0).
Date at(int second) { return Date(sys_days(year(2024) / 5 / 1) + hours(9) + seconds(second)); }

BuildReport report(BuildReportPhase phase, Status status, std::vector<BuildReport::Artifact> artifacts = {}) {
  BuildReport r;
  r.phase = phase;
  r.status = status;
  r.duration = 42;
  r.commandLine = {"/usr/bin/tool"};
  r.artifacts = std::move(artifacts);
  return r;
}

// Each call makes a new random ID, so two runs with the same start are still different runs.
BuildRun run(int second) {
  BuildRun r;
  r.id = Uuid::random();
  r.started = at(second);
  r.project = "counter";
  r.target = {"ice40", "hx1k", "tq144", std::nullopt};
  r.reports = {report(BuildReportPhase::synthesis, Status::succeeded)};
  return r;
}

class RunHistoryTest : public ::testing::Test {
 protected:
  test::TempFolder project;
  // Initialised from project, so it has to be declared after it.
  RunHistory history = RunHistory::forProject(project.path());

  // Rebuilds the file name by itself, which ties the tests to the lower-case ID used on disk.
  std::filesystem::path record(const BuildRun& r) const { return history.folder / (r.id.lowerText() + ".json"); }
  std::filesystem::path logFolder(const BuildRun& r) const { return history.folder / r.id.lowerText(); }
  void addLog(const BuildRun& r) const {
    project.write(BuildRun::logPath(r.id, BuildReportPhase::synthesis), "log text");
  }
};

TEST_F(RunHistoryTest, RecordTextAndNames) {
  auto r = run(0);
  r.toolchain = "oss-cad-suite";
  r.through = BuildReportPhase::placeAndRoute;
  // The empty lists are there for the layout check on empty arrays below.
  r.sweep = SeedSweep::Record{{}, {}, {2}, 1};
  r.logicAnalyzer = Json::parse(R"({"depth": 1024, "probes": []})");
  ASSERT_TRUE(history.save(r));
  EXPECT_EQ(history.folder, project.path() / "build/.reports");
  const std::string text = project.read("build/.reports/" + r.id.lowerText() + ".json");
  // The ID is upper case inside the record but lower case in the file name.
  EXPECT_NE(text.find("\"id\" : \"" + r.id.upperText() + "\""), std::string::npos);
  EXPECT_NE(text.find("\"started\" : \"2024-05-01T09:00:00Z\""), std::string::npos);
  EXPECT_NE(text.find("\"outcomes\" : [\n\n"), std::string::npos);  // empty arrays as the encoder lays them out
  // The text ends without a line break, so a byte comparison with other writers must not expect
  // one.
  EXPECT_NE(text.back(), '\n');
  EXPECT_LT(text.find("\"id\""), text.find("\"project\""));
  EXPECT_EQ(history.loadRuns(), std::vector{r});
}

TEST_F(RunHistoryTest, ReadsEitherIdCaseAndRefusesFractionalDates) {
  auto r = run(0);
  Json json = encodeJson(r, DateStrategy::iso8601);
  json["id"] = r.id.lowerText();
  // Decoding ignores the case of the ID, so a record edited or written with lower case still
  // equals the run.
  EXPECT_EQ(decodeJson<BuildRun>(json, DateStrategy::iso8601).value(), r);
  json["started"] = "2024-05-01T09:00:00.500Z";
  EXPECT_FALSE(decodeJson<BuildRun>(json, DateStrategy::iso8601).has_value());
  json["started"] = 12345;
  EXPECT_FALSE(decodeJson<BuildRun>(json, DateStrategy::iso8601).has_value());
  // The date is made valid again first; otherwise the next refusal would prove nothing about the
  // ID.
  json["started"] = "2024-05-01T09:00:00Z";
  json["id"] = "not-a-uuid";
  EXPECT_FALSE(decodeJson<BuildRun>(json, DateStrategy::iso8601).has_value());
}

TEST_F(RunHistoryTest, NonFiniteNumbersAreNotStored) {
  auto r = run(0);
  // JSON has no way to write infinity, so save has to fail, and it must do so without leaving a
  // record behind.
  r.reports[0].timing = BuildReport::Timing{{{"clk", INFINITY, 12.0}}, {}};
  EXPECT_FALSE(history.save(r).has_value());
  EXPECT_FALSE(std::filesystem::exists(record(r)));
}

TEST_F(RunHistoryTest, TrimsToTheLimitOldestFirst) {
  std::vector<BuildRun> runs;
  for (int i = 0; i < 21; ++i) {
    // The starts are 0 to 19 and then -1, so the run saved last is the oldest.
    runs.push_back(run(i == 20 ? -1 : i));  // the 21st run started first of all
    addLog(runs.back());
    ASSERT_TRUE(history.save(runs.back()));
  }
  const auto loaded = history.loadRuns();
  ASSERT_EQ(loaded.size(), 20u);
  // Newest first: start 19 leads and start 0 ends the list. The 21st run is trimmed by its own
  // save, which still succeeds, and its log folder goes with it. Trimming by order of saving would
  // have dropped runs[0] instead.
  EXPECT_EQ(loaded.front(), runs[19]);
  EXPECT_EQ(loaded.back(), runs[0]);
  EXPECT_FALSE(std::filesystem::exists(record(runs[20])));
  EXPECT_FALSE(std::filesystem::exists(logFolder(runs[20])));
  EXPECT_TRUE(std::filesystem::exists(logFolder(runs[0])));
}

TEST_F(RunHistoryTest, LeavesForeignEntriesAlone) {
  project.write("build/.reports/sim/abc.json", "{}");
  project.write("build/.reports/notes.txt", "x");
  project.write("build/.reports/other.json", R"({"something": "else"})");
  // Looks like a record by its name and is older than the runs saved below, but cannot be decoded
  // without reports. It must be neither loaded nor deleted.
  auto broken = encodeJson(run(-100), DateStrategy::iso8601);
  broken.erase("reports");
  project.write("build/.reports/" + Uuid::random().lowerText() + ".json", broken.dump());
  // With a limit of 1 the second save has to remove the first run, so trimming really happens next
  // to the foreign entries.
  history.limit = 1;
  ASSERT_TRUE(history.save(run(1)));
  ASSERT_TRUE(history.save(run(2)));
  EXPECT_EQ(history.loadRuns().size(), 1u);
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(history.folder)) ++entries;
  EXPECT_EQ(entries, 5u);  // sim, notes, other, the broken record, the kept run
}

TEST_F(RunHistoryTest, CopiedRecordNeverDeletesTheRunItNames) {
  auto kept = run(10);
  addLog(kept);
  ASSERT_TRUE(history.save(kept));
  // An old copy of the kept run's record under another name, as a user or
  // a sync tool leaves it.
  auto copy = kept;
  // The copy has the kept run's ID but an older start, which makes it the first candidate for
  // trimming. Deleting by the ID inside it would remove the record and logs of the kept run.
  copy.started = at(-50);
  project.write("build/.reports/copy.json", *writeJsonText(encodeJson(copy, DateStrategy::iso8601), JsonLayout::pretty));
  history.limit = 1;
  // The starts are now 10, 5 and -50 with room for one run, so the kept run must win.
  ASSERT_TRUE(history.save(run(5)));
  EXPECT_TRUE(std::filesystem::exists(record(kept)));
  EXPECT_TRUE(std::filesystem::exists(logFolder(kept)));
  EXPECT_TRUE(std::filesystem::exists(history.folder / "copy.json"));
  EXPECT_EQ(history.loadRuns().front(), kept);
}

TEST_F(RunHistoryTest, EqualStartsGoByModificationDate) {
  auto a = run(0), b = run(0);
  ASSERT_TRUE(history.save(a));
  ASSERT_TRUE(history.save(b));
  // The times are set an hour apart by hand, so the result does not depend on how finely the file
  // system records them. The later modification comes first.
  std::filesystem::last_write_time(record(a), std::filesystem::file_time_type::clock::now() + hours(1));
  EXPECT_EQ(history.loadRuns(), (std::vector{a, b}));
  std::filesystem::last_write_time(record(b), std::filesystem::file_time_type::clock::now() + hours(2));
  EXPECT_EQ(history.loadRuns(), (std::vector{b, a}));
}

TEST_F(RunHistoryTest, MissingOrUnwritableFolder) {
  // A history folder that does not exist yet counts as an empty history, not as an error.
  EXPECT_TRUE(history.loadRuns().empty());
  // A regular file with the folder's name: saving reports a failure, while loading still returns
  // an empty list.
  project.write("build/.reports", "a file in the way");
  EXPECT_FALSE(history.save(run(0)).has_value());
  EXPECT_TRUE(history.loadRuns().empty());
}

TEST(BuildRun, StatusAndReports) {
  auto r = run(0);
  r.reports = {report(BuildReportPhase::synthesis, Status::failed), report(BuildReportPhase::placeAndRoute, Status::cancelled)};
  // A cancelled report after a failed one makes the run cancelled. Without any reports the run
  // counts as succeeded.
  EXPECT_EQ(r.status(), Status::cancelled);
  r.reports.pop_back();
  EXPECT_EQ(r.status(), Status::failed);
  r.reports.clear();
  EXPECT_EQ(r.status(), Status::succeeded);
  EXPECT_EQ(r.reportForPhase(BuildReportPhase::pack), std::nullopt);
}

TEST(BuildRun, BitstreamPath) {
  using Kind = BuildReport::Artifact::Kind;
  auto r = run(0);
  // The run has only a synthesis report without artifacts, so there is no path to give.
  EXPECT_EQ(r.bitstreamPath(true), std::nullopt);
  r.reports.push_back(report(BuildReportPhase::pack, Status::succeeded, {{Kind::log, "l"}, {Kind::bitstream, "build/top.bin"}}));
  // The argument asks for the flash image; without one, the bitstream is returned instead. Once an
  // image is added it is preferred, and false still gives the bitstream.
  EXPECT_EQ(r.bitstreamPath(true), "build/top.bin");
  r.reports.back().artifacts.push_back({Kind::flashImage, "build/top.pof"});
  EXPECT_EQ(r.bitstreamPath(true), "build/top.pof");
  EXPECT_EQ(r.bitstreamPath(false), "build/top.bin");
}

TEST(BuildRun, LogPath) {
  const auto id = Uuid::parse("0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3").value();
  // The ID is parsed from upper case and comes out in lower case, matching the folder beside the
  // record. The file is named after the phase.
  EXPECT_EQ(BuildRun::logPath(id, BuildReportPhase::pack), "build/.reports/0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3/pack.log");
  EXPECT_EQ(BuildRun::logPath(id, BuildReportPhase::placeAndRoute),
            "build/.reports/0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3/placeAndRoute.log");
}

}  // namespace
}  // namespace quarnel
