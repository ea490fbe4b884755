// The Packages settings tab driven as a user would on the offscreen
// platform: tabs, search, the empty state's index address, installs from a
// signed or unkeyed index on the loopback server with the question before
// an unverified one, and the index sources editor.
#include "settings/IndexSourcesSection.hpp"
#include "settings/PackRow.hpp"
#include "settings/PackagesSettingsView.hpp"
#include "settings/UnverifiedInstallQuestion.hpp"

#include "WaitFor.hpp"
#include "app/ReviewImage.hpp"
#include "common/PackageFixtures.hpp"
#include "common/TestHTTPServer.hpp"
#include "common/TestSupport.hpp"
#include "packs/BoardStore.hpp"
#include "support/QtMainExecutor.hpp"
#include "support/SerialQueue.hpp"
#include "usb/USBMonitor.hpp"
#include "window/ConnectedBoardsPromptView.hpp"
#include "workspace/ConnectedBoardsIdentification.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QToolButton>

#include <mutex>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using PacksRow = PackagesModel::Row;
using ServedReply = test::TestHTTPServer::Reply;
using test::sourcedIndex;

// Fixture holding a PackagesModel wired to a loopback server, a temporary pack folder and a
// recorded question hook. A test fills the server's replies and the model's index results, drives
// the real widgets, then checks both the widgets and the model. The server's handler and the test
// bodies share the served map, so both take servedMutex around it.
class PackagesSettingsTest : public ::testing::Test {
 protected:
  // Questions are recorded as "title|message" instead of opening a dialog. The answer is read when
  // the question comes, so a test can change it between two presses.
  void SetUp() override {
    UnverifiedInstallQuestion::ask = [this](QWidget*, const QString& title, const QString& message) {
      questions << title + "|" + message;
      return answer;
    };
  }
  // gtest calls this before the fixture is destroyed, so the model's work is told to stop while
  // the server, the folder and the counters it uses still exist.
  void TearDown() override { model.stopWork(5s); }

  // Runs inside the initializer of the model member, so it may use just the members declared above
  // that one: the folder, the settings, the key and the server's port.
  PackagesModel::Options options() {
    PackagesModel::Options o;
    o.store = PackStore{temp.path() / "Packages"};
    o.builtIn = {{{url("/boards/index.json"), {}}, {url("/cores/index.json"), {}}}, {key.key}};
    // The same version that the first test offers in its index, which makes this pack one with
    // nothing to install or update.
    o.builtInPacks = {{"shipped", "1.10"}};
    o.cacheRoot = temp.path() / "cache";
    o.defaults = &settings;
    o.download = &PackageIndexLoader::fetchIndexData;
    o.appVersion = "1.0";
    o.reloadLibraries = [this] { ++reloads; };
    return o;
  }
  // The port is asked of the running server, so this works once the server member has been
  // constructed.
  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(server.port()) + std::string(path);
  }
  // Returns a copy of the reply under the lock. A path nobody put into the map gets a 404 with an
  // empty body, and tests rely on that to make a download or an index load fail.
  ServedReply answerRequest(const test::TestHTTPServer::Received& request) {
    std::lock_guard lock(servedMutex);
    if (const auto found = served.find(request.path); found != served.end()) return found->second;
    return {404, ""};
  }
  // Adds to the results the model already has rather than replacing them, so sources listed
  // earlier stay. The elements in the braces are taken in order: the source is read before the
  // index is moved from.
  void setResults(std::vector<SourcedIndex> indexes) {
    std::vector<IndexSourceLoader::Result> results = model.results.get();
    for (auto& index : indexes) results.push_back({index.source, std::move(index), std::nullopt});
    model.results.set(std::move(results));
  }
  // Widgets drawn again are shown once the event loop runs.
  static QStringList rowIDs(const PackagesSettingsView& view) {
    QCoreApplication::processEvents();
    QStringList ids;
    for (auto* row : view.packRows()) ids << QString::fromStdString(row->row().id);
    return ids;
  }
  // Gives null when no row has the id. A change to the model can redraw the rows, so tests fetch
  // the row again after an install or a removal instead of keeping the old pointer.
  static PackRow* packRow(const PackagesSettingsView& view, const std::string& id) {
    QCoreApplication::processEvents();
    for (auto* row : view.packRows())
      if (row->row().id == id) return row;
    return nullptr;
  }
  /// The visible button of a row (rows are drawn again, old widgets linger
  /// until deleted).
  static QAbstractButton* button(QWidget* within, const char* name) {
    QCoreApplication::processEvents();
    // The search goes through all descendants with that object name. isVisibleTo asks whether the
    // button would show if the row did, which leaves out hidden leftovers that findChild could
    // return first.
    for (auto* found : within->findChildren<QAbstractButton*>(name))
      if (found->isVisibleTo(within)) return found;
    return nullptr;
  }

  test::TempFolder temp;
  SettingsStore settings{temp.path() / "settings.json"};
  test::TestKey key = test::TestKey::make();
  std::mutex servedMutex;
  std::map<std::string, ServedReply> served;
  // Declared after the mutex and the map because its handler uses both. Members are destroyed in
  // reverse order, so the server goes before them.
  test::TestHTTPServer server{[this](const auto& request) { return answerRequest(request); }};
  int reloads = 0;
  QStringList questions;
  bool answer = false;
  // Last on purpose: options() reads the members above while this one is being built, and it is
  // the first to be destroyed.
  PackagesModel model{QtMainExecutor::shared(), options()};
};

// Three packs cover the three states: acme is installed at 1.0 and offered at 1.1, shipped is
// built in at the offered version, and cores is offered but not installed.
TEST_F(PackagesSettingsTest, TabsSearchAndTheEmptyState) {
  auto described = test::offeredPackage("acme", "1.1", "Acme Board");
  // The later search for "acme one" can match through this board name alone, since neither the id
  // "acme" nor the name "Acme Board" contains it.
  described.versions[0].boards = std::vector<std::string>{"Acme One"};
  // Written straight to the disk, so the model knows nothing of it until reloadInstalled reads the
  // folder.
  temp.write("Packages/acme/1.0/pack.json", test::manifestText("acme", "1.0"));
  model.reloadInstalled();
  setResults({sourcedIndex("https://x.test/index.json",
                           {described, test::offeredPackage("shipped", "1.10", "Shipped"),
                            test::offeredPackage("cores", "2", "Cores", "library")})});
  PackagesSettingsView view(model);
  view.resize(680, 520);
  view.show();
  // The index lists acme, shipped, cores; the rows come out in alphabetical order instead.
  EXPECT_EQ(rowIDs(view), (QStringList{"acme", "cores", "shipped"}));
  // Just acme counts, going from 1.0 to 1.1. The shipped pack is already at 1.10, and cores isn't
  // installed, so it has nothing to update.
  EXPECT_EQ(view.tabButton(PackagesModel::Tab::updates)->text(), "Updates (1)");
  EXPECT_TRUE(view.tabButton(PackagesModel::Tab::available)->isChecked());
  EXPECT_FALSE(view.emptyState()->isVisibleTo(&view));

  // The rows: an update with its arrow, a shipped pack with nothing to do.
  auto* acme = packRow(view, "acme");
  EXPECT_EQ(acme->findChild<QLabel*>("version")->text(), "1.0 \u2192 1.1");
  EXPECT_TRUE(button(acme, "update"));
  EXPECT_TRUE(button(acme, "remove"));
  EXPECT_FALSE(button(acme, "install"));
  auto* shipped = packRow(view, "shipped");
  EXPECT_EQ(shipped->findChild<QLabel*>("version")->text(), "1.10");
  EXPECT_FALSE(button(shipped, "install") || button(shipped, "update") || button(shipped, "remove"));

  // Expanding one row collapses the other.
  QTest::mouseClick(button(acme, "expand"), Qt::LeftButton);
  EXPECT_TRUE(acme->findChild<QWidget*>("details"));
  QTest::mouseClick(button(shipped, "expand"), Qt::LeftButton);
  QTest::qWait(0);
  EXPECT_EQ(model.expanded.get(), "shipped");
  // Either outcome is accepted: the details widget is gone, or it still exists but is hidden.
  EXPECT_FALSE(acme->findChild<QWidget*>("details") && acme->findChild<QWidget*>("details")->isVisibleTo(acme));

  QTest::mouseClick(view.tabButton(PackagesModel::Tab::updates), Qt::LeftButton);
  EXPECT_EQ(model.tab.get(), PackagesModel::Tab::updates);
  EXPECT_EQ(rowIDs(view), QStringList{"acme"});
  QTest::mouseClick(view.tabButton(PackagesModel::Tab::available), Qt::LeftButton);

  // Typed key by key as a user would; the searches after this one set the whole text at once.
  QTest::keyClicks(view.searchField(), "acme one");
  EXPECT_EQ(model.search.get(), "acme one");
  EXPECT_EQ(rowIDs(view), QStringList{"acme"});
  view.searchField()->setText("zzz");
  EXPECT_TRUE(view.emptyState()->isVisibleTo(&view));
  EXPECT_EQ(view.emptyTitle()->text(), "No Packs Listed");
  EXPECT_EQ(view.emptyDescription()->text(), "Nothing matches the search.");
  EXPECT_FALSE(view.addAsIndexButton()->isVisibleTo(&view));
  // Spaces alone are no search: the tab's own sentence.
  model.tab.set(PackagesModel::Tab::installed);
  view.searchField()->setText("  ");
  // A built-in pack counts as installed, so shipped is listed here although nothing of it is in
  // the package folder. cores is absent.
  EXPECT_EQ(rowIDs(view), (QStringList{"acme", "shipped"}));
  model.tab.set(PackagesModel::Tab::updates);
  model.search.set("nothing");
  EXPECT_EQ(view.searchField()->text(), "nothing");  // the field follows the model
  model.search.set(" ");
  view.searchField()->setText(" ");
  model.tab.set(PackagesModel::Tab::available);
  // The tab was set on the model, not clicked, so this checks that the buttons follow the model as
  // well as drive it.
  EXPECT_EQ(view.tabButton(PackagesModel::Tab::available)->isChecked(), true);
}

TEST_F(PackagesSettingsTest, AnIndexAddressInTheSearchIsOfferedAsAnIndex) {
  PackagesSettingsView view(model);
  view.show();
  struct Case {
    const char* search;
    bool address;
  };
  // Blanks around the address are ignored and case doesn't matter in the scheme or the ending. A
  // file address counts too. The text must end in .json, so .json5 fails, and a missing scheme or
  // ftp is taken as an ordinary search.
  for (const auto& [search, address] : {Case{" https://packs.test/a/index.json\t", true}, Case{"HTTPS://packs.test/I.JSON", true},
                                        Case{"file:///srv/index.json", true}, Case{"https://packs.test/index.json5", false},
                                        Case{"packs.test/index.json", false}, Case{"ftp://packs.test/index.json", false}}) {
    view.searchField()->setText(search);
    EXPECT_EQ(view.addAsIndexButton()->isVisibleTo(&view), address) << search;
    EXPECT_EQ(view.emptyDescription()->text() == "This is the address of an index, not a search.", address) << search;
  }
  view.searchField()->setText(" https://packs.test/a/index.json ");
  QTest::mouseClick(view.addAsIndexButton(), Qt::LeftButton);
  ASSERT_EQ(model.userSources->size(), 1u);
  // The address is stored without the blanks around it, and with no key, because the search field
  // has no place to give one.
  EXPECT_EQ(model.userSources->front(), (IndexSource{"https://packs.test/a/index.json", std::nullopt}));
  EXPECT_EQ(view.searchField()->text(), "");
  EXPECT_FALSE(view.sources()->addError()->isVisibleTo(&view));

  // The same address again is refused: the sentence shows twice and the
  // search stays for correcting.
  view.searchField()->setText("https://packs.test/a/index.json");
  QTest::mouseClick(view.addAsIndexButton(), Qt::LeftButton);
  EXPECT_EQ(view.searchField()->text(), "https://packs.test/a/index.json");
  EXPECT_EQ(view.emptyAddError()->text(), "This index is already in the list.");
  EXPECT_TRUE(view.emptyAddError()->isVisibleTo(&view));
  EXPECT_EQ(view.sources()->addError()->text(), "This index is already in the list.");
}

// Follows one pack through a cancelled question, a slow download, installation and removal, then a
// second pack through a failing download. The order matters, since the number of questions asked
// so far tells which press has been handled.
TEST_F(PackagesSettingsTest, AnUnverifiedInstallAsksAndTheRowFollowsTheInstall) {
  const auto archive = test::packArchive("acme", "1.0");
  {
    std::lock_guard lock(servedMutex);
    ServedReply slow{200, archive};
    // A quarter of the size plus one byte gives at most four pieces: 1000 bytes go out as 251,
    // 251, 251 and 247. With the pause this keeps the download going long enough to see the
    // progress bar and the Cancel button.
    slow.pieceSize = archive.size() / 4 + 1;
    slow.pause = 150ms;
    served["/acme.fpgapack"] = slow;
  }
  // Both packs name the same archive, but no reply is set for /gone.fpgapack, so its download
  // meets the 404. The final false gives an index whose rows carry the unverified mark, which is
  // what makes Install ask.
  setResults({sourcedIndex(url("/mine/index.json"), {test::boardPack("acme", "1.0", url("/acme.fpgapack"), archive),
                                                     test::boardPack("gone", "1.0", url("/gone.fpgapack"), archive)},
                           false)});
  PackagesSettingsView view(model);
  view.resize(680, 520);
  view.show();
  auto* acme = packRow(view, "acme");
  ASSERT_TRUE(acme);
  EXPECT_TRUE(acme->findChild<QLabel*>("unverified"));

  // Cancel: nothing is fetched and nothing waits.
  QTest::mouseClick(button(acme, "install"), Qt::LeftButton);
  // The question doesn't come within the click itself, so the test runs the event loop until it
  // has been recorded.
  ASSERT_TRUE(waitFor([&] { return !questions.empty(); }));
  EXPECT_EQ(questions.front(),
            "Install from an unverified index?|Nobody vouches for \u201cPack acme\u201d: its index has no key you trust, so "
            "the checksums prove nothing. Packs are data only and Quarnel checks them, but the boards may still be wrong.");
  EXPECT_EQ(model.pendingUnverified.get(), std::nullopt);
  EXPECT_EQ(model.pendingUnverifiedOrigin.get(), std::nullopt);
  // The question comes before any request: after a cancel the server has seen none at all.
  EXPECT_TRUE(server.received().empty());

  // Install Anyway: progress and Cancel while it downloads, then Remove.
  answer = true;
  QTest::mouseClick(button(acme, "install"), Qt::LeftButton);
  // Both conditions are needed. The second question shows that this press was handled, and
  // isInstalling shows that the answer started the download.
  ASSERT_TRUE(waitFor([&] { return questions.size() == 2 && model.isInstalling("acme"); }));
  ASSERT_TRUE(waitFor([&] { return button(acme, "cancel") != nullptr; }));
  EXPECT_TRUE(acme->findChild<QProgressBar*>("progress"));
  EXPECT_FALSE(button(acme, "install"));
  ASSERT_TRUE(waitFor([&] { return !model.isInstalling("acme"); }));
  // One install reloads the libraries once, however many pieces the download came in.
  EXPECT_EQ(reloads, 1);
  EXPECT_TRUE(fs::exists(temp.path() / "Packages/acme/1.0/pack.json"));
  acme = packRow(view, "acme");
  ASSERT_TRUE(acme);
  EXPECT_EQ(acme->findChild<QLabel*>("version")->text(), "1.0");
  ASSERT_TRUE(button(acme, "remove"));
  EXPECT_FALSE(button(acme, "install"));
  QTest::mouseClick(button(acme, "remove"), Qt::LeftButton);
  // Checked right after the click with no wait, so removal has to finish within it. The pack's
  // whole folder must go, not just the one for version 1.0.
  EXPECT_FALSE(fs::exists(temp.path() / "Packages/acme"));
  acme = packRow(view, "acme");
  ASSERT_TRUE(acme);
  // The index still offers the pack after its removal, so the row stays and goes back to Install.
  EXPECT_TRUE(button(acme, "install"));

  // A failed install shows its sentence until dismissed; Install stays.
  QTest::mouseClick(button(packRow(view, "gone"), "install"), Qt::LeftButton);
  // isInstalling is also false before the install begins, so the third question is waited for as
  // well. The failure label may come later still and gets its own wait below.
  ASSERT_TRUE(waitFor([&] { return !model.isInstalling("gone") && questions.size() == 3; }));
  // Looks the row up afresh on every call and skips labels that are hidden, because redrawn rows
  // can leave old ones behind. Null means no failure is showing.
  const auto failure = [&]() -> QLabel* {
    for (auto* label : packRow(view, "gone")->findChildren<QLabel*>("failure"))
      if (label->isVisibleTo(packRow(view, "gone"))) return label;
    return nullptr;
  };
  ASSERT_TRUE(waitFor([&] { return failure() != nullptr; }));
  EXPECT_TRUE(failure()->text().contains("The download failed")) << failure()->text().toStdString();
  EXPECT_TRUE(button(packRow(view, "gone"), "install"));
  QTest::mouseClick(button(packRow(view, "gone"), "dismiss"), Qt::LeftButton);
  EXPECT_TRUE(model.operations->empty());
  QTest::qWait(0);
  EXPECT_FALSE(failure());
}

TEST_F(PackagesSettingsTest, AQuestionFromTheConnectedBoardsPromptIsNotAskedHere) {
  PackagesSettingsView view(model);
  view.show();
  model.pendingUnverified.set(PacksRow{.id = "acme", .name = "Acme"});
  // The origin says which view has to ask. With connectedBoards the settings view must leave the
  // question pending and untouched for the prompt.
  model.pendingUnverifiedOrigin.set(PackagesModel::InstallOrigin::connectedBoards);
  // Nothing is expected to happen, so there is no condition to wait for; the short wait gives a
  // wrongly asked question time to appear.
  QTest::qWait(20);
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(model.pendingUnverified->value().id, "acme");
}

TEST_F(PackagesSettingsTest, TheIndexSourcesEditorAddsChecksAndRemovesSources) {
  PackagesSettingsView view(model);
  view.show();
  auto* sources = view.sources();
  // Source rows are found by their object name, "source:" followed by the address. mid(7) cuts off
  // those seven characters and leaves the address.
  const auto entries = [&] {
    QStringList names;
    for (auto* entry : sources->findChildren<QWidget*>())
      if (entry->objectName().startsWith("source:") && entry->isVisibleTo(sources)) names << entry->objectName().mid(7);
    return names;
  };
  // Finds the visible row for an address, or null. The cast gives both returns the same type,
  // which a lambda without a declared return type needs.
  const auto entry = [&](const std::string& address) {
    for (auto* found : sources->findChildren<QWidget*>("source:" + QString::fromStdString(address)))
      if (found->isVisibleTo(sources)) return found;
    return static_cast<QWidget*>(nullptr);
  };
  EXPECT_EQ(entries(), (QStringList{QString::fromStdString(url("/boards/index.json")),
                                    QString::fromStdString(url("/cores/index.json"))}));
  auto* official = entry(url("/boards/index.json"));
  EXPECT_TRUE(official->findChild<QLabel*>("verified"));
  // A built-in source can't be removed; the one added by the user further down has this button.
  EXPECT_FALSE(official->findChild<QAbstractButton*>("removeSource"));
  EXPECT_FALSE(sources->addButton()->isEnabled());
  sources->urlField()->setText("  ");
  EXPECT_FALSE(sources->addButton()->isEnabled());
  // Return reaches the editor without going through the disabled button, so blank addresses have
  // to be refused on this path too.
  QTest::keyClick(sources->urlField(), Qt::Key_Return);
  EXPECT_TRUE(model.userSources->empty());

  // A key that isn't one: refused, the fields stay.
  sources->urlField()->setText("https://mine.test/index.json");
  sources->keyField()->setText("bm90IGEga2V5");
  QTest::mouseClick(sources->addButton(), Qt::LeftButton);
  EXPECT_TRUE(model.userSources->empty());
  EXPECT_TRUE(sources->addError()->text().startsWith("The public key isn't valid."));
  EXPECT_EQ(sources->urlField()->text(), "https://mine.test/index.json");
  // A keyed one with a newline around its key, and an unkeyed one.
  sources->keyField()->setText(" " + QString::fromStdString(key.publicKeyText()) + "\n");
  QTest::keyClick(sources->keyField(), Qt::Key_Return);
  // Return in the key field adds the source just as the button does. Success empties both fields
  // and hides the earlier error, whereas a refusal keeps what was typed.
  EXPECT_EQ(model.userSources->size(), 1u);
  EXPECT_EQ(sources->urlField()->text(), "");
  EXPECT_EQ(sources->keyField()->text(), "");
  EXPECT_FALSE(sources->addError()->isVisibleTo(sources));
  sources->urlField()->setText(QString::fromStdString(url("/plain/index.json")));
  QTest::keyClick(sources->urlField(), Qt::Key_Return);
  ASSERT_EQ(model.userSources->size(), 2u);
  ASSERT_TRUE(entry("https://mine.test/index.json"));
  EXPECT_TRUE(entry("https://mine.test/index.json")->findChild<QLabel*>("verified"));
  auto* plain = entry(url("/plain/index.json"));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->findChild<QLabel*>("unverified")->toolTip(), "Unverified: no public key");
  // Its load fails (nothing is served): the sentence shows under it.
  ASSERT_TRUE(waitFor([&] {
    // Fetched again on each try, since the row may be redrawn when the load ends.
    auto* line = entry(url("/plain/index.json"));
    return line && line->findChild<QLabel*>("sourceFailure");
  }));
  // A failure stands in place of the seal, with since when the index is
  // as it was: never read, here.
  EXPECT_TRUE(entry(url("/plain/index.json"))->findChild<QLabel*>("failed"));
  EXPECT_FALSE(entry(url("/plain/index.json"))->findChild<QLabel*>("unverified")) << "no mark that reads as fine";
  EXPECT_EQ(entry(url("/plain/index.json"))->findChild<QLabel*>("sourceLastRead")->text(),
            "No copy of it has been read yet.");
  // With a copy from an earlier download, the copy's date.
  const Date read = dateFromReferenceSeconds(820000000);
  // The results are copied, changed and set back as a whole, so the view learns of the change
  // through the model. The error from the failed load stays in the result; error and index
  // together make the row say that it shows a copy.
  auto results = model.results.get();
  for (auto& result : results)
    if (result.source.url == url("/plain/index.json"))
      result.index = SourcedIndex{result.source, std::make_shared<const PackageIndex>(), {}, read};
  model.results.set(results);
  auto* withCopy = entry(url("/plain/index.json"));
  ASSERT_TRUE(withCopy);
  EXPECT_TRUE(withCopy->findChild<QLabel*>("failedShowingCopy"));
  EXPECT_TRUE(withCopy->findChild<QLabel*>("sourceFailure")->text().endsWith(" Showing the copy from the last download."));
  // The expected text is made with localDateTimeText too, so the check doesn't depend on the time
  // zone of the machine.
  EXPECT_EQ(withCopy->findChild<QLabel*>("sourceLastRead")->text().toStdString(),
            "Last read " + localDateTimeText(read) + ".");
  test::saveForReview(&view, "packages-failed-index");
  QTest::mouseClick(entry(url("/plain/index.json"))->findChild<QAbstractButton*>("removeSource"), Qt::LeftButton);
  EXPECT_EQ(model.userSources->size(), 1u);
  EXPECT_FALSE(entry(url("/plain/index.json")));
  // The removal also reaches the stored settings. The keyed source is the one left there; the two
  // built-in ones are not stored with the user's.
  EXPECT_EQ(settings.get<std::vector<IndexSource>>(PackagesModel::sourcesKey)->size(), 1u);
}

// A device no board fits gets the pack an index offers for it; once
// installed, the pack is no longer offered.
TEST_F(PackagesSettingsTest, TheConnectedBoardsPromptOffersThePackOfAnUnknownBoard) {
  USBDevice device;
  device.vendorID = 0x1d50;
  device.productID = 0x6130;
  device.product = "Acme Stick";
  device.locationID = 0x01300000;
  // The device list comes from the lambda, and the watch it is given is empty, so no plug event
  // arrives by itself and refresh() has to be called by hand.
  USBMonitor monitor(QtMainExecutor::shared(),
                     [&] { return std::expected<std::vector<USBDevice>, USBBus::Failure>(std::vector{device}); },
                     [](std::function<void()>) { return std::unique_ptr<USBMonitor::Watch>(); });
  monitor.refresh();
  // The executor is a shared object that the store must not delete, hence the deleter that does
  // nothing. The scan returns no boards, so no known board can fit the device.
  auto store = BoardStore::make(std::shared_ptr<Executor>(&QtMainExecutor::shared(), [](Executor*) {}),
                                std::make_shared<SerialQueue>("boards"), [] { return BoardScanner::Result{}; });
  store->reload();
  ConnectedBoardsIdentification identification(QtMainExecutor::shared(), nullptr, ChipIdentifier{},
                                               [] { return std::optional<fs::path>(); },
                                               [] { return std::optional<fs::path>(); });
  const auto archive = test::packArchive("acme", "1.0");
  {
    std::lock_guard lock(servedMutex);
    served["/acme.fpgapack"] = {200, archive};
  }
  auto offered = test::boardPack("acme", "1.0", url("/acme.fpgapack"), archive);
  offered.versions[0].usb = std::vector<USBMatch>{{"0x1d50", "0x6130", {}, {}}};
  auto other = test::boardPack("other", "1.0", url("/other.fpgapack"), archive);
  // Same vendor as the device but product 0x6131 instead of 0x6130. A match on the vendor alone
  // would wrongly suggest this pack as well.
  other.versions[0].usb = std::vector<USBMatch>{{"0x1d50", "0x6131", {}, {}}};
  setResults({sourcedIndex(url("/mine/index.json"), {offered, other}, false)});

  // In a column as the welcome view holds it, which gives its rebuilt rows
  // their height.
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* prompt = new ConnectedBoardsPromptView(monitor, *store, identification, &model, nullptr, {}, &window);
  column->addWidget(prompt, 0, Qt::AlignLeft);
  column->addStretch();
  window.show();
  ASSERT_EQ(prompt->shown().suggestions.size(), 1u);
  auto* row = prompt->findChild<QWidget*>("suggestion acme");
  ASSERT_TRUE(row);
  QStringList texts;
  for (auto* label : row->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains("Acme Stick connected")) << texts.join("|").toStdString();
  EXPECT_TRUE(texts.contains("The pack \u201cPack acme\u201d has boards for it: acme-board"));
  EXPECT_TRUE(row->findChild<QLabel*>("unverifiedIndex"));

  // The question is this prompt's, and the settings tab asks nothing. A
  // cancelled question is asked again at the next press.
  PackagesSettingsView tab(model);
  // The suggestion is looked up at each press, as it may have been rebuilt since the last one. A
  // failed ASSERT in here leaves just the lambda, not the test.
  const auto press = [&] {
    auto* shown = prompt->findChild<QWidget*>("suggestion acme");
    ASSERT_TRUE(shown);
    QTest::mouseClick(shown->findChild<QPushButton*>("installPack"), Qt::LeftButton);
  };
  answer = false;
  press();
  // Also waits until the pending question is cleared, so that the next press starts a new one
  // rather than meeting the old.
  ASSERT_TRUE(waitFor([&] { return questions.size() == 1 && !model.pendingUnverified.get(); }));
  EXPECT_FALSE(model.isInstalling("acme"));
  press();
  ASSERT_TRUE(waitFor([&] { return questions.size() == 2 && !model.pendingUnverified.get(); })) << questions.size();
  answer = true;
  press();
  ASSERT_TRUE(waitFor([&] { return fs::exists(temp.path() / "Packages/acme/1.0/pack.json") && !model.isInstalling("acme"); }))
      << questions.size();
  // The device is still connected and the scan still finds no boards, so the suggestion can't go
  // because a board now fits; it goes because the pack is installed.
  ASSERT_TRUE(waitFor([&] { return prompt->shown().suggestions.empty(); }));
  EXPECT_EQ(questions.size(), 3);
}

TEST(PackRowTexts, VersionTexts) {
  // Builds a release with little more than its version filled in, since the version is what these
  // cases vary.
  const auto release = [](std::string version) {
    PackageIndex::Version v;
    v.version = std::move(version);
    return PackageIndex::PackRelease{{"p", "boards", {}}, v, {}};
  };
  struct Case {
    std::optional<std::string> installed, builtIn, offered;
    const char* text;
  };
  // An arrow appears when the offer is newer than what is installed. Versions compare by number,
  // not as text: built-in 1.10 is newer than the offered 1.3 and the installed 1.2, so it stands
  // alone. With nothing installed, built in or offered, the text is empty.
  for (const auto& c : {Case{{}, {}, {}, ""}, Case{{}, {}, "1.3", "1.3"}, Case{"1.2", {}, "1.3", "1.2 \u2192 1.3"},
                        Case{"1.2", "1.10", "1.3", "1.10"}, Case{{}, "1.0", "1.0", "1.0"}, Case{"2.0", {}, {}, "2.0"}}) {
    PacksRow row{.id = "p"};
    row.installed = c.installed;
    row.builtIn = c.builtIn;
    if (c.offered) row.release = release(*c.offered);
    EXPECT_EQ(PackRow::versionText(row), c.text) << c.text;
  }
}

}  // namespace
}  // namespace quarnel
