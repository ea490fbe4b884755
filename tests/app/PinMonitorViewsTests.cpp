// The live pin view: the planner's bar in each of its states, Get BSDL
// File from the bar, the live cells and their hints, and the Boundary-Scan
// Files section with its device sheet; and the whole road against the
// simulated chip behind the real openocd.
#include "app/ReviewImage.hpp"
#include "app/WaitFor.hpp"
#include "app/QtInUSEnglish.hpp"
#include "common/TestHTTPServer.hpp"
#include "common/TestSupport.hpp"
#include "jtag/simulated/SimulatedJTAGServer.hpp"
#include "jtag/simulated/SimulatedPinChip.hpp"
#include "pins/PinLiveCell.hpp"
#include "pins/PinMonitorBar.hpp"
#include "pins/PinPlannerView.hpp"
#include "settings/BSDLSettingsSection.hpp"
#include "support/QtMainExecutor.hpp"
#include "support/Sha256.hpp"
#include "workspace/LivePinsModel.hpp"
#include "workspace/PinsModel.hpp"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

namespace quarnel {
namespace {

using LiveChip = SimulatedPinChip;
using MonitorKind = PinMonitorModel::Status::Kind;
using MonitorReason = PinMonitorUnavailable::Reason;
using PinHint = PinMonitor::Hint;

// Cells are built straight from a signal, a reading and a hint, so content() is checked here
// without a view, a model or a chip.
TEST(PinLiveCell, ShowsLevelActivityTogglesAndHints) {
  const QPalette palette;
  PinMonitor::Signal button{.name = "btn", .pin = "P4", .activeLow = true, .inputCell = 0};
  EXPECT_EQ(PinLiveCell{}.content(palette), PinLiveCell::Content{});
  // A signal without an input cell shows the dash even when a reading comes with it: the level of
  // 1 and the 3 toggles given here must not show.
  auto unreadable = button;
  unreadable.inputCell.reset();
  const auto dash = PinLiveCell{unreadable, PinMonitor::Reading{true, 3, 1, 0.1}, std::nullopt}.content(palette);
  EXPECT_EQ(dash.text, QString::fromUtf8("\u2014"));
  EXPECT_EQ(dash.toolTip, "Boundary scan can't read this pin.");
  // An empty reading on a readable pin leaves the text blank. That keeps "no value yet" apart from
  // the dash, which means the pin can't be read at all.
  EXPECT_TRUE((PinLiveCell{button, PinMonitor::Reading{}, std::nullopt}.content(palette).text.isEmpty()));

  // The button is active-low, so a level of 0 counts as active: the circle is filled while the
  // text still shows the raw level. With a toggle count of 0 the toggles text stays empty.
  const auto pressed = PinLiveCell{button, PinMonitor::Reading{false, 0, 0, std::nullopt}, std::nullopt}.content(palette);
  EXPECT_EQ(pressed.symbol, "circle.fill");
  EXPECT_EQ(pressed.text, "0");
  EXPECT_EQ(pressed.activeLow, "active low");
  EXPECT_EQ(pressed.toolTip, "Active (pin low)");
  EXPECT_TRUE(pressed.toggles.isEmpty());
  // The same signal at level 1 is inactive, so the circle is hollow.
  const auto released = PinLiveCell{button, PinMonitor::Reading{true, 0, 5, std::nullopt}, std::nullopt}.content(palette);
  EXPECT_EQ(released.symbol, "circle");
  EXPECT_EQ(released.toolTip, "Inactive");
  // Without activeLow the meaning turns round: level 1 is the active one, and the tooltip names
  // the high level.
  PinMonitor::Signal led{.name = "led", .pin = "E16", .inputCell = 1};
  // The hint is passed in ready-made and shown as given. This reading is high and has 12 toggles,
  // yet the text for a pull-up that reads low still appears, so content() doesn't weigh the hint
  // against the reading.
  const auto blinking = PinLiveCell{led, PinMonitor::Reading{true, 12, 6, 1.0}, PinHint{PinHint::PullUpReadsLow{}}}.content(palette);
  EXPECT_EQ(blinking.toolTip, "Active (pin high)");
  EXPECT_EQ(blinking.toggles, QString::fromUtf8("\u2195") + "12");
  EXPECT_TRUE(blinking.warning);
  EXPECT_EQ(blinking.warningToolTip,
            "Has a pull-up but reads 0 all the time: shorted to ground, or the pull isn't applied.");
  // The level held by NeverToggled ends up in the sentence: true gives "always 1".
  EXPECT_EQ(PinLiveCell::hintText({PinHint::NeverToggled{true}}), "Hasn't changed since monitoring started (always 1).");
  EXPECT_EQ(PinLiveCell::hintText({PinHint::PullDownReadsHigh{}}), "Has a pull-down but reads 1 all the time.");
}

using PinMonitorBarTexts = test::QtInUSEnglish;

// The fixture sets US English, which the expected comma and decimal point depend on.
TEST_F(PinMonitorBarTexts, RateAndAliasFollowTheLocale) {
  // The rate is rounded to a whole number and grouped, so 1234.4 becomes 1,234.
  EXPECT_EQ(PinMonitorBar::rateText(1234.4), "1,234");
  // The alias limit is half the scan rate, shown to two significant digits: 1234 / 2 = 617 shows
  // as 620, 99 / 2 = 49.5 as 50, and a rate of 0 as 0.0.
  EXPECT_EQ(PinMonitorBar::aliasText(1234), "620");
  EXPECT_EQ(PinMonitorBar::aliasText(99), "50");
  EXPECT_EQ(PinMonitorBar::aliasText(0), "0.0");
}

/// A window over an ECP5 85k project with a board on USB; the BSDL files
/// in a store of the test; openocd drives the simulated chip.
class PinMonitorViews : public testing::Test {
 protected:
  // The order matters: the project files must be on disk before the workspace loads them, and the
  // BSDL model and the planner's environment must exist before the view is built.
  void SetUp() override {
    folder.write("p.quarnel", R"({"schema":1,"name":"p","target":)" + target +
                                  R"(,"top":"top","sources":["src/*.v"],"constraints":["constraints/*"]})");
    // These ports give the tests their cases on the simulated chip: led[0] toggles, sw stays at 0
    // and spare sits on a pin boundary scan can't read.
    folder.write("src/top.v", "module top(input btn, input sw, output [1:0] led, output spare);\nendmodule\n");
    folder.write("constraints/top.lpf",
                 "LOCATE COMP \"btn\" SITE \"P4\";\nLOCATE COMP \"sw\" SITE \"R1\";\n"
                 "LOCATE COMP \"led[0]\" SITE \"E16\";\nLOCATE COMP \"led[1]\" SITE \"D17\";\n"
                 "LOCATE COMP \"spare\" SITE \"A2\";\n");
    WorkspaceModel::Services services;
    services.makeResolver = [] {
      ToolResolver resolver;
      resolver.pathFolders = {"/usr/bin"};
      return resolver;
    };
    services.bsdlStore = store;
    // The lambda reads the member on each call, so a test can unplug the board by resetting it and
    // then raising devicesRevision.
    services.detectBoard = [this](const ProjectFile&) { return board; };
    PinMonitorModel::Openers openers;
    // These commands make openocd talk to the simulated JTAG server in place of a USB adapter. The
    // port comes from the running server, so it isn't fixed in advance.
    openers.openocdAdapter = std::vector<std::string>{"adapter driver remote_bitbang", "remote_bitbang host localhost",
                                                      "remote_bitbang port " + std::to_string(server.port()),
                                                      "adapter speed 1000"};
    services.pinSources = openers;
    model = WorkspaceModel::create(folder.path(), QtMainExecutor::shared(), services);
    bool loaded = false;
    model->reloadTree([&] { loaded = true; });
    // Loading the tree and making the pin report finish separately, so both are waited for. The
    // view built below then starts with its rows.
    ASSERT_TRUE(waitFor([&] { return loaded && model->pins().pinReport.get().has_value(); }));
    // A copy of the shipped entry is used, so giving it a test source leaves the shared database
    // as it was. The empty entry keeps devices[0] valid when the lookup finds nothing.
    database.devices = {DeviceDatabase::shared()->deviceWithID("ecp5", "85k") ? *DeviceDatabase::shared()->deviceWithID("ecp5", "85k") : DeviceEntry{}};
    // The address is filled in here because it needs the port of the running HTTP server. The rest
    // of the source is set where the member is declared.
    source.url = "http://127.0.0.1:" + std::to_string(http.port()) + "/sim.bsd";
    database.devices[0].bsdl = std::vector<BSDLSource>{source};
    // The model gets the database by address, so a later change to database.devices reaches it.
    // The database is declared before bsdl and therefore outlives the fixture's hold on the model.
    bsdl = BSDLModel::create(QtMainExecutor::shared(), store, &database);
    // The environment is static and shared by planner views. Opened tabs are only recorded by
    // name, so a test can check where a button leads.
    PinPlannerView::environment() = {[this] { return bsdl.get(); },
                                     [this](const std::string& tab) { openedTabs.push_back(tab); }};
    view = std::make_unique<PinPlannerView>(*model, model->pins(), model->livePins(), model->virtualInputs(),
                                            model->projectBoard());
    view->resize(1100, 500);
    view->show();
  }
  // The view goes first because it was built on parts of the model. The environment is emptied
  // next, as its lambdas hold this fixture's address, and the workspace is closed last.
  void TearDown() override {
    view.reset();
    PinPlannerView::environment() = {};
    model->close();
  }
  PinMonitorBar& bar() const { return *view->monitorBar(); }
  /// The live cell the planner shows for a row.
  PinLiveCell liveCell(const std::string& name) const {
    // A missing row or one without live data gives the default cell, whose content is empty. Calls
    // can therefore be polled in waitFor before the live column exists.
    const auto* row = view->row(name);
    return row && row->live() ? *row->live() : PinLiveCell{};
  }

  std::string target = R"({"family":"ecp5","device":"85k","package":"CABGA381"})";
  test::TempFolder folder;
  test::TempFolder storeFolder;
  // The store sits in a temporary folder of its own, so it starts empty for each test and is apart
  // from the project's files. storeFolder must be declared before it.
  BSDLStore store{storeFolder.path() / "BSDL"};
  std::optional<DetectedBoard> board = DetectedBoard{std::nullopt, USBDevice{.vendorID = 0x0403, .productID = 0x6010}};
  SimulatedJTAGServer server{SimulatedJTAGServer::Protocol::remoteBitbang, {LiveChip::tap()}};
  std::string body = LiveChip::bsdlText();
  // The handler reads body when a request comes, so a test can change what is served after the
  // fixture is set up.
  test::TestHTTPServer http{[this](const test::TestHTTPServer::Received&) { return test::TestHTTPServer::Reply{.body = body}; }};
  // Hash and size are taken once from the body as first written, which is why body is declared
  // above. Changing body later makes the download disagree with both.
  BSDLSource source{.package = "CABGA381", .entity = LiveChip::entity, .sha256 = Sha256::of(body),
                    .size = std::int64_t(body.size()), .vendor = "Quarnel tests"};
  DeviceDatabase database;
  std::shared_ptr<BSDLModel> bsdl;
  std::vector<std::string> openedTabs;
  std::shared_ptr<WorkspaceModel> model;
  std::unique_ptr<PinPlannerView> view;
};

// The reasons are set on the model directly, so the bar's rows can be checked without openocd or a
// BSDL file.
TEST_F(PinMonitorViews, TheBarShowsEachReasonWithItsAction) {
  EXPECT_TRUE(bar().monitorButton()->isVisible());
  EXPECT_TRUE(bar().monitorButton()->isEnabled());
  EXPECT_EQ(bar().text()->text(), "Reads the pins live over JTAG (SAMPLE: nothing is driven).");
  // While the board is being programmed the button is disabled, but the text stays as it is.
  model->isProgramming.set(true);
  EXPECT_FALSE(bar().monitorButton()->isEnabled());
  EXPECT_EQ(bar().text()->text(), "Reads the pins live over JTAG (SAMPLE: nothing is driven).");
  model->isProgramming.set(false);

  model->livePins().pinMonitorUnavailable.set(PinMonitorUnavailable{MonitorReason::noOpenOCD});
  EXPECT_FALSE(bar().monitorButton()->isVisible()) << "a reason hides the status row";
  EXPECT_TRUE(bar().openSettingsButton()->isVisible());
  // The click goes through the environment's second callback, which records the tab it was asked
  // to open.
  QTest::mouseClick(bar().openSettingsButton(), Qt::LeftButton);
  EXPECT_EQ(openedTabs, std::vector<std::string>{"toolchains"});
  // A newly stored file may remove the need for a BSDL file, but it can't supply a missing
  // openocd, so this reason has to survive the change.
  bsdl->entries.set({BSDLStore::Entry{.entity = "X"}});
  EXPECT_EQ(model->livePins().pinMonitorUnavailable.get(), PinMonitorUnavailable{MonitorReason::noOpenOCD})
      << "stored files clear only BSDL reasons";
  QTest::mouseClick(bar().dismissButton(), Qt::LeftButton);
  EXPECT_FALSE(model->livePins().pinMonitorUnavailable.get());
  EXPECT_TRUE(bar().monitorButton()->isVisible());

  // The board is a plain member and its change notifies nobody. Raising the revision is what makes
  // the model ask detectBoard again.
  board.reset();
  model->devicesRevision.set(model->devicesRevision.get() + 1);
  EXPECT_FALSE(bar().monitorButton()->isEnabled());
  EXPECT_EQ(bar().text()->text(), "Connect the project's board via USB or through a Wi-Fi JTAG adapter.");
}

TEST_F(PinMonitorViews, AFailureOffersTryAgainAndDismiss) {
  model->livePins().pinMonitor->status.set(PinMonitorModel::Status::failed("openocd stopped. Is the board still connected?"));
  EXPECT_TRUE(bar().tryAgainButton()->isVisible());
  EXPECT_EQ(bar().text()->text(), "openocd stopped. Is the board still connected?");
  // Trying again runs the start checks anew. The store is empty, so the failure gives way to the
  // noBSDL reason, which must be set by the time the click returns, as nothing waits for it here.
  QTest::mouseClick(bar().tryAgainButton(), Qt::LeftButton);
  EXPECT_EQ(model->livePins().pinMonitorUnavailable.get()->reason, MonitorReason::noBSDL) << "no BSDL stored: the reason row shows";
  // Dismissing has to clear the reason and leave the status idle. Otherwise the failure set at the
  // top of the test would show again.
  QTest::mouseClick(bar().dismissButton(), Qt::LeftButton);
  EXPECT_EQ(model->livePins().pinMonitor->status->kind, MonitorKind::idle) << "the idle row, not the old failure";
}

// Tests on this fixture run the real openocd program against the simulated chip, so they need it
// installed.
class PinMonitorViewsRealTools : public PinMonitorViews {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("openocd");
    PinMonitorViews::SetUp();
  }
};

TEST_F(PinMonitorViewsRealTools, GetBSDLFileThenMonitorCaptureAndLiveCells) {
  // The reason the bar shows when the device data names a download.
  model->livePins().pinMonitorUnavailable.set(PinMonitorUnavailable{MonitorReason::noBSDL, std::nullopt, true});
  ASSERT_TRUE(bar().getBSDLButton()->isVisible());
  EXPECT_EQ(bar().text()->text(), "The live pin view needs the chip vendor's BSDL file.");
  // One click has to do the whole chain: download the file, check and store it, and start the
  // monitor. No second click on the monitor button follows.
  QTest::mouseClick(bar().getBSDLButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return model->livePins().pinMonitor->status->kind == MonitorKind::running; }))
      << model->livePins().pinMonitor->status->message << " " << bar().text()->text().toStdString();
  EXPECT_FALSE(model->livePins().pinMonitorUnavailable.get());
  ASSERT_EQ(bsdl->entries->size(), 1u);
  EXPECT_EQ(bsdl->entries->front().origin, BSDLStore::Entry::Origin::downloaded);

  // Waiting for more than 50 scans gives led[0] time to toggle before its count is checked below.
  // The status line and the scan state are both polled.
  ASSERT_TRUE(waitFor([&] { return bar().statusLine().startsWith("Live: ") && model->livePins().pinMonitor->state.get() &&
                                   model->livePins().pinMonitor->state.get()->scans > 50; }));
  EXPECT_TRUE(bar().stopButton()->isVisible());
  EXPECT_TRUE(bar().captureButton()->isVisible());
  // The status line includes the chip ID read over JTAG, which shows that the answer came from the
  // simulated chip.
  EXPECT_TRUE(bar().statusLine().contains(QString::fromUtf8(" \u00B7 0x41113043")));
  ASSERT_TRUE(waitFor([&] { return view->row("led[0]") && view->row("led[0]")->live(); }));
  EXPECT_TRUE(view->headings().contains("Live"));
  EXPECT_TRUE(liveCell("led[0]").content(view->palette()).toggles.startsWith(QString::fromUtf8("\u2195")));
  // The dash appears while the other pins are live, so it comes from the pin and not from a
  // monitor that hasn't started.
  EXPECT_EQ(liveCell("spare").content(view->palette()).text, QString::fromUtf8("\u2014"));
  // Hints wait for 100 scans and 2 s.
  ASSERT_TRUE(waitFor([&] { return liveCell("sw").hint.has_value(); }, std::chrono::seconds(15)));
  // The switch has held 0 since the start, so it earns a hint, while led[0] keeps changing and
  // gets none.
  EXPECT_EQ(liveCell("sw").content(view->palette()).text, "0");
  EXPECT_FALSE(liveCell("led[0]").hint);
  test::saveForReview(view.get(), "pin-monitor-live");

  auto* menu = bar().captureButton()->menu();
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->actions().size(), 5);
  EXPECT_EQ(menu->actions()[0]->text(), "2 Seconds");
  // Triggering the action stands in for choosing it from the opened menu. The progress bar then
  // takes the place of the capture button until the capture ends.
  menu->actions()[0]->trigger();
  EXPECT_TRUE(bar().captureProgress()->isVisible());
  EXPECT_FALSE(bar().captureButton()->isVisible());
  // The path of the finished capture is set on the model and also becomes the workspace's
  // selection, which is how the viewer opens it.
  ASSERT_TRUE(waitFor([&] { return model->livePins().lastPinCapture.get().has_value(); }));
  EXPECT_EQ(model->selection.get(), model->livePins().lastPinCapture.get()) << "opened in the waveform viewer";
  EXPECT_TRUE(bar().captureButton()->isVisible());

  // Stopping takes effect later, when openocd has been shut down, so the idle state is waited for.
  QTest::mouseClick(bar().stopButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return model->livePins().pinMonitor->status->kind == MonitorKind::idle; }));
  EXPECT_TRUE(bar().monitorButton()->isVisible());
}

TEST_F(PinMonitorViewsRealTools, WithoutADownloadTheBarImportsTheMakersFileAndStartsTheMonitor) {
  // As every shipped device: its data names no source of the file. The
  // bar says so before the monitor is started, and again when it is.
  database.devices[0].bsdl.reset();
  // The change to the database above isn't announced, so the revision is raised to make the bar
  // work out its text again.
  model->devicesRevision.set(model->devicesRevision.get() + 1);
  const QString needed = "The live pin view needs the BSDL file of the LFE5U-85F, which Lattice publishes on its "
                         "website: download it there, then import it here.";
  EXPECT_EQ(bar().text()->text(), needed);
  EXPECT_TRUE(bar().importBSDLButton()->isVisible());
  EXPECT_EQ(bar().importBSDLButton()->text(), QString::fromUtf8("Import BSDL File\u2026"));
  test::saveForReview(view.get(), "pin-monitor-import");
  // The button still accepts a click without a file. The click turns the advance notice into a set
  // reason, and the text must stay the same.
  QTest::mouseClick(bar().monitorButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return model->livePins().pinMonitorUnavailable.get().has_value(); }));
  EXPECT_EQ(bar().text()->text(), needed);
  EXPECT_FALSE(bar().getBSDLButton()->isVisible());
  ASSERT_TRUE(bar().importBSDLButton()->isVisible());

  // Another chip's file is refused and nothing is stored.
  auto other = LiveChip::bsdlText();
  // The 16 digits are 1113 in hex, the middle of the chip ID 0x41113043. Changing the last digit
  // makes them 1112, a different part, while the rest of the file stays valid.
  other.replace(other.find("0001000100010011"), 16, "0001000100010010");
  folder.write("other.bsd", other);
  folder.write("chip.bsd", LiveChip::bsdlText());
  auto chosen = folder.path() / "other.bsd";
  // This replaces the file dialog. It captures chosen by reference, so assigning another path
  // below is enough for the next click.
  bar().chooseBSDLFile = [&](QWidget*) { return std::optional(chosen); };
  QTest::mouseClick(bar().importBSDLButton(), Qt::LeftButton);
  EXPECT_EQ(bar().text()->text().toStdString(), std::string("The BSDL file can't be used: The file describes ") +
                                                    LiveChip::entity + ", whose chip ID isn't the LFE5U-85F's.");
  // The refusal is checked twice, in the model's list and on disk, since a file left in the store
  // could be picked up later.
  EXPECT_TRUE(bsdl->entries->empty());
  EXPECT_FALSE(std::filesystem::exists(store.filePath(LiveChip::entity)));
  ASSERT_TRUE(bar().importBSDLButton()->isVisible()) << "the user can pick another file";

  chosen = folder.path() / "chip.bsd";
  QTest::mouseClick(bar().importBSDLButton(), Qt::LeftButton);
  // A successful import starts the monitor by itself, just as the download does.
  ASSERT_TRUE(waitFor([&] { return model->livePins().pinMonitor->status->kind == MonitorKind::running; }))
      << model->livePins().pinMonitor->status->message << " " << bar().text()->text().toStdString();
  ASSERT_EQ(bsdl->entries->size(), 1u);
  EXPECT_EQ(bsdl->entries->front().origin, BSDLStore::Entry::Origin::imported);
  // The entry is tied to the project's device, written as family and device joined by a slash.
  EXPECT_EQ(bsdl->entries->front().device, "ecp5/85k");
  ASSERT_TRUE(waitFor([&] { return bar().statusLine().startsWith("Live: "); }));
  EXPECT_TRUE(bar().stopButton()->isVisible());
  QTest::mouseClick(bar().stopButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return model->livePins().pinMonitor->status->kind == MonitorKind::idle; }));
}

TEST_F(PinMonitorViews, TheSectionListsFetchesImportsAndAsksForTheDevice) {
  BSDLSettingsSection section(*bsdl);
  section.show();
  // Nothing is stored yet. The single row comes from the one device in the test database, which
  // names a source.
  ASSERT_EQ(section.rowWidgets().size(), 1u);
  const auto& row = section.rowWidgets()[0];
  EXPECT_EQ(row.action->text(), "Get BSDL File");
  EXPECT_EQ(row.origin->text(), "Available from Quarnel tests");
  // The server now sends 7 bytes that match neither the size nor the hash in the source, so the
  // download must end in a failure.
  body = "changed";
  QTest::mouseClick(row.action, Qt::LeftButton);
  // Checked right after the click, before the download can finish. Rows are fetched anew from here
  // on, as the list's widgets may be replaced when its state changes.
  EXPECT_EQ(section.rowWidgets()[0].action->text(), "Cancel");
  ASSERT_TRUE(waitFor([&] { return section.rowWidgets()[0].failure != nullptr; }));
  EXPECT_EQ(section.rowWidgets()[0].action->text(), "Get BSDL File") << "a failed row keeps its action";
  QTest::mouseClick(section.rowWidgets()[0].dismiss, Qt::LeftButton);
  EXPECT_FALSE(section.rowWidgets()[0].failure);

  // A file no source names: the sheet asks, with the IDCODE's device.
  auto own = LiveChip::bsdlText();
  // Both prefixes have three letters, so the text keeps its length. The loop ends because a
  // replaced name no longer matches the search. The chip ID is untouched, which lets the sheet
  // still suggest the device.
  for (auto at = own.find("SIM_LFE5U"); at != std::string::npos; at = own.find("SIM_LFE5U")) own.replace(at, 3, "OWN");
  folder.write("own.bsd", own);
  section.chooseFile = [&](QWidget*) { return std::optional(folder.path() / "own.bsd"); };
  QTest::mouseClick(section.importButton(), Qt::LeftButton);
  ASSERT_TRUE(section.deviceSheet());
  EXPECT_TRUE(section.deviceSheet()->explanation()->text().startsWith(QString::fromUtf8("The chip ID in \u201COWN_LFE5U")));
  EXPECT_EQ(section.deviceSheet()->devicePicker()->currentData().toString(), "ecp5/85k");
  // The device's own source names another entity, so the user stores the
  // file for no device: a row of its own.
  section.deviceSheet()->devicePicker()->setCurrentIndex(0);
  // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal is
  // sent by hand. Index 0 is the entry for no device and clears the pending key.
  section.deviceSheet()->devicePicker()->activated(0);
  EXPECT_FALSE(bsdl->pendingImport.get()->deviceKey);
  QTest::mouseClick(section.deviceSheet()->importButton(), Qt::LeftButton);
  // The first row belongs to the device with its source, and the import adds a second. Having no
  // source to fetch from, it offers Remove.
  ASSERT_TRUE(waitFor([&] { return section.rowWidgets().size() == 2; }));
  EXPECT_EQ(section.rowWidgets()[1].action->text(), "Remove");
  EXPECT_EQ(section.rowWidgets()[1].origin->text(), "Imported");
  // The list keeps to a limited height, however many rows it gets.
  EXPECT_LE(section.rowsArea()->height(), 150);
  test::saveForReview(&section, "bsdl-section");

  // The entity is never closed, so parsing fails. The error shows in the section itself and no
  // device sheet is needed.
  folder.write("bad.bsd", "entity X is\n");
  section.chooseFile = [&](QWidget*) { return std::optional(folder.path() / "bad.bsd"); };
  QTest::mouseClick(section.importButton(), Qt::LeftButton);
  EXPECT_TRUE(section.importError()->isVisible());
  EXPECT_TRUE(section.importError()->text().startsWith("The file isn't a usable BSDL file: "));
}

}  // namespace
}  // namespace quarnel
