// The guide window at its own size: a link to a section shows the
// section, and a page's picture fits the window's width above its first
// words. Offscreen.
#include "shell/GuideWindow.hpp"

#include "common/TestSupport.hpp"
#include "support/Files.hpp"
#include "support/Preferences.hpp"
#include "support/UserFolders.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>

#include <regex>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

TEST(GuideWindowAnchors, HeadingsAreNamedAsGitHubNamesThem) {
  for (const auto& [heading, anchor] : std::initializer_list<std::pair<const char*, const char*>>{
           {"Trusting a project", "trusting-a-project"},
           {"Where the tools write", "where-the-tools-write"},
           {"C++ & Verilog: 2 ways", "c--verilog-2-ways"},
           {"Pins_and boards (iCE40)", "pins_and-boards-ice40"},
           {"Überblick", "überblick"}})
    EXPECT_EQ(GuideWindow::headingAnchor(QString::fromUtf8(heading)).toStdString(), anchor) << heading;
}

/// The guide window shown at its own size.
struct ShownGuide {
  fs::path folder = guideFolder().value_or(fs::path());
  GuideWindow window{folder};
  QTextBrowser& browser = *window.browser();
  ShownGuide() {
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
  }
  void open(const QString& link) { Q_EMIT browser.anchorClicked(QUrl(link)); }
  /// Where the first line of `block` is, in the browser's viewport.
  QRect shownAt(const QTextBlock& block) const { return browser.cursorRect(QTextCursor(block)); }
  /// The block of the page's first picture, and the picture.
  std::pair<QTextBlock, QTextImageFormat> firstPicture() const {
    for (auto block = browser.document()->begin(); block.isValid(); block = block.next())
      for (auto piece = block.begin(); !piece.atEnd(); ++piece)
        if (piece.fragment().charFormat().isImageFormat()) return {block, piece.fragment().charFormat().toImageFormat()};
    return {};
  }
};

// Every link of the guide that names a section, followed from its page.
TEST(GuideWindowAnchors, EveryLinkToASectionShowsItsHeading) {
  ShownGuide guide;
  const std::regex link(R"(\]\(([a-z-]+\.md)#([a-z0-9_-]+)\))");
  int links = 0;
  for (const auto& page : fs::directory_iterator(guide.folder)) {
    if (page.path().extension() != ".md") continue;
    const auto text = readFile(page.path()).value_or("");
    for (auto found = std::sregex_iterator(text.begin(), text.end(), link); found != std::sregex_iterator(); ++found) {
      ++links;
      const std::string target = (*found)[1].str() + "#" + (*found)[2].str();
      guide.open(QString::fromStdString(page.path().filename().string()));
      guide.open(QString::fromStdString(target));
      QTextBlock heading;
      for (auto block = guide.browser.document()->begin(); block.isValid(); block = block.next())
        if (block.blockFormat().headingLevel() > 0 &&
            GuideWindow::headingAnchor(block.text()).toStdString() == (*found)[2].str())
          heading = block;
      ASSERT_TRUE(heading.isValid()) << target << " names no heading of its page";
      EXPECT_GT(guide.browser.verticalScrollBar()->value(), 0) << target;
      const QRect at = guide.shownAt(heading);
      EXPECT_TRUE(guide.browser.viewport()->rect().contains(at)) << target << " is shown at y " << at.y();
      EXPECT_LT(at.y(), guide.browser.viewport()->height() / 4) << target << ": the section starts at the top";
    }
  }
  EXPECT_GE(links, 3);
}

TEST(GuideWindowPictures, EachPageFitsItsPictureAboveItsFirstWords) {
  ShownGuide guide;
  int pictures = 0;
  for (const auto& page : fs::directory_iterator(guide.folder)) {
    if (page.path().extension() != ".md") continue;
    const QString name = QString::fromStdString(page.path().filename().string());
    guide.open(name);
    const auto picture = guide.firstPicture().first;
    if (!picture.isValid()) continue;
    ++pictures;
    EXPECT_EQ(guide.browser.horizontalScrollBar()->maximum(), 0) << name.toStdString();
    auto words = picture.next();
    while (words.isValid() && words.text().trimmed().isEmpty()) words = words.next();
    ASSERT_TRUE(words.isValid()) << name.toStdString();
    EXPECT_LT(guide.shownAt(words).bottom(), guide.browser.viewport()->height())
        << name.toStdString() << ": \"" << words.text().left(30).toStdString() << "\" is below the window";
  }
  EXPECT_GE(pictures, 10);

  // A narrower window shrinks the picture with it; a small one keeps its size.
  guide.open("projects.md");
  guide.window.resize(600, 760);
  QTest::qWait(0);
  EXPECT_EQ(guide.browser.horizontalScrollBar()->maximum(), 0);
  EXPECT_LT(guide.firstPicture().second.width(), 600);
  guide.open("agents.md");  // 680 pixels wide
  guide.window.resize(1000, 760);
  QTest::qWait(0);
  EXPECT_EQ(guide.firstPicture().second.width(), 680);
}

// The guide open at quit came back after a restart on the page it showed,
// and Escape closes it as it closes the settings.
TEST(GuideWindowRestart, TheGuideOpenAtQuitReopensOnItsPageAndEscapeClosesIt) {
  test::TempFolder settings;
  Preferences preferences(settings.path() / "settings.json");
  // Closed, the window deletes itself: the pointer follows it.
  QPointer<GuideWindow> guide = GuideWindow::open();
  ASSERT_TRUE(guide);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(guide));
  Q_EMIT guide->browser()->anchorClicked(QUrl("instruments.md"));
  GuideWindow::remember(preferences);
  EXPECT_EQ(preferences.get<std::string>(GuideWindow::rememberedKey), "instruments.md");
  QTest::keyClick(guide->browser(), Qt::Key_Escape);
  QTest::qWait(0);
  EXPECT_TRUE(!guide || !guide->isVisible());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(guide);

  GuideWindow::reopenRemembered(preferences);
  auto* reopened = GuideWindow::open();
  ASSERT_TRUE(reopened);
  EXPECT_TRUE(reopened->browser()->source().toLocalFile().endsWith("/instruments.md"));
  reopened->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  GuideWindow::remember(preferences);
  EXPECT_EQ(preferences.get<std::string>(GuideWindow::rememberedKey), std::nullopt) << "closed at quit: not reopened";
  GuideWindow::reopenRemembered(preferences);
  for (const auto* widget : QApplication::topLevelWidgets())
    EXPECT_FALSE(widget->objectName() == "guideWindow" && widget->isVisible());
}

}  // namespace
}  // namespace quarnel
