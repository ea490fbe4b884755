// The library in the window: Project ▸ Add Core… searched, a core added
// with its dependency after the licence sheet and its instantiation
// copied; the picker's filter, marks and empty states; an agent's licence
// question over the window; the Libraries section's update with its diffs,
// removal with its confirmation, and the licence list.
#include "editor/CodeTextView.hpp"
#include "library/AddCoreSheet.hpp"
#include "library/CoreDetailsPane.hpp"
#include "library/CoreLicenceConfirmationView.hpp"
#include "library/CoreTexts.hpp"
#include "library/CoreUpdateSheet.hpp"
#include "library/LibrarySettingsSection.hpp"
#include "library/LibrarySheets.hpp"
#include "library/LibraryStore.hpp"
#include "library/LicenceBadge.hpp"

#include "agent/AgentDiffView.hpp"
#include "agenthost/AgentHost.hpp"
#include "app/LibraryPacks.hpp"
#include "app/ReviewImage.hpp"
#include "app/WaitFor.hpp"
#include "common/TestSupport.hpp"
#include "packs/BoardScanner.hpp"
#include "packs/BoardStore.hpp"
#include "project/ProjectSettingsSheet.hpp"
#include "shell/Application.hpp"
#include "support/Files.hpp"
#include "support/QtMainExecutor.hpp"
#include "support/SerialQueue.hpp"
#include "support/UserFolders.hpp"
#include "window/ProjectWindow.hpp"
#include "window/ProjectWindows.hpp"
#include "window/WorkspaceView.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/ProjectCoresModel.hpp"
#include "workspace/SimulationModel.hpp"
#include "workspace/WorkspaceRegistry.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cmath>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using test::TestCore;

// The tests below share this manifest: they write it to a temporary folder, open the folder as a
// workspace model or a whole window, and drive the sheets and settings section over it with real
// key and mouse events. The results come in through the main event loop, so each step waits with
// waitFor before it reads the model, the widgets or the files on disk. The target, iCE40 HX1K,
// decides which cores can be added, and the object ends in a plain closing brace because one test
// inserts a "cores" member just before the last character.
constexpr const char* lampProjectText =
    R"({"schema":1,"name":"Lamp","target":{"family":"ice40","device":"hx1k","package":"tq144"},"top":"lamp",)"
    R"("sources":["src/**/*.v"],"testbenches":["sim/**/*_tb.v"]})";

/// A GPL core of the test pack that needs the shipped uart_tx and is
/// measured on iCE40 without being tested there.
TestCore uartEcho() {
  // The extra members start with a comma because libraryPackFiles pastes them in before the
  // manifest's closing brace. The two families differ on purpose: iCE40 has measurements but isn't
  // tested, ECP5 is tested but has no measurements.
  return {.id = "uart_echo",
          .name = "UART echo",
          .licence = "GPL-3.0-or-later",
          .extra = R"(, "dependencies": ["uart_tx"], "keywords": ["serial"],
                     "families": {"ice40": {"tested": false, "resources": {"LUT4": 80, "DFF": 60}, "fmaxMHz": 142.5},
                                  "ecp5": {"tested": true}})",
          .body = "  assign out = in;\n"};
}

// The deleter does nothing: the executor is a shared object that the pointer doesn't own, and the
// default deleter would destroy it when the last copy goes.
std::shared_ptr<Executor> mainExecutor() {
  return std::shared_ptr<Executor>(&QtMainExecutor::shared(), [](Executor*) {});
}

// Temporary folder, opened models and replaced hooks for one test. The folder is declared before
// the models, so it is destroyed after them and outlives whatever they still hold. The two hooks
// are static and shared by the whole program, which is why their values are copied when the
// fixture is built.
struct LibraryViewsTest : testing::Test {
  test::TempFolder folder;
  std::vector<std::shared_ptr<WorkspaceModel>> models;
  int attention = 0;
  // The window's own hooks, put back for the tests after this one.
  const decltype(LibrarySheets::requestAttention) alerting = LibrarySheets::requestAttention;
  const decltype(LibrarySettingsSection::chooseLicenceFile) choosing = LibrarySettingsSection::chooseLicenceFile;

  // The counter lets a test tell an agent's question, which draws attention, from one the user
  // caused. The hook captures this fixture, so it must not stay in place after the test; TearDown
  // puts the saved one back.
  void SetUp() override {
    LibrarySheets::requestAttention = [this](QWidget*) { ++attention; };
  }
  // Runs after the test body, so windows and sheets that were its locals are already destroyed.
  // Windows still registered go before the models are closed, and the hooks are put back last.
  void TearDown() override {
    for (auto* window : ProjectWindows::shared().windows()) delete window;
    for (auto& model : models) model->close();
    LibrarySheets::requestAttention = alerting;
    LibrarySettingsSection::chooseLicenceFile = choosing;
  }
  // Returns the project's folder, not the manifest, since windows and models are opened by folder.
  // It writes the plain manifest, so a test that wants another one has to write it after this call
  // and before opening.
  fs::path project() {
    folder.write("lamp/lamp.quarnel", lampProjectText);
    folder.write("lamp/src/lamp.v", "module lamp(input clk, output led);\n  assign led = clk;\nendmodule\n");
    return folder.path() / "lamp";
  }
  // The library is passed as a function, so the model can ask again after a store reload and see
  // the new one. The tree is loaded on return, which lets callers read model->project straight
  // away.
  std::shared_ptr<WorkspaceModel> open(const fs::path& root, std::function<std::shared_ptr<const CoreLibrary>()> library) {
    WorkspaceModel::Services services;
    services.coreLibrary = std::move(library);
    auto model = WorkspaceModel::create(root, QtMainExecutor::shared(), services);
    bool loaded = false;
    model->reloadTree([&] { loaded = true; });
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
    // this function has to return the model.
    EXPECT_TRUE(waitFor([&] { return loaded; }));
    models.push_back(model);
    return model;
  }
  /// The test pack installed where the application's store reads packs,
  /// and the store reloaded.
  static void installTestPack() {
    const auto installed = *BoardScanner::forUser(UserFolders::fromEnvironment()).installedPacks;
    test::installLibraryPack(installed, "acme.serial", "1.0", {uartEcho()});
    auto& store = Application::libraryStore();
    // The application's store is shared by the tests of this process, so its revision may already
    // be above zero. The wait therefore compares with the value read just before the reload, not
    // with a fixed number.
    const auto before = store.revision();
    store.reload();
    // A failed ASSERT leaves only this helper, not the test that called it; the test runs on and
    // fails again where it looks for the core.
    ASSERT_TRUE(waitFor([&] { return store.revision() > before; }));
    ASSERT_TRUE(store.library()->core("uart_echo"));
  }
  // Searches submenus as well, since findChildren is recursive. The text has to match exactly,
  // with the single ellipsis character, and null means there is no such item.
  static QAction* menuItem(ProjectWindow& window, const QString& text) {
    for (auto* action : window.menuBar()->findChildren<QAction*>())
      if (action->text() == text) return action;
    return nullptr;
  }
  // Clicks the core's row as a user would. An id that isn't listed makes find return the end, so
  // row equals the size and the assertion stops before a bad index is used. The click goes to the
  // viewport because item views take their mouse events there and visualRect is in its
  // coordinates.
  static void clickRow(AddCoreSheet& sheet, const std::string& id) {
    const auto results = sheet.results();
    const auto row = int(std::ranges::find(results, id) - results.begin());
    ASSERT_LT(row, int(results.size())) << id;
    auto* list = sheet.list();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
  }
};

// Goes through the application's own store, which holds the shipped cores beside the installed
// test pack: uart_echo comes from acme.serial and its dependency uart_tx from the shipped pack.
TEST_F(LibraryViewsTest, AddCoreFromTheMenuAsksForTheLicenceAddsTheDependencyAndCopiesTheInstance) {
  installTestPack();
  ProjectWindow window(QString::fromStdString(project().string()), ProjectWindows::shared());
  window.show();
  auto& model = window.workspace()->model();
  ASSERT_TRUE(waitFor([&] { return model.project.get() && model.tree.get(); }));
  auto* item = menuItem(window, "Add Core\u2026");
  ASSERT_TRUE(item);
  // The Project menu follows the loaded project on the next turn.
  EXPECT_TRUE(waitFor([&] { return item->isEnabled(); }));
  EXPECT_EQ(item->toolTip(), "Add Core\u2026") << "no placeholder tooltip";
  ASSERT_TRUE(waitFor([&] { return model.selection.get().has_value(); }));
  // Remembered before the sheet opens, and the editor gets the focus, so that the end of the test
  // can check that both come back. The wait above matters: without a selection there would be
  // nothing to compare with.
  const auto shown = model.selection.get();
  window.workspace()->editor()->setFocus();
  item->trigger();
  auto* sheet = window.workspace()->librarySheets()->addCoreSheet();
  ASSERT_TRUE(sheet);
  EXPECT_TRUE(sheet->selection()) << "the first core is selected at once";

  QTest::keyClicks(sheet->searchField(), "uart");
  EXPECT_EQ(sheet->results(), (std::vector<std::string>{"uart_echo", "uart_rx", "uart_tx"}));
  EXPECT_EQ(sheet->selection(), "uart_echo") << "the selection follows the search";
  // The arrow is sent to the search field, not to the list, so the user can go on typing while
  // moving through the results: from row 0, uart_echo, to row 1, uart_rx.
  QTest::keyClick(sheet->searchField(), Qt::Key_Down);
  EXPECT_EQ(sheet->selection(), "uart_rx");
  clickRow(*sheet, "uart_echo");
  EXPECT_EQ(sheet->selection(), "uart_echo");
  auto* details = sheet->details();
  EXPECT_EQ(details->part("name")->text(), "UART echo");
  EXPECT_EQ(details->part("ids")->text(), "uart_echo 1.0 \u00B7 pack acme.serial 1.0");
  // The cells are family, tested or not, resources and frequency. ECP5 has no measurements, so its
  // last two are blank. The resources come out sorted by name, DFF before LUT4, though the
  // manifest lists LUT4 first, and 142.5 is rounded to 143.
  EXPECT_EQ(details->measuredRows(),
            (QStringList{"ECP5 | tested |  | ", "iCE40 | untested | 60 DFF, 80 LUT4 | 143 MHz"}));
  EXPECT_EQ(details->part("notTested")->text(), "Not tested on iCE40, this project's family.");
  // Being untested on the project's family is only a remark. The placement text is for cores that
  // require another family or device, and uart_echo requires none.
  EXPECT_FALSE(details->part("placement"));
  EXPECT_EQ(details->part("needs")->text(), "uart_tx");
  EXPECT_EQ(details->part("conditions")->text(), LicenceBadge::conditionsText(SPDXLicence::Kind::strongCopyleft));
  test::saveForReview(sheet, "add-core-sheet");

  // The licence sheet comes over the add-core sheet; the user asked, so
  // no attention is drawn.
  QTest::mouseClick(sheet->addButton(), Qt::LeftButton);
  // The question hangs off the librarySheets object and not off the add-core sheet's own state, so
  // the same accessor serves questions from the sheet here and from an agent further down.
  ASSERT_TRUE(waitFor([&] { return window.workspace()->librarySheets()->licenceQuestion() != nullptr; }));
  auto* question = window.workspace()->librarySheets()->licenceQuestion();
  EXPECT_EQ(question->parentWidget(), sheet);
  EXPECT_EQ(question->findChild<QLabel*>("headline")->text(), "\u201Cuart_echo\u201D has licence conditions");
  EXPECT_EQ(question->findChildren<QLabel*>("licenceName").size(), 1) << "uart_tx is MIT: no question for it";
  EXPECT_FALSE(sheet->addButton()->isEnabled()) << "while the add waits";
  EXPECT_EQ(attention, 0);
  test::saveForReview(question, "core-licence-sheet");
  QTest::mouseClick(question->acceptButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return sheet->added().has_value(); }));

  const auto& cores = *model.project->value().project.cores;
  // The dependency is recorded before the core that needs it: uart_tx first, then uart_echo,
  // though only uart_echo was chosen.
  ASSERT_EQ(cores.size(), 2u);
  EXPECT_EQ(cores[0].id, "uart_tx");
  EXPECT_EQ(cores[1].id, "uart_echo");
  // The count is taken from the outcome and not written out, because it includes the files of the
  // shipped uart_tx, which this test doesn't define.
  EXPECT_EQ(sheet->statusLabel()->text().toStdString(),
            "Added uart_echo with " + std::to_string(sheet->added()->files.size()) +
                " files to src/lib and sim/lib. Instantiate it in your design.");
  EXPECT_TRUE(fs::exists(folder.path() / "lamp/src/lib/uart_tx/uart_tx.v"));
  EXPECT_TRUE(fs::exists(folder.path() / "lamp/sim/lib/uart_echo/uart_echo_tb.v"));
  EXPECT_TRUE(sheet->doneButton()->isDefault());
  QTest::mouseClick(sheet->copyButton(), Qt::LeftButton);
  EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), sheet->added()->snippet);
  EXPECT_EQ(sheet->copyButton()->text(), "Copied");
  // Return reaches the Done button because it is the sheet's default by now, as checked above. The
  // sheet goes away on a later turn of the event loop, hence the wait.
  QTest::keyClick(sheet, Qt::Key_Return);
  ASSERT_TRUE(waitFor([&] { return !window.workspace()->librarySheets()->addCoreSheet(); }));
  EXPECT_FALSE(model.isAddCorePresented.get());
  // The core's file took the user's place in the editor, and keys went to the navigator.
  EXPECT_EQ(model.selection.get(), shown);
  EXPECT_EQ(window.focusWidget(), window.workspace()->editor());
}

// A pack install ends in the board store's reload (the packages model's
// reloadLibraries), and the library store reads the cores after it.
TEST_F(LibraryViewsTest, TheApplicationsLibraryFollowsTheBoardStore) {
  auto& store = Application::libraryStore();
  const auto before = store.revision();
  test::installLibraryPack(*BoardScanner::forUser(UserFolders::fromEnvironment()).installedPacks, "acme.serial", "1.0",
                           {uartEcho()});
  // Only the board store is reloaded here, never the library store itself, so the rise in revision
  // awaited next shows that the one follows the other.
  Application::boardStore().reload();
  ASSERT_TRUE(waitFor([&] { return store.revision() > before; }));
  EXPECT_TRUE(store.library()->core("uart_echo"));
}

TEST_F(LibraryViewsTest, ThePickerFiltersMarksAndFallsBackToItsEmptyTexts) {
  // One core for each case against an HX1K project: uart_echo is untested on the family,
  // spi_master tested, gowin_pll excludes the family, hx_only allows the family but not the
  // device, and uart_tx says nothing about families. uart_tx also satisfies uart_echo's dependency
  // within this one pack.
  std::vector<TestCore> cores{
      uartEcho(),
      {.id = "spi_master", .name = "SPI master", .extra = R"(, "families": {"ice40": {"tested": true}})"},
      {.id = "gowin_pll", .name = "Gowin PLL", .extra = R"(, "requiresFamilies": ["gowin", "ecp5"])"},
      {.id = "hx_only", .name = "HX only", .extra = R"(, "requiresFamilies": ["ice40"], "requiresDevices": ["hx8k"])"},
      {.id = "uart_tx", .name = "Shipped UART"}};
  // The store's loader captures this pointer by reference and copies what it points to at each
  // load. Pointing it at another library and then calling reload() is how the test changes what is
  // installed; the other order could load the old one again.
  auto current = std::make_shared<const CoreLibrary>(test::libraryOf("acme.mixed", cores));
  ASSERT_TRUE(current->problems.empty());
  auto store = LibraryStore::make(mainExecutor(), std::make_shared<SerialQueue>("library test"),
                                  [&](std::stop_token) { return std::optional(*current); });
  // This writes the plain manifest, and the next statement replaces it with a copy that has a
  // "cores" member inserted at size - 1, just before the closing brace. Both have to happen before
  // the model is opened, since it reads the file then.
  const auto root = project();
  // One core recorded already.
  folder.write("lamp/lamp.quarnel", std::string(lampProjectText).insert(std::string(lampProjectText).size() - 1,
                                                                    R"(,"cores":[{"id":"spi_master","pack":"acme.mixed","version":"1.0","licence":"MIT"}])"));
  auto model = open(root, [&] { return store->library(); });
  ASSERT_TRUE(model->project.get() && model->project->value().project.cores.has_value());

  QWidget window;
  AddCoreSheet sheet(model, model->projectCores(), *store, &window);
  EXPECT_EQ(sheet.onlyTestedBox()->text(), "Only tested on iCE40");
  // Cores that can't be added are listed too; the picker explains why in the details instead of
  // hiding them.
  EXPECT_EQ(sheet.results().size(), 5u);
  // Only tested on the family: tested ones and those that require it.
  sheet.onlyTestedBox()->setChecked(true);
  // hx_only passes because it requires iCE40, even though it needs an HX8K and the project has an
  // HX1K: the filter looks at the family, not the device. uart_echo drops out with tested false,
  // gowin_pll is for other families, and uart_tx names none.
  EXPECT_EQ(sheet.results(), (std::vector<std::string>{"hx_only", "spi_master"}));
  sheet.onlyTestedBox()->setChecked(false);

  // "GPL-3.0" is only the start of the licence GPL-3.0-or-later and "serial" is a keyword; neither
  // is in the core's id or name, so the search has to look in those fields as well.
  QTest::keyClicks(sheet.searchField(), "GPL-3.0 serial");
  EXPECT_EQ(sheet.results(), std::vector<std::string>{"uart_echo"}) << "licence and keyword words";
  sheet.searchField()->setText("nothing like it");
  EXPECT_TRUE(sheet.results().empty());
  EXPECT_EQ(sheet.emptyLabel()->text(), "No core matches.");
  // The sheet is never shown in this test, so isVisible() would be false whatever the label's
  // state. isVisibleTo asks whether the label would be visible if the sheet were.
  EXPECT_TRUE(sheet.emptyLabel()->isVisibleTo(&sheet));
  sheet.searchField()->clear();

  // The recorded core is marked and can't be added again.
  const auto rows = sheet.list()->model();
  const auto listed = sheet.results();
  const auto spi = int(std::ranges::find(listed, "spi_master") - listed.begin());
  EXPECT_EQ(rows->index(spi, 0).data(Qt::ToolTipRole).toString(), "In the project");
  sheet.select("spi_master");
  EXPECT_FALSE(sheet.addButton()->isEnabled());
  // A core for other families, or other devices, neither.
  sheet.select("gowin_pll");
  EXPECT_EQ(sheet.details()->part("placement")->text(), "Works only on Gowin or ECP5: it can't be added to this project.");
  EXPECT_FALSE(sheet.details()->part("notTested")) << "it excludes the family";
  EXPECT_FALSE(sheet.addButton()->isEnabled());
  sheet.select("hx_only");
  // The family matches here, so the text names the device instead: the core wants an HX8K and the
  // manifest says hx1k.
  EXPECT_EQ(sheet.details()->part("placement")->text(), "Works only on HX8K: it can't be added to this project.");
  EXPECT_EQ(sheet.details()->part("notMeasured")->text(), "Not measured yet.");
  EXPECT_FALSE(sheet.addButton()->isEnabled());
  sheet.select("uart_tx");
  // The counterpart to the refusals above: this core isn't recorded in the project and has no
  // requirements, so the button has to come back when the selection moves to it.
  EXPECT_TRUE(sheet.addButton()->isEnabled());
  EXPECT_FALSE(sheet.details()->part("needs"));
  EXPECT_EQ(sheet.details()->interfaceRows(), (QStringList{"in | in | ", "out | out | "}));

  // A reload that drops the selected core shows "Select a core."; an empty
  // library says that no packs are installed.
  current = std::make_shared<const CoreLibrary>();
  store->reload();
  // This store belongs to the test and has been reloaded once, so the exact revision is known,
  // unlike that of the application's store.
  ASSERT_TRUE(waitFor([&] { return store->revision() == 1; }));
  EXPECT_TRUE(sheet.details()->showsPlaceholder());
  EXPECT_EQ(sheet.emptyLabel()->text(), "No library packs are installed.");
  EXPECT_FALSE(sheet.addButton()->isEnabled());
  // The loader refers to this test's locals, so the store's work is brought to an end while they
  // still exist.
  EXPECT_TRUE(store->stopWork(std::chrono::seconds(5)));
}

// The shipped cores carry their iCE40 measurements: the filter lists every
// one that builds there, and a filter that empties the list leaves nothing
// to add, though the hidden core stays in the details.
TEST_F(LibraryViewsTest, OnlyTestedOnTheFamilyListsTheShippedCoresAndAnEmptyListAddsNothing) {
  // The shipped pack is loaded by itself and not through the application's store, where a test
  // pack installed by another test could add cores and upset the exact list below.
  auto pack = PackLoader::load(resourcesFolder() / "packs" / "quarnel.cores");
  ASSERT_TRUE(pack) << pack.error().message();
  const auto shipped = std::make_shared<const CoreLibrary>(CoreLibrary::build({*pack}));
  auto store = LibraryStore::make(mainExecutor(), std::make_shared<SerialQueue>("library test"),
                                  [&](std::stop_token) { return std::optional(*shipped); });
  auto model = open(project(), [&] { return store->library(); });
  QWidget window;
  AddCoreSheet sheet(model, model->projectCores(), *store, &window);
  sheet.onlyTestedBox()->setChecked(true);
  // Library order is by name; the 7474's preset and clear together don't build on iCE40.
  EXPECT_EQ(sheet.results(), (std::vector<std::string>{"ttl_7400", "ttl_7404", "ttl_74161", "ttl_744060", "debouncer",
                                                       "uart_rx", "uart_tx"}));
  EXPECT_EQ(sheet.details()->part("notMeasured"), nullptr);
  EXPECT_TRUE(sheet.addButton()->isEnabled());

  sheet.searchField()->setText("nothing like it");
  ASSERT_TRUE(sheet.results().empty());
  EXPECT_FALSE(sheet.addButton()->isEnabled());
  QTest::keyClick(sheet.searchField(), Qt::Key_Return);
  // The plain manifest has no "cores" member, and the first add would create one, so an absent
  // value means that nothing has been recorded.
  EXPECT_FALSE(model->project->value().project.cores.has_value()) << "Return adds nothing either";
  sheet.searchField()->setText("uart");
  EXPECT_TRUE(sheet.addButton()->isEnabled());
  EXPECT_TRUE(store->stopWork(std::chrono::seconds(5)));
}

// An agent's add of a copyleft core asks over the window, draws the
// user's eye, and a decline answers the agent and writes nothing; a
// window that closes while asked answers no.
TEST_F(LibraryViewsTest, AnAgentsCopyleftCoreAsksOverTheWindowAndADeclineWritesNothing) {
  installTestPack();
  ProjectWindow window(QString::fromStdString(project().string()), ProjectWindows::shared());
  window.show();
  auto& model = window.workspace()->model();
  ASSERT_TRUE(waitFor([&] { return model.project.get() && model.tree.get(); }));
  // The host isn't given the window. It gets the workspaces from the registry, and the request
  // names the project by its folder, so the question has to find its way to the window that has
  // this project open.
  auto host = AgentHost::create({.mainThread = mainExecutor(),
                                 .workspaces = [] { return WorkspaceRegistry::shared().all(); },
                                 .database = DeviceDatabase::shared() ? &*DeviceDatabase::shared() : nullptr});
  // The whole text is kept, so the comparison after the decline would also notice a manifest that
  // was merely rewritten in another format.
  const auto before = readFile(folder.path() / "lamp/lamp.quarnel");
  const auto ask = [&] {
    // Shared with the callback, because the answer comes only after the user has decided. The
    // outer optional is empty until then; the inner result is either a success or an error. Hence
    // **first below asks whether the finished call succeeded, and may be read only once
    // has_value() is true.
    auto result = std::make_shared<std::optional<MCPTool::Result>>();
    host->perform({.operation = AgentOperations::Operation::addCore,
                   .arguments = *JSONValue::parse(R"({"id":"uart_echo"})"),
                   .context = {folder.path() / "lamp"}},
                  [result](MCPTool::Result answer) { *result = std::move(answer); });
    return result;
  };
  // Both refusals, the Cancel button and the closed window, are held to this one text.
  const auto declined =
      "The user declined the licence of \u201Cuart_echo\u201D in Quarnel; nothing was added. Don't try again unless they ask.";

  const auto first = ask();
  ASSERT_TRUE(waitFor([&] { return window.workspace()->librarySheets()->licenceQuestion() != nullptr; }));
  auto* question = window.workspace()->librarySheets()->licenceQuestion();
  EXPECT_EQ(question->parentWidget(), window.workspace());
  EXPECT_EQ(question->findChild<QLabel*>("headline")->text(),
            "Claude wants to add \u201Cuart_echo\u201D, which has licence conditions");
  // Exactly one call for one question: the user didn't start this add and may be looking
  // elsewhere, unlike in the menu test, where the count stays at zero.
  EXPECT_EQ(attention, 1);
  test::saveForReview(question, "core-licence-agent");
  QTest::keyClick(question, Qt::Key_Return);
  EXPECT_FALSE(first->has_value()) << "Return answers nothing";
  QTest::mouseClick(question->cancelButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return first->has_value(); }));
  ASSERT_FALSE(**first);
  EXPECT_EQ((*first)->error().message(), declined);
  EXPECT_FALSE(fs::exists(folder.path() / "lamp/src/lib"));
  EXPECT_EQ(readFile(folder.path() / "lamp/lamp.quarnel"), before);

  // The same request again after a decline: the refusal isn't remembered, and the user is asked
  // anew.
  const auto second = ask();
  ASSERT_TRUE(waitFor([&] { return window.workspace()->librarySheets()->licenceQuestion() != nullptr; }));
  window.close();
  ASSERT_TRUE(waitFor([&] { return second->has_value(); }));
  ASSERT_FALSE(**second);
  EXPECT_EQ((*second)->error().message(), declined);
  EXPECT_FALSE(fs::exists(folder.path() / "lamp/src/lib"));
}

// Adds to the fixture a way to add cores without the picker, and the same core in two versions
// from two packs, for updates, removals and the licence list.
struct LibrarySectionTest : LibraryViewsTest {
  /// Adds the core, accepting its licence question as the user would.
  static void add(const std::shared_ptr<WorkspaceModel>& model, const std::string& id) {
    // The observer answers on the next turn of the event loop, not inside the notification that
    // announces the question. The timer holds the model weakly so that a late one can't keep it
    // alive. The subscription stays in scope until the outcome is in; a core that raises no
    // question never triggers it.
    const auto accepting = model->coreLicenceRequest.observe([&] {
      if (model->coreLicenceRequest.get())
        QTimer::singleShot(0, [weak = std::weak_ptr(model)] {
          if (const auto held = weak.lock()) held->answerCoreLicence(true);
        });
    });
    std::optional<CoreAddOutcome> outcome;
    model->projectCores().addCore(id, std::nullopt, std::nullopt, [&](CoreAddOutcome done) { outcome = done; });
    ASSERT_TRUE(waitFor([&] { return outcome.has_value(); }));
    ASSERT_TRUE(std::holds_alternative<AddedCore>(outcome->result)) << id;
  }
  /// blink at 1.9, then 1.10 beside it, and twin, which needs blink.
  static std::vector<TestCore> oldCores() {
    // 1.9 and 1.10 are chosen because text order would put 1.10 first, while as version numbers
    // 1.10 is the newer. The bar in the licence is there for the exported Markdown table, which
    // has to escape it.
    return {{.id = "blink", .version = "1.9", .name = "Blink", .licence = "MIT | BSD", .body = "  assign out = in;\n"}};
  }
  static std::vector<TestCore> newCores() {
    return {{.id = "blink", .version = "1.10", .name = "Blink", .licence = "MIT | BSD", .body = "  assign out = ~in;\n"},
            {.id = "twin", .name = "Twin", .extra = R"(, "dependencies": ["blink"])"}};
  }
  static CoreLibrary both() {
    // libraryOf makes a library of a single pack, so the two are put together by hand here.
    // pack.json is left out of the contents because its data is already in the manifests set
    // above. The older pack stays in, which leaves blink 1.9 available beside 1.10.
    Pack older, newer;
    older.manifest = {1, "acme.old", "Old", "1.9", PackType::library, {}, {}, {}};
    newer.manifest = {1, "acme.new", "New", "1.10", PackType::library, {}, {}, {}};
    for (auto& [path, text] : test::libraryPackFiles("acme.old", "1.9", oldCores()))
      if (path != "pack.json") older.contents[path] = text;
    for (auto& [path, text] : test::libraryPackFiles("acme.new", "1.10", newCores()))
      if (path != "pack.json") newer.contents[path] = text;
    return CoreLibrary::build({older, newer});
  }
};

TEST_F(LibrarySectionTest, AnUpdateShowsItsDiffsAndKeepsTheEditInTheTrashThenRemovalNamesWhoNeedsIt) {
  auto current = std::make_shared<const CoreLibrary>(test::libraryOf("acme.old", oldCores()));
  auto store = LibraryStore::make(mainExecutor(), std::make_shared<SerialQueue>("library test"),
                                  [&](std::stop_token) { return std::optional(*current); });
  const auto root = project();
  auto model = open(root, [&] { return store->library(); });
  // Only acme.old is in the library at this point, so the project records blink 1.9.
  add(model, "blink");

  QWidget window;
  window.resize(700, 600);
  LibrarySettingsSection section(model, model->projectCores(), store.get(), &window);
  EXPECT_EQ(section.listedCores(), std::vector<std::string>{"blink"});
  EXPECT_FALSE(section.updateButton("blink")) << "no newer version yet";
  EXPECT_TRUE(section.exportButton()->isEnabled());

  // The newer version is installed; the user changed the core's file.
  current = std::make_shared<const CoreLibrary>(both());
  store->reload();
  // Waits for the button and not for the store's revision, because the section has to rebuild its
  // rows after the library has changed.
  ASSERT_TRUE(waitFor([&] { return section.updateButton("blink") != nullptr; }));
  EXPECT_EQ(section.updateButton("blink")->text(), "Update to 1.10\u2026");
  const auto edited = root / "src/lib/blink/blink.v";
  // The line is appended after the add, so the file differs from what blink 1.9 wrote. That
  // version is still in the library and can be compared with, which is why the sheet can name the
  // changed file.
  const auto mine = *readFile(edited) + "// mine\n";
  ASSERT_TRUE(writeFileAtomically(edited, mine));
  QTest::mouseClick(section.updateButton("blink"), Qt::LeftButton);
  auto* sheet = section.updateSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->notes(), (QStringList{"Update \u201Cblink\u201D 1.9 \u2192 1.10",
                                         "You changed src/lib/blink/blink.v since adding the core. Updating replaces "
                                         "these changes.",
                                         "Before they are replaced or removed, src/lib/blink/blink.v go to the Trash."}));
  // The testbench changes too: its header names the version.
  EXPECT_EQ(sheet->fileRows(), (QStringList{"sim/lib/blink/blink_tb.v", "src/lib/blink/blink.v"}));
  // The view is found by its object name, "diff " and the path. The user's own line shows that the
  // old side is the file on disk and not the pack's copy of 1.9.
  const auto diff = sheet->findChild<AgentDiffView*>("diff src/lib/blink/blink.v")->toPlainText();
  EXPECT_TRUE(diff.contains("assign out = in;")) << diff.toStdString();
  EXPECT_TRUE(diff.contains("assign out = ~in;")) << diff.toStdString();
  EXPECT_TRUE(diff.contains("// mine")) << diff.toStdString();
  EXPECT_TRUE(sheet->updateButton()->isEnabled());
  test::saveForReview(sheet, "core-update-sheet");
  QTest::mouseClick(sheet->updateButton(), Qt::LeftButton);
  // front() is blink, the only core recorded so far. Its version is the sign that the update has
  // finished, so the file is read only after it.
  ASSERT_TRUE(waitFor([&] { return model->project->value().project.cores->front().version == "1.10"; }));
  EXPECT_NE(readFile(edited)->find("~in"), std::string::npos);
  EXPECT_FALSE(section.updateButton("blink"));
  EXPECT_FALSE(section.failureLabel()->isVisible());

  // twin needs blink: the removal says so, and deletes what adding wrote.
  add(model, "twin");
  ASSERT_TRUE(waitFor([&] { return section.listedCores().size() == 2; }));
  QTest::mouseClick(section.removeButton("blink"), Qt::LeftButton);
  auto* confirmation = section.removalConfirmation();
  ASSERT_TRUE(confirmation);
  EXPECT_EQ(confirmation->text(), "Remove \u201Cblink\u201D from the project?");
  // The two files are blink.v and blink_tb.v. Being needed by twin is a warning and not a bar: the
  // removal below goes ahead.
  EXPECT_EQ(confirmation->informativeText(),
            "Deletes 2 files in src/lib/blink and sim/lib/blink. Instances of the core in your design stay and won't "
            "build until removed.\n\nStill needed by: twin.");
  confirmation->findChild<QPushButton*>("remove")->click();
  ASSERT_TRUE(waitFor([&] { return section.listedCores() == std::vector<std::string>{"twin"}; }));
  EXPECT_FALSE(fs::exists(root / "src/lib/blink"));
  EXPECT_FALSE(fs::exists(root / "sim/lib/blink"));
}

TEST_F(LibrarySectionTest, TheLicenceListExportsWithEscapedCellsAndCancellingTheSheetsChangesNothing) {
  auto current = std::make_shared<const CoreLibrary>(both());
  auto store = LibraryStore::make(mainExecutor(), std::make_shared<SerialQueue>("library test"),
                                  [&](std::stop_token) { return std::optional(*current); });
  const auto root = project();
  auto model = open(root, [&] { return store->library(); });
  QWidget window;
  {
    // In a block of its own, so that this section is gone before a core is added and its checks
    // see a project without cores.
    LibrarySettingsSection empty(model, model->projectCores(), store.get(), &window);
    EXPECT_EQ(empty.emptyLabel()->text(), "No library cores yet. Add one with Project \u25B8 Add Core\u2026");
    EXPECT_FALSE(empty.exportButton()->isEnabled());
  }
  // Only twin is asked for; blink comes along as its dependency, and in the newer version, 1.10
  // from acme.new, as the exported row shows.
  add(model, "twin");
  LibrarySettingsSection section(model, model->projectCores(), store.get(), &window);
  EXPECT_EQ(section.listedCores(), (std::vector<std::string>{"blink", "twin"}));

  std::optional<fs::path> asked;
  // Takes the place of the question where to save: it notes the folder offered, which should be
  // the project's root, and answers with a fixed path. TearDown puts the real one back.
  LibrarySettingsSection::chooseLicenceFile = [&](QWidget*, const fs::path& folder) {
    asked = folder;
    return std::optional(root / "LICENCES.md");
  };
  QTest::mouseClick(section.exportButton(), Qt::LeftButton);
  EXPECT_EQ(asked, root);
  const auto list = readFile(root / "LICENCES.md");
  ASSERT_TRUE(list);
  // In the file the licence reads MIT \| BSD, with one backslash. Without it the bar would end the
  // cell and push the rest of the row one column along.
  EXPECT_NE(list->find("| Blink (`blink`) | 1.10 | acme.new | MIT \\| BSD | \u2014 |"), std::string::npos) << *list;

  // A confirmation cancelled leaves everything.
  QTest::mouseClick(section.removeButton("twin"), Qt::LeftButton);
  ASSERT_TRUE(section.removalConfirmation());
  section.removalConfirmation()->reject();
  ASSERT_TRUE(waitFor([&] { return !section.removalConfirmation(); }));
  EXPECT_EQ(section.listedCores().size(), 2u);
  EXPECT_TRUE(fs::exists(root / "src/lib/twin/twin.v"));
}

// The Project Settings sheet's Libraries tab is the section.
TEST_F(LibrarySectionTest, TheSettingsSheetShowsTheSectionInItsLibrariesTab) {
  // Has to hold before the sheet is built, because the database is dereferenced there.
  ASSERT_TRUE(DeviceDatabase::shared());
  auto model = open(project(), [] { return std::make_shared<const CoreLibrary>(both()); });
  ProjectSettingsSheet sheet(model, *DeviceDatabase::shared(), ProjectSettingsTab::libraries, nullptr);
  ASSERT_TRUE(sheet.librarySection());
  EXPECT_EQ(sheet.shownTab(), ProjectSettingsTab::libraries);
  EXPECT_TRUE(sheet.librarySection()->isVisibleTo(&sheet));
}

// Adds nothing to the fixture, but gives the tests that run installed tools a suite name of their
// own, so that they can be picked or left out with --gtest_filter.
struct LibraryViewsRealTools : LibraryViewsTest {};

// The shipped uart_tx added through the sheet to the example: it builds
// with yosys, nextpnr-ice40 and icepack, and its testbench passes.
TEST_F(LibraryViewsRealTools, UartTxAddedThroughTheSheetBuildsAndItsTestbenchPasses) {
  QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack", "iverilog", "vvp");
  const auto root = folder.path() / "blinky";
  // A copy, because the add and the build write into the project and the example itself must stay
  // as it is.
  fs::copy(fs::path(QUARNEL_EXAMPLES) / "ice40-blinky", root, fs::copy_options::recursive);
  WorkspaceModel::Services services;
  services.coreLibrary = [] { return Application::libraryStore().library(); };
  services.makeResolver = [] {
    ToolResolver resolver;
    // Tools are looked for in /usr/bin alone and the PATH is ignored, so a differing toolchain
    // elsewhere on the machine doesn't change the result.
    resolver.wellKnownFolders = {"/usr/bin"};
    resolver.pathFolders = {};
    return resolver;
  };
  // open() sets only the library service, and this model needs the resolver too, so it is created
  // here and put on the list by hand for TearDown to close.
  auto model = WorkspaceModel::create(root, QtMainExecutor::shared(), services);
  models.push_back(model);
  bool loaded = false;
  model->reloadTree([&] { loaded = true; });
  ASSERT_TRUE(waitFor([&] { return loaded && model->project.get(); }));

  QWidget window;
  window.resize(900, 700);
  // The sheet gets the same store that the model's coreLibrary service reads, so the core picked
  // in the one is found by the other.
  AddCoreSheet sheet(model, model->projectCores(), Application::libraryStore(), &window);
  sheet.show();
  QTest::keyClicks(sheet.searchField(), "uart");
  clickRow(sheet, "uart_tx");
  QTest::mouseClick(sheet.addButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return sheet.added().has_value(); })) << sheet.statusLabel()->text().toStdString();
  EXPECT_FALSE(model->coreLicenceRequest.get()) << "MIT asks nothing";
  QTest::mouseClick(sheet.copyButton(), Qt::LeftButton);
  const auto copied = QGuiApplication::clipboard()->text();
  // The snippet declares the wires first, then after a blank line the instance with its
  // parameters, so it can be pasted into a module body as it is.
  EXPECT_TRUE(copied.startsWith("wire ") && copied.contains("\n\nuart_tx #(")) << copied.toStdString();

  // Idle is also true before anything has started, so it says something only after build() or
  // simulate() has returned true and with that reported a start.
  const auto idle = [&] { return !model->isBuilding.get() && !model->isSimulating.get(); };
  ASSERT_TRUE(model->builds().build());
  ASSERT_TRUE(waitFor(idle, std::chrono::seconds(180)));
  ASSERT_TRUE(model->lastRun.get()) << model->console.buffer().plainText();
  // The console text goes with the failure because it holds what the tools printed, which the
  // status alone doesn't tell.
  ASSERT_EQ(model->lastRun->value().status(), BuildReport::Status::succeeded) << model->console.buffer().plainText();
  ASSERT_TRUE(model->simulation().simulate("sim/lib/uart_tx/uart_tx_tb.v"));
  ASSERT_TRUE(waitFor(idle, std::chrono::seconds(120)));
  ASSERT_TRUE(model->lastSimulation.get());
  EXPECT_EQ(model->lastSimulation->value().status, SimulationRun::Status::passed) << model->console.buffer().plainText();
  EXPECT_NE(model->console.buffer().plainText().find("PASS"), std::string::npos);
}

TEST(CoreUpdateSheetTexts, NotesTagsAndTheMissingDependency) {
  // The plan is filled in by hand, without a store or files. localEdits is left unset, which
  // stands for "can't tell" and gives the note about the version no longer installed; an empty
  // list, as in the second plan below, means no edits.
  CoreAdding::UpdatePlan plan;
  plan.core.manifest.id = "blink";
  plan.core.manifest.version = "2.0";
  plan.from.version = "1.0";
  plan.missingDependencies = {"helper"};
  // Each change is a path, the old text and the new text. No new text means the file is removed,
  // no old text that it is new. The Trash note names only old_tb.v, since there is nothing to keep
  // of a new file.
  plan.changes = {{"sim/lib/blink/old_tb.v", "module old_tb;\nendmodule\n", std::nullopt},
                  {"src/lib/blink/extra.v", std::nullopt, "module extra;\nendmodule\n"}};
  // answer starts as true so that the false checked after Escape can only have come from the
  // callback, and answered shows that it ran at all.
  bool answered = false, answer = true;
  CoreUpdateSheet sheet(plan, [&](bool update) { answered = true, answer = update; }, nullptr);
  EXPECT_EQ(sheet.notes(),
            (QStringList{"Update \u201Cblink\u201D 1.0 \u2192 2.0",
                         "The version you added is no longer installed, so Quarnel can't tell whether you changed the "
                         "files. Check the diff.",
                         "Before they are replaced or removed, sim/lib/blink/old_tb.v go to the Trash.",
                         "The new version needs helper. Add it with Project \u25B8 Add Core\u2026 first."}));
  EXPECT_EQ(sheet.fileRows(), (QStringList{"sim/lib/blink/old_tb.v removed", "src/lib/blink/extra.v new"}));
  EXPECT_FALSE(sheet.updateButton()->isEnabled());
  const auto added = sheet.findChild<AgentDiffView*>("diff src/lib/blink/extra.v")->toPlainText();
  EXPECT_TRUE(added.contains("module extra;"));
  QTest::keyClick(&sheet, Qt::Key_Escape);
  EXPECT_TRUE(answered);
  EXPECT_FALSE(answer);

  // A plan without changes: one note is left, a label takes the place of the diffs, and the update
  // can still be accepted.
  CoreAdding::UpdatePlan same;
  same.localEdits = std::vector<std::string>{};
  CoreUpdateSheet quiet(same, [](bool) {}, nullptr);
  EXPECT_EQ(quiet.notes().size(), 1);
  EXPECT_TRUE(quiet.findChild<QLabel*>("sameFiles"));
  EXPECT_TRUE(quiet.updateButton()->isEnabled());
}

TEST(CoreTextsWords, TranslatedNamesFrequenciesAndDirections) {
  CoreManifest manifest;
  manifest.name = "Debouncer";
  manifest.description = "Steadies a bouncing input.";
  manifest.localized = std::map<std::string, CoreManifest::LocalizedText>{{"de", {"Entpreller", "Beruhigt einen Eingang."}}};
  EXPECT_EQ(CoreTexts::displayName(manifest, "de"), "Entpreller");
  EXPECT_EQ(CoreTexts::displayDescription(manifest, "de"), "Beruhigt einen Eingang.");
  // A language without an entry and no language at all both fall back to the manifest's own name.
  EXPECT_EQ(CoreTexts::displayName(manifest, "fr"), "Debouncer");
  EXPECT_EQ(CoreTexts::displayName(manifest, std::nullopt), "Debouncer");
  // Halves go away from zero: 142.5 gives 143 and -0.5 gives -1, where rounding to even would give
  // 142 and 0. A value that is no number, or too large to show as a whole one, gives an empty text
  // and not a nonsensical figure.
  for (const auto& [mhz, text] : std::vector<std::pair<double, QString>>{
           {142.5, "143 MHz"}, {142.49, "142 MHz"}, {-0.5, "-1 MHz"}, {std::nan(""), ""}, {1e300, ""}})
    EXPECT_EQ(CoreTexts::frequencyText(mhz), text) << mhz;
  using Port = CoreManifest::Port;
  EXPECT_EQ(CoreTexts::directionText({"a", Port::Direction::in, std::nullopt, std::nullopt}), "in");
  EXPECT_EQ(CoreTexts::directionText({"a", Port::Direction::out, 1, std::nullopt}), "out");
  // A width of 16 becomes the range [15:0]. A width of 1, like no width at all, is a single wire
  // and gets no range.
  EXPECT_EQ(CoreTexts::directionText({"a", Port::Direction::inout, 16, std::nullopt}), "inout [15:0]");
  EXPECT_EQ(CoreTexts::resourcesText({{"LUT4", 412}, {"DFF", 230}}), "230 DFF, 412 LUT4");
}

TEST(LicenceBadgeLook, KindsColoursAndTrimmedIdentifiers) {
  QWidget window;
  // The window is the parent of each badge and deletes it, so the plain new needs no counterpart.
  const auto badge = [&](const char* licence) { return new LicenceBadge(SPDXLicence::kindOf(licence), &window); };
  // The identifier is trimmed but keeps its spelling, while its kind is found without regard to
  // case: "mit" counts as permissive.
  EXPECT_EQ(badge(" mit ")->text(), "mit");
  EXPECT_EQ(badge(" mit ")->toolTip(), LicenceBadge::conditionsText(SPDXLicence::Kind::permissive));
  // A combined expression isn't taken apart, even where it offers MIT as a choice; it counts as
  // unknown, and the user is told to read it.
  EXPECT_EQ(badge("MIT OR Apache-2.0")->toolTip(),
            "Quarnel doesn't know this licence. Read it before you use the core.");
  const auto& palette = window.palette();
  EXPECT_EQ(LicenceBadge::colour(SPDXLicence::Kind::publicDomain, palette),
            LicenceBadge::colour(SPDXLicence::Kind::permissive, palette));
  EXPECT_NE(LicenceBadge::colour(SPDXLicence::Kind::weakCopyleft, palette),
            LicenceBadge::colour(SPDXLicence::Kind::strongCopyleft, palette));
  // An unknown licence gets the colour of the strictest kind, so it doesn't look harmless.
  EXPECT_EQ(LicenceBadge::colour(SPDXLicence::Kind::unknown, palette),
            LicenceBadge::colour(SPDXLicence::Kind::strongCopyleft, palette));
}

}  // namespace
}  // namespace quarnel
