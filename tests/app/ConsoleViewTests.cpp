/*
 * Checks that the console view's document follows the model's buffer through appends, progress
 * rewrites, clears and dropped lines, and that styles turn into the expected character formats. A
 * view test appends to the model, refreshes the view by hand and looks at its text, colours or
 * scroll position; the coalescing test alone leaves the update to the event loop. A recorder on
 * the document's change signal shows how much was laid out, which the final text can't tell. The
 * format tests need no view and read the palette's result directly.
 */
#include "console/ConsoleView.hpp"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <fmt/format.h>

namespace quarnel {
namespace {

// What the document was told between two points: where each change began
// and how much it removed.
struct Changes {
  // The connection holds this object's address and lasts as long as the document, so the recorder
  // must stay where it was built and the document must not change after it is gone.
  explicit Changes(QTextDocument* document) {
    QObject::connect(document, &QTextDocument::contentsChange, [this](int at, int removed, int added) {
      starts.push_back(at);
      removedTotal += removed;
      addedTotal += added;
    });
  }
  std::vector<int> starts;
  int removedTotal = 0;
  int addedTotal = 0;
};

QString plain(const ConsoleModel& console) { return QString::fromStdString(console.buffer().plainText()); }

// Updates until everything is shown (an update lays out a bounded share).
void catchUp(ConsoleView& view, const ConsoleModel& console) {
  // Refreshes at least once even when the run counts already agree: a rewrite such as "\r20%" over
  // "\r10%" can change the text without adding a run.
  do view.refresh();
  while (view.shownRuns() < console.buffer().runs().size());
}

QColor colourAt(const ConsoleView& view, int block, int column) {
  const QTextBlock line = view.document()->findBlockByNumber(block);
  for (auto it = line.begin(); !it.atEnd(); ++it) {
    const QTextFragment piece = it.fragment();
    // Fragment positions count from the start of the document, so the line's own position is taken
    // off. The range is half open: in "plain red word", column 6 lies past "plain " (0 to 5) and
    // falls in "red" (6 to 8).
    if (piece.position() - line.position() <= column && column < piece.position() - line.position() + piece.length())
      return piece.charFormat().hasProperty(QTextFormat::ForegroundBrush) ? piece.charFormat().foreground().color()
                                                                           : QColor();
  }
  // A column past the end of the line gives the same invalid colour as text without a foreground,
  // so a test that expects "no colour" must name a column that exists.
  return {};
}

TEST(ConsoleView, AppendsOnlyWhatIsNewAndRewritesOnlyTheProgressLine) {
  ConsoleModel console;
  ConsoleView view(console);
  console.append("building\n");
  view.refresh();
  // Attached after the first refresh, so laying out "building" is not recorded and a change that
  // starts before position 9 means old text was touched.
  Changes changes(view.document());
  console.append("phase one\n");
  console.append("\r10%");
  view.refresh();
  console.append("\r55%");
  console.append("\r100%");
  view.refresh();
  EXPECT_EQ(view.toPlainText(), "building\nphase one\n100%");
  EXPECT_EQ(view.toPlainText(), plain(console));
  EXPECT_GE(*std::ranges::min_element(changes.starts), int(QString("building\n").size()))
      << "text before the progress line is never touched";
  const auto runs = view.shownRuns();
  Changes none(view.document());
  view.refresh();  // the same buffer again
  EXPECT_TRUE(none.starts.empty());
  EXPECT_EQ(view.shownRuns(), runs);
}

TEST(ConsoleView, AClearIsTheOnlyFullReset) {
  ConsoleModel console;
  ConsoleView view(console);
  console.append("old\n");
  view.refresh();
  console.clear();
  view.refresh();
  EXPECT_EQ(view.toPlainText(), "");
  EXPECT_EQ(view.shownRuns(), 0u);
  console.append("new\n");
  view.refresh();
  EXPECT_EQ(view.toPlainText(), "new\n");
}

TEST(ConsoleView, ColoursErrorAndWarningLinesButKeepsExplicitColours) {
  ConsoleModel console;
  ConsoleView view(console);
  const ConsolePalette palette = ConsolePalette::current();
  const QColor red = palette.color(ConsoleTheme::Named::red);
  const QColor orange = palette.color(ConsoleTheme::Named::orange);
  console.append("  Error: no top\n");
  console.append("blinky.v:12: Warn");  // a line cut in two appends
  view.refresh();
  // "Warn" alone is not yet a warning, so block 1 has no colour until the next append completes
  // the word.
  EXPECT_FALSE(colourAt(view, 1, 0).isValid());
  console.append("ing: Identifier `x' is implicitly declared.\n");
  console.append("plain \x1b[31mred\x1b[0m word\n");
  view.refresh();
  EXPECT_EQ(colourAt(view, 0, 4), red);
  EXPECT_EQ(colourAt(view, 1, 0), orange) << "the joined line is judged whole";
  EXPECT_FALSE(colourAt(view, 2, 0).isValid()) << "ordinary text keeps the label colour";
  EXPECT_EQ(colourAt(view, 2, 6), palette.color(ConsoleTheme::Named::red)) << "its own red stays";
}

TEST(ConsoleView, DropsTheBuffersDroppedLinesFromItsTopWithoutRedrawing) {
  ConsoleModel console;
  ConsoleView view(console);
  const std::size_t limit = ConsoleBuffer::defaultLineLimit;
  for (std::size_t i = 0; i < limit; ++i) console.append(fmt::format("line {}\n", i));
  catchUp(view, console);
  const int before = view.document()->characterCount();
  Changes changes(view.document());
  for (std::size_t i = limit; i < limit + 100; ++i) console.append(fmt::format("line {}\n", i));
  catchUp(view, console);
  ASSERT_GT(console.buffer().droppedLines(), 0u);
  EXPECT_EQ(view.toPlainText(), plain(console));
  // Laying out everything again would add about as many characters as the document held before,
  // far above a quarter of it.
  EXPECT_LT(changes.addedTotal, before / 4) << "the kept lines were not laid out again";
  // Text that ends in a line feed has an empty block after its last line, so the bound lies a
  // little above the line limit.
  EXPECT_LE(view.blockCount(), int(limit) + 2);
  console.append("\r10%");  // a progress line after the drop finds its place
  catchUp(view, console);
  console.append("\r20%");
  catchUp(view, console);
  EXPECT_EQ(view.toPlainText(), plain(console));
  // Further drops keep pace the same way.
  for (std::size_t i = limit + 100; i < 2 * limit + 100; ++i) console.append(fmt::format("line {}\n", i));
  catchUp(view, console);
  EXPECT_EQ(view.toPlainText(), plain(console));
}

TEST(ConsoleView, FollowsTheEndUntilTheUserScrollsUp) {
  ConsoleModel console;
  ConsoleView view(console);
  view.resize(400, 200);
  view.show();
  for (int i = 0; i < 300; ++i) console.append(fmt::format("line {}\n", i));
  view.refresh();
  QScrollBar* bar = view.verticalScrollBar();
  EXPECT_EQ(bar->value(), bar->maximum());
  bar->setValue(bar->maximum() - 10);
  // The position itself is compared, not its distance from the end, because the append moves the
  // maximum.
  const int held = bar->value();
  console.append("more\n");
  view.refresh();
  EXPECT_EQ(bar->value(), held) << "scrolled up: the view stays";
  bar->setValue(bar->maximum());
  console.append("again\n");
  view.refresh();
  EXPECT_EQ(bar->value(), bar->maximum()) << "back at the bottom: following again";
  view.resize(400, 120);
  // Lets the events that follow the resize run. A lower view has a larger scroll maximum, so a
  // position left alone would fall short of the end.
  QTest::qWait(20);
  EXPECT_EQ(bar->value(), bar->maximum()) << "a resize keeps the end in view";
}

TEST(ConsoleView, UpdatesAreCoalesced) {
  ConsoleModel console;
  ConsoleView view(console);
  for (int i = 0; i < 100; ++i) console.append("x\n");
  EXPECT_TRUE(view.isUpdatePending());
  EXPECT_EQ(view.shownRuns(), 0u) << "nothing is laid out inside the append";
  // No refresh is called here: the wait runs the event loop, and the pending update has to come by
  // itself within it.
  QTest::qWait(80);
  EXPECT_EQ(view.toPlainText(), plain(console));
}

struct FormatCase {
  const char* name;
  ConsoleStyle style;
  bool explicitColour;
  double foregroundAlpha;  // -1: no foreground
  double backgroundAlpha;  // -1: no background
};

class ConsoleFormats : public testing::TestWithParam<FormatCase> {};

TEST_P(ConsoleFormats, OfStyle) {
  const auto format = ConsolePalette::current().format(GetParam().style);
  EXPECT_EQ(format.hasProperty(ConsolePalette::explicitColorProperty), GetParam().explicitColour);
  if (GetParam().foregroundAlpha < 0) EXPECT_FALSE(format.hasProperty(QTextFormat::ForegroundBrush));
  else EXPECT_NEAR(format.foreground().color().alphaF(), GetParam().foregroundAlpha, 0.01);
  if (GetParam().backgroundAlpha < 0) EXPECT_FALSE(format.hasProperty(QTextFormat::BackgroundBrush));
  else EXPECT_NEAR(format.background().color().alphaF(), GetParam().backgroundAlpha, 0.01);
}

// Starts from a default style and applies one change, so a case in the list below names just what
// differs from plain text.
ConsoleStyle styled(auto change) {
  ConsoleStyle style;
  change(style);
  return style;
}

// In these cases the explicit mark goes with the foreground: a background alone leaves it off,
// while dimming sets it although no colour was chosen. Inverse needs both brushes, even for a
// style without colours. The names become part of the test names, where GoogleTest takes no spaces
// or dashes.
INSTANTIATE_TEST_SUITE_P(
    Styles, ConsoleFormats,
    testing::Values(
        FormatCase{"plain", {}, false, -1, -1},
        FormatCase{"blueBackground", styled([](auto& s) { s.background = ConsoleColor{ConsoleColor::Indexed{4}}; }),
                   false, -1, 0.3},
        FormatCase{"inverse", styled([](auto& s) { s.isInverse = true; }), true, 1, 1},
        FormatCase{"dim", styled([](auto& s) { s.isDim = true; }), true, 0.6, -1},
        FormatCase{"red", styled([](auto& s) { s.foreground = ConsoleColor{ConsoleColor::Indexed{1}}; }), true, 1, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain test can share this suite name because the parameterised cases run under
// "Styles/ConsoleFormats".
TEST(ConsoleFormats, BoldItalicAndUnderline) {
  const auto format = ConsolePalette::current().format(styled([](auto& s) {
    s.isBold = s.isItalic = s.isUnderlined = true;
  }));
  EXPECT_EQ(format.fontWeight(), QFont::Bold);
  EXPECT_TRUE(format.fontItalic());
  EXPECT_TRUE(format.fontUnderline());
}

}  // namespace
}  // namespace quarnel
