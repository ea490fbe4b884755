/*
 * Drives ToolchainModel against stores in a temporary folder, mostly with hand-written install
 * records in place of real toolchains; one test installs a small archive over loopback HTTP. A
 * model reads the stores when it is made, so tests put records on disk first or call refresh()
 * afterwards. Slow work such as version probes, disk sizes, removals and installs reports back
 * through the manual executor, and its results appear only once the pending work has been run.
 * Index data decides which version is recommended and which add-on fits, and observers are told
 * which fields changed.
 */
#include "tools/ToolchainModel.hpp"

#include "common/TestHTTPServer.hpp"
#include "common/TestSupport.hpp"
#include "common/ToolchainFixtures.hpp"
#include "support/Files.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Release = PackageIndex::ToolchainRelease;

// Makes an index entry with a fixed digest and size, enough for choosing versions but not for
// downloading. Two calls with the same arguments give equal entries, which the equal-index test
// depends on.
PackageIndex::Version version(std::string name, bool tested, std::map<std::string, std::string> required = {},
                              std::optional<std::int64_t> revision = std::nullopt) {
  return {std::move(name), PackageIndex::Download{"https://example.com/" + name + ".tgz", "ab", 10},
          {}, tested, std::move(required), revision};
}

class ToolchainModelTest : public ::testing::Test {
 protected:
  // Writes only the record, since a folder with a valid record counts as installed. The package
  // comes from the store's own filter, or is oss-cad-suite for a store without one. The record
  // file is created exclusively, so the same version can't be installed twice in one store.
  void install(const ToolchainStore& store, std::string_view version, std::optional<std::int64_t> revision = {}) {
    const auto dir = store.root / version;
    fs::create_directories(dir);
    InstalledToolchain::Record record{store.package.value_or("oss-cad-suite"), std::string(version),
                                      std::string(ToolchainStores::hostTriple()), "ab", "https://example.com",
                                      *parseISO8601("2025-01-07T09:30:00Z"), revision};
    ASSERT_TRUE(createFileExclusively(dir / InstalledToolchain::recordFileName, recordText(record)));
  }

  // Runs the main thread's work until `done` holds or five seconds pass.
  template <class Done>
  bool runUntil(Done done) {
    // Pending work runs on the test's own thread, so model changes and observer calls happen
    // between checks, not during them. The second check skips the pause when that work was enough.
    for (int i = 0; i < 500 && !done(); ++i) {
      executor.runPending();
      if (!done()) std::this_thread::sleep_for(10ms);
    }
    return done();
  }

  // Each call makes a fresh model over the same stores, so a test can see what a restart would
  // find. The executor and stores belong to the fixture and outlive the model.
  std::unique_ptr<ToolchainModel> model(std::optional<PackageIndex> index = std::nullopt, SettingsStore* store = nullptr) {
    return std::make_unique<ToolchainModel>(executor, stores, std::move(index), store, false);
  }

  test::TempFolder folder;
  ToolchainStores stores = ToolchainStores::inFolder(folder.path() / "Toolchains");
  ManualExecutor executor;
};

TEST_F(ToolchainModelTest, UpdateAndRecommendedInstalled) {
  const PackageIndex index{"", {{"oss-cad-suite", "toolchain", {version("2025-01-01", false), version("2025-02-01", true),
                                                                version("2025-03-01", false)}}}};
  {
    auto m = model(index);
    ASSERT_TRUE(m->recommended());
    EXPECT_EQ(m->recommended()->version, "2025-02-01");  // the first tested, not the highest
    EXPECT_EQ(m->testedVersions(), std::set<std::string>{"2025-02-01"});
    EXPECT_EQ(m->availableUpdate(), std::nullopt);  // nothing installed
    EXPECT_FALSE(m->hasRecommendedInstalled());
  }
  install(stores.main, "2025-01-01");
  {
    auto m = model(index);
    EXPECT_EQ(m->availableUpdate(), m->recommended());
    EXPECT_TRUE(model()->hasRecommendedInstalled());  // no recommendation: anything installed will do
  }
  install(stores.main, "2025-02-01");
  auto m = model(index);
  EXPECT_EQ(m->availableUpdate(), std::nullopt);
  EXPECT_TRUE(m->hasRecommendedInstalled());
  EXPECT_EQ(m->makeResolver().recommendedVersion, "2025-02-01");
  EXPECT_EQ(m->makeResolver().managed.size(), 2u);
}

TEST_F(ToolchainModelTest, ApplyingAnEqualIndexNotifiesNobody) {
  const PackageIndex index{"", {{"oss-cad-suite", "toolchain", {version("1", true)}}}};
  auto m = model(index);
  std::vector<ToolchainModel::Field> fields;
  auto token = m->observe([&](ToolchainModel::Field f) { fields.push_back(f); });
  m->applyIndex(index);
  EXPECT_TRUE(fields.empty());
  m->applyIndex(PackageIndex{"", {{"oss-cad-suite", "toolchain", {version("2", true)}}}});
  EXPECT_EQ(fields, (std::vector{ToolchainModel::Field::recommended, ToolchainModel::Field::testedVersions}));
}

// The index waiting to be read is read once, by the first question it
// decides, and not by a resolver while the stores hold no toolchain, whose
// order and verdicts are all it decides there; an index applied first
// replaces it.
TEST_F(ToolchainModelTest, AnIndexWhenAskedIsReadByTheFirstQuestionItDecides) {
  const PackageIndex index{"2025-02-02T00:00:00Z",
                           {{"oss-cad-suite", "toolchain", {version("2025-02-01", true)}},
                            {"openxc7", "toolchain", {version("A", true)}}}};
  int reads = 0;
  const auto pending = [&]() -> std::optional<PackageIndex> {
    ++reads;
    return index;
  };
  // Each question gets a new model, because the first one that needs the pending index uses it up.
  // The counter is cleared after the index is handed over and before the question, so it counts
  // only reads the question caused.
  const auto asked = [&](auto question) {
    auto m = model();
    std::vector<ToolchainModel::Field> fields;
    auto token = m->observe([&](ToolchainModel::Field f) { fields.push_back(f); });
    m->applyIndexWhenAsked(pending);
    reads = 0;
    question(*m);
    EXPECT_TRUE(fields.empty());  // nobody was told otherwise before
    return reads;
  };
  EXPECT_EQ(asked([](ToolchainModel& m) { (void)m.makeResolver(); }), 0);
  EXPECT_EQ(asked([](ToolchainModel& m) { (void)m.installedOpenXC7(); }), 0);
  // Three questions on one model still cost a single read: the first takes the index in and the
  // others use the result.
  EXPECT_EQ(asked([](ToolchainModel& m) {
              EXPECT_EQ(m.recommended()->version, "2025-02-01");
              EXPECT_EQ(m.testedVersions(), std::set<std::string>{"2025-02-01"});
              EXPECT_EQ(m.indexGenerated(), "2025-02-02T00:00:00Z");
            }),
            1);
  EXPECT_EQ(asked([](ToolchainModel& m) { EXPECT_EQ(m.openXC7().recommendedRelease()->version, "A"); }), 1);
  EXPECT_EQ(asked([](ToolchainModel& m) { EXPECT_FALSE(m.hasRecommendedInstalled()); }), 1);
  // B is the higher version, so without the index it would come first; getting A below proves that
  // the recommendation was read. The stores now hold a toolchain, so makeResolver() needs the
  // index it could do without above.
  install(stores.openXC7, "B");
  install(stores.openXC7, "A");
  EXPECT_EQ(asked([](ToolchainModel& m) { EXPECT_EQ(m.makeResolver().components.front().record.version, "A"); }), 1);
  EXPECT_EQ(asked([](ToolchainModel& m) { EXPECT_EQ(m.installedOpenXC7()->toolchain.record.version, "A"); }), 1);
  auto m = model();
  m->applyIndexWhenAsked(pending);
  reads = 0;
  // The index applied here lists no packages, so a recommendation would have to come from the
  // pending one. None appears, and the pending source isn't called.
  m->applyIndex(PackageIndex{"later", {}});
  EXPECT_EQ(m->recommended(), std::nullopt);
  EXPECT_EQ(m->indexGenerated(), "later");
  EXPECT_EQ(reads, 0);
}

TEST_F(ToolchainModelTest, OverridesRoundTripThroughTheSettings) {
  SettingsStore settings(folder.path() / "settings.json");
  const fs::path spaced = "/opt/My Tools/bin/yosys";
  // The temporary model is gone after this statement, so the next one can learn the override only
  // from the settings.
  model(std::nullopt, &settings)->setOverride(spaced, "yosys");
  auto again = model(std::nullopt, &settings);
  EXPECT_EQ(again->overrides().at("yosys"), spaced);
  EXPECT_EQ(again->makeResolver().overrides.at("yosys"), spaced);

  again->setOverride(std::nullopt, "yosys");
  EXPECT_TRUE(again->overrides().empty());
  EXPECT_EQ(settings.value("toolOverrides"), Json::object());

  auto unstored = model();
  unstored->setOverride(spaced, "iverilog");
  EXPECT_EQ(unstored->overrides().size(), 1u);
  EXPECT_FALSE(fs::exists(folder.path() / "other.json"));
}

TEST_F(ToolchainModelTest, AMalformedOverridesValueGivesNone) {
  SettingsStore settings(folder.path() / "settings.json");
  settings.setValue("toolOverrides", Json::array({"yosys"}));
  EXPECT_TRUE(model(std::nullopt, &settings)->overrides().empty());
}

TEST_F(ToolchainModelTest, TwoProbesOfOneExecutableRunItOnce) {
  const auto counter = folder.path() / "runs";
  // Each run appends a line to the counter file, so its content tells how often the tool ran. The
  // sleep of 0.2 seconds keeps the first probe busy while the second is asked for.
  auto tool = folder.write("tool", "#!/bin/sh\necho run >> '" + counter.string() + "'\nsleep 0.2\necho 'Tool 1.2'\n");
  fs::permissions(tool, fs::perms::owner_all);
  auto m = model();
  m->probeVersion(tool, {"--version"});
  m->probeVersion(tool, {"--version"});
  EXPECT_TRUE(m->probing().contains(tool));
  ASSERT_TRUE(runUntil([&] { return m->versions().contains(tool); }));
  EXPECT_EQ(m->versions().at(tool), "Tool 1.2");
  EXPECT_TRUE(m->probing().empty());
  m->probeVersion(tool, {"--version"});  // answered already: no second run
  EXPECT_FALSE(m->probing().contains(tool));
  // Three requests gave one line: the second joined the running probe and the third found the
  // answer kept under the path.
  EXPECT_EQ(folder.read("runs"), "run\n");

  m->probeVersion(folder.path() / "missing", {});
  ASSERT_TRUE(runUntil([&] { return m->versions().contains(folder.path() / "missing"); }));
  // A program that can't be run still gets an entry, with empty text, so a waiting caller can tell
  // a failed probe from one still running.
  EXPECT_EQ(m->versions().at(folder.path() / "missing"), "");
}

TEST_F(ToolchainModelTest, DiskUseIsMeasuredOffTheMainThreadAndPrunedAtRefresh) {
  install(stores.main, "A");
  install(stores.main, "B");
  folder.write("Toolchains/A/bin/yosys", std::string(100000, 'x'));
  auto m = model();
  ASSERT_TRUE(runUntil([&] { return m->diskUsage().size() == 2; }));
  EXPECT_GE(m->diskUsage().at("A"), 100000);
  fs::remove_all(stores.main.root / "B");
  m->refresh();
  EXPECT_EQ(m->diskUsage().size(), 1u);
  EXPECT_TRUE(m->diskUsage().contains("A"));
}

// A removal reloads the list either way; a refused one says why.
TEST_F(ToolchainModelTest, RemovingAToolchainReloadsTheListAndWordsAFailure) {
  install(stores.main, "A");
  install(stores.main, "B");
  auto m = model();
  ASSERT_EQ(m->installed().size(), 2u);
  // The outer optional tells whether the callback has run, the inner one holds the failure text. A
  // successful removal therefore leaves an outer value that contains nullopt.
  std::optional<std::optional<std::string>> outcome;
  m->removeToolchain("A", [&](std::optional<std::string> failure) { outcome = std::move(failure); });
  ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));
  EXPECT_EQ(*outcome, std::nullopt);
  ASSERT_EQ(m->installed().size(), 1u);
  EXPECT_EQ(m->installed().front().record.version, "B");

  outcome.reset();
  // A name with a separator isn't a plain folder name, so nothing is removed. The callback still
  // runs, now with a text, and B stays listed.
  m->removeToolchain("../B", [&](std::optional<std::string> failure) { outcome = std::move(failure); });
  ASSERT_TRUE(runUntil([&] { return outcome.has_value(); }));
  EXPECT_TRUE(outcome->has_value());
  EXPECT_EQ(m->installed().size(), 1u);
}

TEST_F(ToolchainModelTest, OpenXC7WithAddonsOfItsVersionOnly) {
  EXPECT_EQ(model()->installedOpenXC7(), std::nullopt);
  install(stores.openXC7, "A");
  install(stores.openXC7, "B");
  install(stores.openXC7Addons, "A");
  // With no recommended release, the higher version in text order is used.
  auto m = model();
  ASSERT_TRUE(m->installedOpenXC7());
  EXPECT_EQ(m->installedOpenXC7()->toolchain.record.version, "B");
  EXPECT_TRUE(m->installedOpenXC7()->addons.empty());
  // A recommended openXC7 release comes first, and its add-on with it.
  auto withIndex = model(PackageIndex{"", {{"openxc7", "toolchain", {version("A", true)}}}});
  EXPECT_EQ(withIndex->installedOpenXC7()->toolchain.record.version, "A");
  EXPECT_EQ(withIndex->installedOpenXC7()->addons.size(), 1u);
  EXPECT_EQ(withIndex->makeResolver().components.front().record.version, "A");
}

TEST_F(ToolchainModelTest, AChosenNextpnrXilinxBringsItsOpenXC7) {
  install(stores.openXC7, "A");
  auto m = model();
  // The parts inventory and the executable placer are both put on disk before the override is set,
  // since nothing is refreshed afterwards. From opt/openxc7/bin/nextpnr-xilinx the model takes
  // opt/openxc7 as the toolchain folder.
  folder.write("opt/openxc7/share/nextpnr/himbaechel/xilinx/XILINX-PARTS-INVENTORY.json", R"({"parts":{}})");
  const auto placer = folder.write("opt/openxc7/bin/nextpnr-xilinx", "#!/bin/sh\n");
  fs::permissions(placer, fs::perms::owner_all);
  m->setOverride(placer, "nextpnr-xilinx");
  ASSERT_TRUE(m->installedOpenXC7());
  EXPECT_TRUE(m->installedOpenXC7()->outsideStore);
  EXPECT_EQ(m->installedOpenXC7()->toolchain.folder, folder.path() / "opt/openxc7");
  EXPECT_EQ(m->storedOpenXC7()->toolchain.record.version, "A");
  m->setOverride(std::nullopt, "nextpnr-xilinx");
  EXPECT_EQ(m->installedOpenXC7(), m->storedOpenXC7());
}

TEST_F(ToolchainModelTest, ComponentRecommendationsRevisionsAndSuiteRequirements) {
  install(stores.openXC7, "A");
  install(stores.openXC7, "B");
  // Neither openXC7 add-on release is tested, so the choice rests on the required parent: release
  // 2 needs openxc7 B, while release 1 needs A and carries revision 2.
  const PackageIndex index{"", {{"openxc7", "toolchain", {version("A", true)}},
                                {"openxc7-addon", "toolchain",
                                 {version("2", false, {{"openxc7", "B"}}), version("1", false, {{"openxc7", "A"}}, 2)}},
                                {"machxo2-addon", "toolchain",
                                 {version("2025-02-01", true, {{"oss-cad-suite", "2025-01-09"}})}}}};
  auto m = model(index);
  // The add-on follows the openXC7 version in use (A, recommended), not the higher B.
  EXPECT_EQ(m->openXC7Addon().recommendedRelease()->version, "1");
  EXPECT_TRUE(m->openXC7Addon().needsRecommended());
  // The version now matches, but a missing revision counts as 1, and 1 is lower than the offered
  // 2, so the release is still needed. The component lists its store again only on refresh().
  install(stores.openXC7Addons, "1");  // a record without revision against revision 2
  m->openXC7Addon().refresh();
  EXPECT_TRUE(m->openXC7Addon().needsRecommended());

  auto& xo2 = m->machXO2Addon();
  // One suite at or above 2025-01-09 is enough: 2025-01-10 satisfies it although 2024-12-30
  // doesn't. When no suite is new enough, or none is installed, the required version itself is
  // returned.
  EXPECT_EQ(xo2.requiredSuiteVersion({"2024-12-30", "2025-01-10"}), std::nullopt);
  EXPECT_EQ(xo2.requiredSuiteVersion({"2024-12-30"}), "2025-01-09");
  EXPECT_EQ(xo2.requiredSuiteVersion({}), "2025-01-09");
  install(stores.machXO2Addons, "2025-02-01");
  xo2.refresh();
  EXPECT_FALSE(xo2.needsRecommended());  // no revision on either side counts as 1
}

TEST_F(ToolchainModelTest, AddonRecommendsNothingWithoutItsParent) {
  // The add-on is tested, but openxc7 A is neither installed nor offered in the index, so there is
  // no parent version to match it against.
  auto m = model(PackageIndex{"", {{"openxc7-addon", "toolchain", {version("1", true, {{"openxc7", "A"}})}}}});
  EXPECT_EQ(m->openXC7Addon().recommendedRelease(), std::nullopt);
  EXPECT_FALSE(m->openXC7Addon().needsRecommended());
}

TEST(ToolchainModelTexts, LabelsOfSourcesSupportAndNotes) {
  using S = ToolResolver::Source;
  auto tool = [](S source) { return ToolResolver::ResolvedTool{"yosys", "/usr/bin/yosys", source, {}}; };
  EXPECT_EQ(ToolchainModel::sourceLabel(tool({S::Managed{"2025-01-01"}})), "OSS CAD Suite 2025-01-01");
  EXPECT_EQ(ToolchainModel::sourceLabel(tool({S::Component{"machxo2-addon", "3"}})), "MachXO2 Add-on 3");
  EXPECT_EQ(ToolchainModel::sourceLabel(tool({S::Component{"openxc7", "4"}})), "openXC7 4");
  EXPECT_EQ(ToolchainModel::sourceLabel(tool({S::WellKnown{}})), "Found in /usr/bin");
  EXPECT_EQ(ToolchainModel::sourceLabel(tool({S::Path{}})), "From your shell\u2019s PATH");
  EXPECT_EQ(ToolchainModel::supportLabel(ToolResolver::Support::untested), "Not yet tested");
  EXPECT_EQ(ToolchainModel::noteMessage({ToolResolver::Note::OverrideNotExecutable{"/a b/x"}}),
            "/a b/x isn't an executable file; using the default.");
}

TEST(ToolchainModelTexts, OutsideToolsNameTheirVersions) {
  using S = ToolResolver::Source;
  using Tool = ToolResolver::ResolvedTool;
  // The fifth value is the tool's version; icepack has none and is listed by name alone. The input
  // order is kept, and the managed and component entries are left out.
  const std::vector<Tool> tools = {Tool{"yosys", "/usr/bin/yosys", {S::WellKnown{}}, {}, "0.23"},
                                   Tool{"nextpnr-ice40", "/opt/suite/bin/nextpnr-ice40", {S::Managed{"2025-01-01"}}, {}},
                                   Tool{"icepack", "/usr/bin/icepack", {S::Path{}}, {}},
                                   Tool{"iverilog", "/opt/x/iverilog", {S::Override{}}, {}, "11.0"},
                                   Tool{"nextpnr-xilinx", "/opt/xc7/bin/nextpnr-xilinx", {S::Component{"openxc7", "4"}}, {}}};
  EXPECT_EQ(ToolchainModel::outsideToolsText(tools), "yosys 0.23, icepack, iverilog 11.0")
      << "tools of a toolchain or component are not outside";
  EXPECT_EQ(ToolchainModel::outsideToolsText({}), "");
}

// The install card's road: the recommended release from a loopback index
// installs with progress, lands in the installed list, and a second press
// while it runs starts nothing; a cancelled install ends idle.
TEST_F(ToolchainModelTest, InstallsTheRecommendedReleaseAndCancels) {
  QUARNEL_NEEDS_PROGRAMS("tar", "xz");
  const std::string archive = test::toolchainArchive(folder);
  ASSERT_FALSE(archive.empty());
  test::TestHTTPServer::Reply reply{200, archive};
  // The handler copies reply at each request, so the piece size and pause set near the end apply
  // to the later download.
  test::TestHTTPServer server([&](const auto&) { return reply; });
  const auto url = "http://127.0.0.1:" + std::to_string(server.port()) + "/suite.tar.xz";
  PackageIndex::Version offered{"2025-01-09", PackageIndex::Download{url, Sha256::of(archive), std::int64_t(archive.size())}};
  offered.tested = true;
  auto m = model(PackageIndex{"2025-01-10T00:00:00Z", {{"oss-cad-suite", "toolchain", {offered}}}});
  std::vector<ToolchainInstallRun::State> states;
  const auto token = m->observe([&](ToolchainModel::Field field) {
    if (field == ToolchainModel::Field::state) states.push_back(m->state());
  });
  m->install();
  m->install();
  ASSERT_TRUE(runUntil([&] { return !m->installed().empty(); }));
  EXPECT_EQ(m->installed().front().record.version, "2025-01-09");
  EXPECT_EQ(m->state(), ToolchainInstallRun::State(ToolchainInstallRun::Idle{}));
  EXPECT_EQ(states.front(), ToolchainInstallRun::State(ToolchainInstallRun::Running{
                                ToolchainInstaller::Downloading{0, std::int64_t(archive.size())}}));
  // A second run would report unpacking again, so a count of one shows that the second press was
  // ignored.
  EXPECT_EQ(std::ranges::count(states, ToolchainInstallRun::State(ToolchainInstallRun::Running{ToolchainInstaller::Unpacking{}})), 1);
  EXPECT_TRUE(m->hasRecommendedInstalled());

  // Installed already: the failure stays until dismissed.
  m->install();
  ASSERT_TRUE(runUntil([&] { return !m->installRun().isRunning(); }));
  EXPECT_EQ(ToolchainInstallRun::text(m->state()), "Toolchain 2025-01-09 is already installed.");
  m->dismissInstallFailure();
  EXPECT_EQ(m->state(), ToolchainInstallRun::State(ToolchainInstallRun::Idle{}));

  // Removed behind the model's back, so it has to be refreshed; with the version still in the
  // store, the install would end as already installed.
  ASSERT_TRUE(stores.main.remove("2025-01-09"));
  m->refresh();
  // Sending 1024 bytes at a time with 100 ms pauses keeps the download running until the cancel
  // arrives. A cancelled run goes back to idle, not to a failure that needs dismissing.
  reply.pieceSize = 1024;
  reply.pause = 100ms;
  m->install();
  m->cancelInstall();
  ASSERT_TRUE(runUntil([&] { return !m->installRun().isRunning(); }));
  EXPECT_EQ(m->state(), ToolchainInstallRun::State(ToolchainInstallRun::Idle{}));
  EXPECT_TRUE(m->installed().empty());
}

TEST_F(ToolchainModelTest, AFailedComponentRemovalShowsAsItsFailure) {
  install(stores.machXO2Addons, "1.0");
  auto m = model();
  auto& addon = m->machXO2Addon();
  ASSERT_EQ(addon.installed().size(), 1u);
  // The refusal arrives through the component's state, as there is no callback here. It needs no
  // dismissal: the valid removal that follows is started while the failure is still shown.
  addon.removeVersion("../escape");
  ASSERT_TRUE(runUntil([&] { return std::holds_alternative<ToolchainInstallRun::Failed>(addon.state()); }));
  EXPECT_NE(ToolchainInstallRun::text(addon.state()).find("couldn't be written"), std::string::npos);
  addon.removeVersion("1.0");
  ASSERT_TRUE(runUntil([&] { return addon.installed().empty(); }));
}

// Debian's own tools are found through the login shell's PATH and the
// well-known folders, with nothing installed in the store.
TEST(ToolchainModelRealTools, FindsDebiansTools) {
  test::TempFolder folder;
  ManualExecutor executor;
  // The last argument is true here, unlike in the fixture, and the folders of the login shell's
  // PATH then arrive through the executor.
  ToolchainModel m(executor, ToolchainStores::inFolder(folder.path()), std::nullopt, nullptr, true);
  for (int i = 0; i < 500 && m.pathFolders().empty(); ++i) {
    executor.runPending();
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_FALSE(m.pathFolders().empty());
  const auto resolver = m.makeResolver();
  for (const char* name : {"yosys", "nextpnr-ice40", "iverilog", "verilator"}) {
    if (!test::hasProgramForPart(name)) continue;
    auto resolution = resolver.resolve(name);
    ASSERT_TRUE(resolution.tool) << name;
    EXPECT_TRUE(ToolResolver::isExecutableFile(resolution.tool->path)) << name;
    EXPECT_EQ(resolution.tool->support, ToolResolver::Support::external);
  }
}

}  // namespace
}  // namespace quarnel
