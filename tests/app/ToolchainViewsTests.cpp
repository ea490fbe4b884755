// The Toolchains pane's install card, changes line and sheet, and the
// component sections, and the welcome view's card, driven as a user would
// on the offscreen platform against a loopback index and archive.
#include "settings/ComponentRows.hpp"
#include "settings/MachXO2AddonSection.hpp"
#include "settings/OpenXC7NoteView.hpp"
#include "settings/ToolchainComponentSection.hpp"
#include "settings/ToolchainChangesLine.hpp"
#include "settings/ToolchainChangesSettingsSection.hpp"
#include "settings/ToolchainChangesSheet.hpp"
#include "settings/ToolchainInstallCard.hpp"
#include "settings/ToolchainSettingsView.hpp"
#include "settings/ToolchainUpdateChangesButton.hpp"

#include "common/TestHTTPServer.hpp"
#include "common/TestSupport.hpp"
#include "common/ToolchainFixtures.hpp"
#include "shell/RecentFolders.hpp"
#include "support/Files.hpp"
#include "support/QtMainExecutor.hpp"
#include "support/SettingsStore.hpp"
#include "window/WelcomeView.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// Drives the toolchain views through real downloads and installs in a temporary folder. SetUp
// makes one small archive, index() describes it by size and hash, and a ToolchainModel made from
// that index fetches it from the loopback server. Tests make the model first and the views on it,
// so the views are destroyed before it. Clicks start runs that finish later, so tests wait on the
// model's or a view's state with qWaitFor before they check the outcome. The archive and reply
// members refer into the server, so assigning to them changes what is served next.
class ToolchainViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("tar", "xz");
    // The assignment goes through a reference into the server, so this is also what it hands out.
    // If the check below fails in SetUp, GoogleTest skips the test's body.
    archive = test::toolchainArchive(folder);
    ASSERT_FALSE(archive.empty()) << "tar did not make the test's archive";
  }

  // Size and hash are taken from the archive at the moment of the call. A model keeps the index it
  // was given, so a later change to the archive makes the two disagree.
  PackageIndex index(std::vector<PackageIndex::Package> extra = {}) const {
    PackageIndex::Version suite{"2025-02-01", PackageIndex::Download{url("suite.tar.xz"), Sha256::of(archive),
                                                                     std::int64_t(archive.size())}};
    // Set for the suite only. The add-on tests leave it at its default, and their versions are
    // offered all the same.
    suite.tested = true;
    PackageIndex made{"2025-02-02T00:00:00Z", {{"oss-cad-suite", "toolchain", {suite}}}};
    for (auto& package : extra) made.packages.push_back(std::move(package));
    return made;
  }
  std::string url(const std::string& name) const { return served.url(name); }

  void installSuite(std::string_view version) { install(stores.main, "oss-cad-suite", version, "bin/yosys"); }
  // Places a finished installation straight into a store, with no download: one executable and the
  // record file beside it, under root/version. A test that calls this after making its model calls
  // refresh() so that the views follow.
  void install(const ToolchainStore& store, std::string_view package, std::string_view version,
               std::string_view executable) {
    const auto dir = store.root / version;
    test::writeFile(dir / executable, "#!/bin/sh\n");
    fs::permissions(dir / executable, fs::perms::owner_all);
    // The time is dereferenced unchecked, so the literal must stay one that parses.
    InstalledToolchain::Record record{std::string(package), std::string(version), std::string(ToolchainStores::hostTriple()),
                                      "ab", "https://example.com", *parseISO8601("2025-01-07T09:30:00Z"), {}};
    // A failed ASSERT here returns from this helper only; the calling test goes on with the
    // failure recorded.
    ASSERT_TRUE(createFileExclusively(dir / InstalledToolchain::recordFileName, recordText(record)));
  }

  // Tells whether the widget would show within its window, whether or not the window itself is
  // shown. A null pointer counts as not visible, so optional widgets can be passed unchecked.
  static bool visible(QWidget* widget) { return widget && widget->isVisibleTo(widget->window()); }

  // Declared before the stores and settings, whose paths come from it, and so destroyed after
  // them.
  test::TempFolder folder;
  test::ArchiveServer served;
  // This and the next member bind into the server, which must stay declared above them, as members
  // are initialised in order of declaration.
  std::string& archive = served.archive;
  test::TestHTTPServer::Reply& reply = served.reply;
  ToolchainStores stores = ToolchainStores::inFolder(folder.path() / "Toolchains");
  SettingsStore settings{folder.path() / "settings.json"};
};

TEST_F(ToolchainViewsTest, TheCardInstallsWithProgressAndGoesAwayOnceInstalled) {
  ToolchainModel model(QtMainExecutor::shared(), stores, index(), nullptr, false);
  ToolchainInstallCard card(model, nullptr, nullptr);
  card.show();
  EXPECT_EQ(card.heading()->text(), "Install the FPGA Toolchain");
  EXPECT_EQ(card.actionButton()->text(), "Install Toolchain");
  EXPECT_TRUE(card.releaseLine()->text().startsWith("Release 2025-02-01 · "));
  QTest::mouseClick(card.actionButton(), Qt::LeftButton);
  // Checked without a wait: the card has to change to its running form as part of the click, not
  // when the first data arrives.
  EXPECT_TRUE(visible(card.progressBar()));
  EXPECT_TRUE(visible(card.cancelButton()));
  EXPECT_FALSE(visible(card.actionButton()));
  EXPECT_TRUE(card.statusLine()->text().startsWith("Downloading "));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.installed().empty(); }, 20000));
  // The wait ends as soon as the model lists the installation, so events still queued are
  // delivered before the card's visibility is checked.
  QCoreApplication::processEvents();
  EXPECT_FALSE(card.isVisible());
  EXPECT_FALSE(ToolchainInstallCard::isWanted(model));
}

TEST_F(ToolchainViewsTest, CancelEndsIdleAndAFailureOffersTryAgain) {
  // Small pieces with a pause keep the download going long enough for the cancel click to meet a
  // run in progress.
  reply.pieceSize = 4096;
  reply.pause = std::chrono::milliseconds(100);
  ToolchainModel model(QtMainExecutor::shared(), stores, index(), nullptr, false);
  RecentFolders recent(nullptr);
  WelcomeView welcome([](const QString&) {}, model, recent);
  welcome.show();
  auto* card = welcome.installCard();
  ASSERT_TRUE(visible(card));
  QTest::mouseClick(card->actionButton(), Qt::LeftButton);  // the welcome view starts the same install
  EXPECT_TRUE(model.installRun().isRunning());
  QTest::mouseClick(card->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.installRun().isRunning(); }, 10000));
  // A cancelled run must end as Idle and not as a failure, which is why the button returns to its
  // first wording here and not to Try Again.
  EXPECT_EQ(model.state(), ToolchainInstallRun::State(ToolchainInstallRun::Idle{}));
  EXPECT_EQ(card->actionButton()->text(), "Install Toolchain");

  // Only the served bytes change. The model still holds the size and hash index() took before, and
  // the download is now eight bytes longer than that.
  archive += "tampered";  // no longer the index's size
  // Drops the slow pace set for the cancel, so the second download runs at the server's default.
  reply = {};
  QTest::mouseClick(card->actionButton(), Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.installRun().isRunning(); }, 10000));
  EXPECT_EQ(card->actionButton()->text(), "Try Again");
  EXPECT_TRUE(card->statusLine()->text().contains("doesn't match the signed package index"));
  EXPECT_TRUE(model.installed().empty());
}

TEST_F(ToolchainViewsTest, TheUpdateOfferCountsWhatTheOfferedBuildBrings) {
  // Comes before the model is made, as this test never calls refresh().
  installSuite("2025-01-01");
  // Atomic so that the count holds whichever thread the fetch function is called on. Declared
  // before the changes model, whose function refers to it.
  std::atomic<int> fetches = 0;
  ToolchainChangesModel changes(
      QtMainExecutor::shared(),
      [&](const std::string& address, bool, std::stop_token) -> std::expected<std::string, DocumentFetch::Failure> {
        // Only the ecp5 list is answered and counted; other addresses fail with 404 and leave the
        // count alone.
        if (!address.ends_with("/families/ecp5.json")) return std::unexpected(DocumentFetch::Failure{"missing", 404});
        ++fetches;
        // With 2025-01-01 installed and 2025-02-01 offered, the offer brings that build's two
        // commits, so the card's button says 2. The section counts everything since the installed
        // build, the 2025-03-01 commit too, and says 3.
        return R"({"family": "ecp5", "builds": [
            {"build": "2025-03-01", "commits": [{"sha": "aaaaaaaaaa", "subject": "Newer", "url": "https://x.test/a"}]},
            {"build": "2025-02-01", "commits": [{"sha": "bbbbbbbbbb", "subject": "Offered", "devices": ["LFE5U-85F"]},
                                                {"sha": "cccccccccc", "subject": "No link"}]}]})";
      },
      "https://changes.test/v1/");
  // Stored before the pane is made, so its first request is already for this family and the fetch
  // count stays at one.
  settings.set(std::string(ToolchainChangesSheet::familyKey), std::string("ecp5"));
  ToolchainModel model(QtMainExecutor::shared(), stores, index(), nullptr, false);
  ToolchainSettingsView pane(model, nullptr, nullptr, {}, &changes, &settings);
  pane.show();
  auto* card = pane.installCard();
  ASSERT_TRUE(visible(card));
  EXPECT_EQ(card->heading()->text(), "A Newer Toolchain Is Available");
  EXPECT_EQ(card->actionButton()->text(), "Update Toolchain");
  // The button waits for the list of changes, which arrives after the card is already showing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return visible(card->changesButton()); }, 10000));
  EXPECT_EQ(card->changesButton()->text(), QString("What’s New for %1 (2)…").arg(ToolchainChangesSheet::familyLabel("ecp5")));

  // The pane's section shows the same request's state: one fetch.
  auto* line = pane.changesSection()->line();
  ASSERT_TRUE(visible(line));
  EXPECT_EQ(line->summary()->text().toStdString(),
            fmt::format("3 changes for {} since your toolchain (2025-01-01).", ToolchainChangesSheet::familyLabel("ecp5").toStdString()));
  EXPECT_EQ(line->caption()->text(), "Quarnel offers 2025-02-01 with some of them.");
  EXPECT_EQ(fetches, 1);

  std::vector<QString> opened;
  // A static hook, so it holds for every sheet in the process. It captures a local vector and must
  // be replaced before the test returns, as the last line does.
  ToolchainChangesSheet::openURL = [&](const QString& address) { opened.push_back(address); };
  QTest::mouseClick(line->showButton(), Qt::LeftButton);
  ASSERT_TRUE(line->sheet());
  auto* sheet = line->sheet();
  QCoreApplication::processEvents();
  // Reads the labels anew at each call and leaves out those hidden within the sheet.
  const auto texts = [&] {
    QStringList all;
    for (auto* label : sheet->body()->findChildren<QLabel*>())
      if (label->isVisibleTo(sheet)) all << label->text();
    return all;
  };
  EXPECT_TRUE(texts().contains("Not Yet Offered by Quarnel"));
  EXPECT_TRUE(texts().contains("Offered by Quarnel (2025-02-01)"));
  // Commit buttons are found by object name, "commit-" followed by the commit's sha as the list
  // gives it.
  auto* linked = sheet->body()->findChild<QPushButton*>("commit-aaaaaaaaaa");
  ASSERT_TRUE(linked);
  EXPECT_EQ(linked->toolTip(), "https://x.test/a");
  QTest::mouseClick(linked, Qt::LeftButton);
  EXPECT_EQ(opened, std::vector<QString>{"https://x.test/a"});
  // A commit without a url keeps its row, but its button is disabled.
  EXPECT_FALSE(sheet->body()->findChild<QPushButton*>("commit-cccccccccc")->isEnabled());
  EXPECT_TRUE(sheet->checkNowButton()->isEnabled());
  QTest::mouseClick(sheet->checkNowButton(), Qt::LeftButton);
  EXPECT_FALSE(sheet->checkNowButton()->isEnabled());  // loading
  ASSERT_TRUE(QTest::qWaitFor([&] { return sheet->checkNowButton()->isEnabled(); }, 10000));
  // Check Now fetches again even though the list is already loaded.
  EXPECT_EQ(fetches, 2);

  ASSERT_TRUE(sheet->updateButton());
  QTest::mouseClick(sheet->updateButton(), Qt::LeftButton);  // installs and closes the sheet
  EXPECT_TRUE(model.installRun().isRunning());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.installRun().isRunning(); }, 20000));
  EXPECT_TRUE(model.isInstalled("2025-02-01"));
  ToolchainChangesSheet::openURL = [](const QString&) {};
}

TEST_F(ToolchainViewsTest, WithoutAReleaseTheWelcomeViewOffersNothingAndThePaneSaysWhy) {
  ToolchainModel model(QtMainExecutor::shared(), stores, PackageIndex{"2025-02-02T00:00:00Z", {}}, nullptr, false);
  RecentFolders recent(nullptr);
  WelcomeView welcome([](const QString&) {}, model, recent);
  welcome.show();
  EXPECT_FALSE(visible(welcome.installCard()));
  ToolchainInstallCard card(model, nullptr, nullptr);
  card.show();
  EXPECT_EQ(card.statusLine()->text(),
            "⚠ No toolchain release is available: Quarnel's package index offers none for this computer yet.");
  EXPECT_FALSE(visible(card.actionButton()));
  // Both views stay as they are and follow the model: the welcome view's card appears from the new
  // index alone, with no wait.
  model.applyIndex(index());
  EXPECT_TRUE(visible(welcome.installCard()));
}

TEST_F(ToolchainViewsTest, WithoutAToolchainTheSectionHintsAndOfflineLinesSaySo) {
  ToolchainChangesModel changes(QtMainExecutor::shared(), ToolchainChangelogLoader::offlineDownload(),
                                "https://changes.test/v1/");
  ToolchainModel model(QtMainExecutor::shared(), stores, index(), nullptr, false);
  ToolchainChangesSettingsSection section(model, changes, &settings);
  section.show();
  EXPECT_TRUE(visible(section.installHint()));
  EXPECT_FALSE(visible(section.line()));
  // Fatal on a mismatch, because entry 3 is chosen by position below.
  ASSERT_EQ(section.familyMenu()->count(), 5);

  installSuite("2025-01-01");
  // The suite was placed on disk after the model was made, so the model has to look again.
  model.refresh();
  ASSERT_TRUE(visible(section.line()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return visible(section.line()->checkNowButton()); }, 10000));
  EXPECT_EQ(section.line()->summary()->text(), "The list of changes couldn't be loaded from changes.test.");
  EXPECT_FALSE(visible(section.line()->showButton()));
  section.familyMenu()->setCurrentIndex(3);
  // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the test emits
  // it to reach the section's handler.
  Q_EMIT section.familyMenu()->activated(3);
  EXPECT_EQ(settings.get<std::string>(ToolchainChangesSheet::familyKey), "gowin");
  EXPECT_EQ(section.line()->request().family, "gowin");
}

TEST_F(ToolchainViewsTest, TheMachXO2SectionOffersRemovesAndShowsFailures) {
  // The add-on's entry points to the suite's archive with its true size and hash. The download
  // therefore passes those checks, and the run fails on what the archive holds.
  PackageIndex::Version addon{"1.0", PackageIndex::Download{url("addon.tar.xz"), Sha256::of(archive), std::int64_t(archive.size())}};
  ToolchainModel model(QtMainExecutor::shared(), stores, index({{"machxo2-addon", "toolchain", {addon}}}), nullptr, false);
  MachXO2AddonSection section(model);
  section.show();
  EXPECT_TRUE(visible(section.notInstalledText()));
  auto* offer = section.rows()->offerButton();
  ASSERT_TRUE(visible(offer));
  EXPECT_EQ(offer->text(), "Install MachXO2 Add-on");
  QTest::mouseClick(offer, Qt::LeftButton);  // the archive has no bin/nextpnr-machxo2
  ASSERT_TRUE(QTest::qWaitFor([&] { return !model.machXO2Addon().installRun().isRunning(); }, 20000));
  EXPECT_EQ(section.rows()->statusLine()->text(),
            "⚠ The archive doesn't look like this toolchain: bin/nextpnr-machxo2 is missing.");
  EXPECT_EQ(offer->text(), "Try Again");
  // Dismissing clears the failure at once, and the button goes from Try Again back to the first
  // offer.
  QTest::mouseClick(section.rows()->dismissButton(), Qt::LeftButton);
  EXPECT_EQ(offer->text(), "Install MachXO2 Add-on");
  EXPECT_FALSE(visible(section.rows()->statusLine()));
}

// The openXC7 section and the part rows' note follow the installation: none,
// openXC7 without the add-on a Kintex-7 part needs, and an add-on that
// doesn't carry the part. The inventory and manifest are small fixtures
// in the release's and the add-on's formats.
TEST_F(ToolchainViewsTest, TheOpenXC7SectionAndNoteFollowTheInstallation) {
  PackageIndex::Version addon{"0.8.2", PackageIndex::Download{url("addon.tar.xz"), Sha256::of(archive), std::int64_t(archive.size())}};
  addon.required = {{"openxc7", "0.8.2"}};  // an add-on is built for one openXC7 release
  ToolchainModel model(QtMainExecutor::shared(), stores, index({{"openxc7-addon", "toolchain", {addon}}}), nullptr, false);
  ToolchainComponentSection section(model);
  section.show();
  // A copy, so the changes below stay in this test and the shared database keeps its own values.
  auto database = *DeviceDatabase::shared();
  // Set by hand so that the result doesn't depend on the computer running the tests.
  database.hostRunsOpenXC7 = true;
  for (auto& device : database.devices)
    if (device.id == "XC7K325T") device.openXC7Packages = {{"FFG900"}};
  OpenXC7NoteView note(model);
  note.show();
  const DeviceTarget kintex{"xilinx7", "XC7K325T", "FFG900", "2"};
  // The same part under the Vivado flow gets no note; only the flow changes in the next call.
  note.setTarget(kintex, BuildFlow::vivado, database);
  EXPECT_EQ(note.text(), "");
  note.setTarget(kintex, BuildFlow::openXC7, database);
  EXPECT_EQ(note.text(), "This part builds with openXC7 on this computer. openXC7 isn't installed yet, so builds can't start.");
  EXPECT_TRUE(visible(note.settingsButton()));
  EXPECT_TRUE(visible(section.notInstalledText()));
  EXPECT_FALSE(visible(section.addonRows()));

  // openXC7's tools can be chosen with none installed; one placed elsewhere
  // is used once its nextpnr-xilinx is chosen.
  EXPECT_EQ(section.toolRows().size(), 4u);
  const auto elsewhere = folder.path() / "opt/openxc7";
  // A part's key is device and package in lower case, a dash and the speed: XC7K325T, FFG900 and 2
  // give xc7k325tffg900-2. This inventory lists the part itself, so no add-on is needed here.
  test::writeFile(elsewhere / "share/nextpnr/himbaechel/xilinx/XILINX-PARTS-INVENTORY.json",
                  R"({"parts":{"xc7k325tffg900-2":{"family":"kintex7","base-part":"xc7k325t","speed":"-2","generated":true}}})");
  test::writeFile(elsewhere / "bin/nextpnr-xilinx", "#!/bin/sh\n");
  fs::permissions(elsewhere / "bin/nextpnr-xilinx", fs::perms::owner_all);
  // The installation is found from the chosen tool: bin/nextpnr-xilinx lies two levels below
  // opt/openxc7, the folder the section then names. The files must exist by now, as the note is
  // checked without a wait.
  model.setOverride(elsewhere / "bin/nextpnr-xilinx", "nextpnr-xilinx");
  EXPECT_EQ(note.text(), "Builds with openXC7 on this computer.");
  EXPECT_FALSE(visible(section.notInstalledText()));
  ASSERT_TRUE(visible(section.outsideText()));
  EXPECT_EQ(section.outsideText()->text(),
            QString::fromStdString("Builds use the openXC7 at " + elsewhere.string() + ", around the nextpnr-xilinx below."));
  model.setOverride(std::nullopt, "nextpnr-xilinx");
  EXPECT_TRUE(note.text().startsWith("This part builds with openXC7 on this computer. openXC7 isn't installed yet"));
  EXPECT_FALSE(visible(section.outsideText()));

  install(stores.openXC7, "openxc7", "0.8.2", "bin/nextpnr-xilinx");
  // This inventory has only the Artix-7 part, so the Kintex-7 target now needs the add-on, while
  // the XC7A35T target further down builds without it.
  test::writeFile(stores.openXC7.root / "0.8.2/share/nextpnr/himbaechel/xilinx/XILINX-PARTS-INVENTORY.json",
                  R"({"parts":{"xc7a35tcsg324-1":{"family":"artix7","base-part":"xc7a35t","speed":"-1","generated":true}}})");
  model.openXC7().refresh();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !visible(section.notInstalledText()); }, 10000));
  EXPECT_EQ(note.text(), "This part builds with openXC7 and Quarnel's openXC7 add-on, which isn't installed yet. "
                         "Install it, or choose Build With \u25B8 Vivado.");
  ASSERT_TRUE(visible(section.addonRows()));
  EXPECT_EQ(section.addonRows()->offerButton()->text(), "Install Add-on");
  note.setTarget({"xilinx7", "XC7A35T", "CSG324", "1"}, BuildFlow::openXC7, database);
  EXPECT_EQ(note.text(), "Builds with openXC7 on this computer.");
  EXPECT_FALSE(visible(note.settingsButton()));

  // The manifest's name is passed as the executable, so install() fills it with script text. The
  // next write replaces that with the manifest, and must come before the refresh.
  install(stores.openXC7Addons, "openxc7-addon", "0.8.2", "QUARNEL-OPENXC7-ADDON.json");
  // The manifest lists one other die and no parts, so the add-on counts as installed but doesn't
  // carry the Kintex-7 part.
  test::writeFile(stores.openXC7Addons.root / "0.8.2/QUARNEL-OPENXC7-ADDON.json",
                  R"({"release-tag":"0.8.2-1","chipdb-id":"a","dies":["xc7s15"],"parts":{}})");
  model.openXC7Addon().refresh();
  note.setTarget(kintex, BuildFlow::openXC7, database);
  ASSERT_TRUE(QTest::qWaitFor([&] { return model.installedOpenXC7() && !model.installedOpenXC7()->addons.empty(); }, 10000));
  // The note may change later than the model does, so it gets its own wait, and its last text is
  // printed if the wait runs out.
  ASSERT_TRUE(QTest::qWaitFor([&] { return note.text().startsWith("This part needs a newer"); }, 10000)) << note.text().toStdString();
  EXPECT_EQ(note.text(), "This part needs a newer openXC7 add-on. Update the openXC7 add-on, or choose Build With \u25B8 Vivado.");
  EXPECT_TRUE(visible(section.addonRows()->installedRows()));
}

}  // namespace
}  // namespace quarnel
