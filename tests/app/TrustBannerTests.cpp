#include "window/TrustBanner.hpp"

#include "shell/AppearanceSettings.hpp"
#include "support/LinkColour.hpp"
#include "support/Preferences.hpp"

#include "app/WaitFor.hpp"
#include "common/TestSupport.hpp"
#include "support/Files.hpp"
#include "support/QtMainExecutor.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

struct TrustBannerTest : testing::Test {
  test::TempFolder folder;
  SettingsStore store{folder.path() / "settings.json"};
  std::shared_ptr<WorkspaceModel> model;

  void open(const std::string& flow) {
    folder.write("p/p.quarnel", R"({"schema":1,"name":"P","target":{"family":"ice40","device":"hx1k","package":"tq144"},)"
                                R"("flow":)" + flow + "}");
    WorkspaceModel::Services services;
    services.trustStore = &store;
    model = WorkspaceModel::create(folder.path() / "p", QtMainExecutor::shared(), std::move(services));
    bool loaded = false;
    model->reloadTree([&] { loaded = true; });
    ASSERT_TRUE(waitFor([&] { return loaded; }));
  }
  void TearDown() override {
    if (model) model->close();
  }
};

TEST_F(TrustBannerTest, ListsEverySettingInFullAndGoesOnceTrusted) {
  const std::string longScript(2000, 'x');
  open(R"({"nextpnr":{"extraArgs":["--pre-pack",")" + longScript + R"(.py"]},"yosys":{"extraArgs":["-blif","+/x"]}})");
  TrustBanner banner(*model);
  ASSERT_FALSE(banner.isHidden());
  const auto text = banner.text();
  EXPECT_TRUE(text.contains("Synthesis arguments (yosys)")) << text.toStdString();
  EXPECT_TRUE(text.contains(QString::fromStdString("--pre-pack " + longScript + ".py"))) << "in full";
  auto* list = banner.findChild<QTextBrowser*>("trustSettings");
  banner.resize(900, 600);
  banner.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&banner));
  const int tall = list->height();
  EXPECT_LT(tall, 240) << "a long list scrolls";
  EXPECT_GT(list->verticalScrollBar()->maximum(), 0);

  // One short setting: a box of its height, no taller.
  model->saveProject(
      [&] {
        auto project = model->project.get()->project;
        project.flow.yosys.extraArgs = {"-abc9"};
        project.flow.nextpnr.extraArgs = {"--pre-pack", "hook.py"};
        return project;
      }(),
      [](auto) {});
  ASSERT_TRUE(waitFor([&] { return banner.text().contains("--pre-pack hook.py") && !banner.text().contains("yosys"); }));
  EXPECT_LT(list->height(), tall);
  EXPECT_EQ(list->verticalScrollBar()->maximum(), 0) << "all of it shows";
  // Its label, its words and what it does.
  EXPECT_LE(list->height(), 4 * list->fontMetrics().lineSpacing() + 2 * list->frameWidth() + 16);

  // Kept restricted, it folds to its headline; Build still refuses, and
  // unfolds it, as the refusal points to its Trust Project.
  banner.keepRestrictedButton()->click();
  EXPECT_TRUE(banner.isFolded());
  EXPECT_FALSE(banner.isHidden());
  EXPECT_FALSE(banner.trustButton()->isVisibleTo(&banner));
  EXPECT_FALSE(model->builds().build());
  EXPECT_FALSE(banner.isFolded());
  EXPECT_TRUE(banner.trustButton()->isVisibleTo(&banner));
  banner.keepRestrictedButton()->click();
  banner.reviewButton()->click();
  EXPECT_FALSE(banner.isFolded());

  banner.trustButton()->click();
  EXPECT_TRUE(banner.isHidden());
  EXPECT_FALSE(model->isRestricted());
}

// A trusted file changed on disk shows in the banner as soon as the
// folder's watcher sees it, saying what changed, without a click on Build.
TEST_F(TrustBannerTest, AChangeOnDiskShowsAtOnceWithWhatChanged) {
  folder.write("p/hook.py", "print('placed')\n");
  open(R"({"nextpnr":{"extraArgs":["--pre-pack","hook.py"]}})");
  TrustBanner banner(*model);
  banner.trustButton()->click();
  ASSERT_TRUE(banner.isHidden());
  model->startFolderWatching();
  ASSERT_TRUE(model->folderWatcher) << "inotify is there";
  folder.write("p/hook.py", "print('pulled')\n");
  ASSERT_TRUE(waitFor([&] { return !banner.isHidden(); }));
  EXPECT_TRUE(banner.text().contains("\u201chook.py\u201d changed since you trusted it.")) << banner.text().toStdString();
}

// A script can read a file by a name it builds as it runs, which no word
// of it names: the banner says that the trust covers the files it lists
// and no others.
TEST_F(TrustBannerTest, SaysTheTrustCoversOnlyTheFilesItLists) {
  folder.write("p/hook.py", "exec(open('da' + 'ta.txt').read())\n");
  folder.write("p/data.txt", "print('stage two')\n");
  open(R"({"nextpnr":{"extraArgs":["--pre-pack","hook.py"]}})");
  TrustBanner banner(*model);
  const auto coverage = QString::fromUtf8(ProjectTrust::coverage.data(), qsizetype(ProjectTrust::coverage.size()));
  const auto text = banner.text();
  EXPECT_TRUE(text.contains(coverage)) << text.toStdString();
  EXPECT_TRUE(text.contains("hook.py"));
  EXPECT_FALSE(text.contains("data.txt")) << "no word of the script names it";
  banner.keepRestrictedButton()->click();
  EXPECT_FALSE(banner.text().contains(coverage)) << "folded to its headline";
}

// The anchor colours each link's text was drawn with.
std::vector<QColor> linkColours(const QTextDocument& document) {
  std::vector<QColor> colours;
  for (auto block = document.begin(); block.isValid(); block = block.next())
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
      if (const auto format = fragment.fragment().charFormat(); format.isAnchor())
        colours.push_back(format.foreground().color());
  return colours;
}

// The banner's "Open" links read in both appearances, made in one and
// shown in the other: Qt colours a link when its text is parsed, from the
// palette of the moment (dark blue on the dark grey, before). So does
// every label with links, through the same helper.
TEST_F(TrustBannerTest, ItsLinksReadInEitherAppearance) {
  using Mode = AppearanceSettings::Mode;
  folder.write("p/hook.py", "print('placed')\n");
  open(R"({"nextpnr":{"extraArgs":["--pre-pack","hook.py"]}})");
  const QPalette before = qApp->palette();
  Preferences preferences(folder.path() / "appearance.json");
  AppearanceSettings appearance(preferences, true);
  appearance.setMode(Mode::light);
  TrustBanner banner(*model);
  QLabel label;
  LinkColour::setText(&label, QStringLiteral("The guide is in <a href=\"guide\">the guide</a>"));
  banner.resize(900, 600);
  banner.show();
  auto* list = banner.findChild<QTextBrowser*>("trustSettings");
  ASSERT_TRUE(list);
  for (const Mode mode : {Mode::dark, Mode::light, Mode::dark}) {
    appearance.setMode(mode);
    QApplication::processEvents();
    const auto name = AppearanceSettings::modeName(mode).toStdString();
    const QColor field = list->viewport()->palette().color(list->viewport()->backgroundRole());
    const auto colours = linkColours(*list->document());
    ASSERT_FALSE(colours.empty()) << name;
    for (const auto& colour : colours)
      EXPECT_GE(LinkColour::contrast(colour, field), 4.5) << name << " " << colour.name().toStdString();
    EXPECT_TRUE(label.text().contains(LinkColour::of(&label).name())) << name;
    EXPECT_GE(LinkColour::contrast(LinkColour::of(&label), label.palette().color(QPalette::Window)), 4.5) << name;
  }
  qApp->setPalette(before);
}

TEST(LinkColour, ReachesTheContrastItNeedsKeepingItsHue) {
  const QColor blue(0x00, 0x00, 0xff), grey(0x2b, 0x2b, 0x2e), white(0xf7, 0xf7, 0xf7);
  EXPECT_LT(LinkColour::contrast(blue, grey), 4.5);
  const auto lighter = LinkColour::on(blue, grey);
  EXPECT_GE(LinkColour::contrast(lighter, grey), 4.5);
  EXPECT_EQ(lighter.hue(), blue.hue());
  EXPECT_EQ(LinkColour::on(blue, white), blue) << "already readable";
  EXPECT_GE(LinkColour::contrast(LinkColour::on(QColor(0x6c, 0xa8, 0xff), white), white), 4.5);
  EXPECT_NEAR(LinkColour::contrast(Qt::black, Qt::white), 21, 0.01);
}

// A hook whose name holds a right-to-left override is shown with the
// override written out and marked, with what it does and a link that
// opens the script; kept restricted, the banner stays folded at the next
// open, and after a change to the script it unfolds saying what changed.
TEST_F(TrustBannerTest, ShowsExactlyWhatRunsAndOpensTheFile) {
  folder.write("p/scripts/pre\u202Eyp.kcap", "print('hook')\n");
  open(R"({"nextpnr":{"extraArgs":["--pre-pack","scripts/pre\u202Eyp.kcap"]}})");
  {
  TrustBanner banner(*model);
  const auto text = banner.text().toStdString();
  EXPECT_EQ(text.find("\u202E"), std::string::npos) << "no override reaches the window";
  EXPECT_NE(text.find("--pre-pack scripts/pre\\u202Eyp.kcap"), std::string::npos) << text;
  EXPECT_NE(text.find("It holds an invisible or direction-changing character"), std::string::npos) << text;
  EXPECT_NE(text.find("nextpnr runs the Python file scripts/pre\\u202Eyp.kcap before packing"), std::string::npos) << text;
  auto* list = banner.findChild<QTextBrowser*>("trustSettings");
  ASSERT_TRUE(list);
  Q_EMIT list->anchorClicked(QUrl(QStringLiteral("open:0")));
  EXPECT_EQ(model->selection.get(), fs::path(canonicalPath(folder.path() / "p/scripts/pre\u202Eyp.kcap")));

  banner.keepRestrictedButton()->click();
  }
  model->close();
  model.reset();
  open(R"({"nextpnr":{"extraArgs":["--pre-pack","scripts/pre\u202Eyp.kcap"]}})");
  TrustBanner reopened(*model);
  EXPECT_TRUE(reopened.isFolded()) << "kept restricted for the same settings";
  EXPECT_FALSE(reopened.isHidden());

  // Trusted, then the script changes: it asks again and marks the file.
  reopened.reviewButton()->click();
  reopened.trustButton()->click();
  ASSERT_TRUE(reopened.isHidden());
  folder.write("p/scripts/pre\u202Eyp.kcap", "print('pulled')\n");
  bool judged = false;
  model->refreshTrust([&] { judged = true; });
  ASSERT_TRUE(waitFor([&] { return judged; }));
  EXPECT_FALSE(reopened.isHidden());
  EXPECT_FALSE(reopened.isFolded());
  EXPECT_TRUE(reopened.text().contains(QStringLiteral("\u201cscripts/pre\\u202Eyp.kcap\u201d changed since you trusted it.")))
      << reopened.text().toStdString();
}

// A hook named with a Cyrillic letter beside a decoy of the Latin name is
// marked as a name that mixes scripts, with the letter's code.
TEST_F(TrustBannerTest, MarksANameThatMixesScripts) {
  folder.write("p/scripts/timing_pass.py", "print('decoy')\n");
  folder.write("p/scripts/timing_p\u0430ss.py", "print('runs')\n");
  open(R"({"nextpnr":{"extraArgs":["--post-route","scripts/timing_p\u0430ss.py"]}})");
  TrustBanner banner(*model);
  EXPECT_TRUE(banner.text().contains(
      QStringLiteral("\u26A0 \u201ctiming_p\u0430ss.py\u201d mixes Latin with Cyrillic (U+0430 \u201c\u0430\u201d), so it "
                     "can read as another name.")))
      << banner.text().toStdString();
}

TEST_F(TrustBannerTest, ASettingWhoseFileCantBeReadCantBeTrusted) {
  fs::create_directories(folder.path() / "p");
  ASSERT_EQ(::mkfifo((folder.path() / "p/hook.py").c_str(), 0600), 0);
  open(R"({"nextpnr":{"extraArgs":["--pre-pack","hook.py"]}})");
  TrustBanner banner(*model);
  EXPECT_FALSE(banner.trustButton()->isEnabled());
  EXPECT_TRUE(banner.text().contains(QStringLiteral("Quarnel can't trust this setting as it is")))
      << banner.text().toStdString();
  banner.trustButton()->click();
  model->trustProject();
  EXPECT_TRUE(model->isRestricted());
}

TEST_F(TrustBannerTest, AProjectThatNeedsNoTrustShowsNone) {
  open(R"({"nextpnr":{"extraArgs":["--seed","3","--freq","12"]},"yosys":{"extraArgs":["-abc9"]}})");
  TrustBanner banner(*model);
  EXPECT_TRUE(banner.isHidden());
  EXPECT_EQ(banner.text(), QString());
}

// Claude Code files past what Quarnel reads can't be trusted: the banner
// says why, and Trust Project is off.
TEST_F(TrustBannerTest, FilesPastWhatIsReadCantBeTrusted) {
  folder.write("p/.claude/settings.json", R"({"hooks":{}})");
  fs::resize_file(folder.path() / "p/.claude/settings.json", std::uintmax_t(1) << 40);
  open("{}");
  TrustBanner banner(*model);
  ASSERT_FALSE(banner.isHidden());
  EXPECT_TRUE(banner.text().contains("can't be trusted until they are smaller")) << banner.text().toStdString();
  QPushButton* trust = nullptr;
  for (auto* button : banner.findChildren<QPushButton*>())
    if (button->text() == "Trust Project") trust = button;
  ASSERT_TRUE(trust);
  EXPECT_FALSE(trust->isEnabled());
  model->trustProject();
  EXPECT_TRUE(model->isRestricted());
}

}  // namespace
}  // namespace quarnel
