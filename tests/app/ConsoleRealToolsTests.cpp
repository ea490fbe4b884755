// Real programs streamed through the process runner into the console, as
// a build or a programming run feeds it: each line appended with its line
// feed from the runner's thread, the view refreshed on the GUI thread.
#include "console/ConsolePalette.hpp"
#include "console/ConsoleView.hpp"
#include "common/TestSupport.hpp"
#include "tools/Runner.hpp"

#include <gtest/gtest.h>

#include <QTextBlock>

#include <cstdio>
#include <mutex>

#include <unistd.h>

namespace quarnel {
namespace {

std::vector<std::string> streamInto(ConsoleModel& console, const Runner::Request& request) {
  std::mutex mutex;
  std::vector<std::string> lines;
  const auto result = Runner::run(request, [&](const Runner::Line& line) {
    std::scoped_lock lock(mutex);
    lines.push_back(line.text);
  });
  EXPECT_TRUE(result.has_value());
  for (const auto& line : lines) console.append(line + "\n");
  return lines;
}

QColor colourOfText(const ConsoleView& view, const QString& words) {
  for (QTextBlock line = view.document()->begin(); line.isValid(); line = line.next())
    for (auto it = line.begin(); !it.atEnd(); ++it)
      if (it.fragment().text().contains(words)) return it.fragment().charFormat().foreground().color();
  return {};
}

TEST(ConsoleRealTools, OpenFPGALoaderWithoutABoardOnAPseudoTerminalShowsItsOwnRed) {
  QUARNEL_NEEDS_PROGRAMS("openFPGALoader", "script");
  ConsoleModel console;
  ConsoleView view(console);
  // script(1) gives the program a terminal, so it colours its failure.
  const auto lines = streamInto(console, {.executable = *test::programPath("script"),
                                          .arguments = {"-qfec", "openFPGALoader --detect", "/dev/null"},
                                          .timeout = std::chrono::seconds(30)});
  ASSERT_FALSE(lines.empty());
  view.refresh();
  const QString shown = view.toPlainText();
  EXPECT_TRUE(shown.contains("JTAG init failed")) << shown.toStdString();
  EXPECT_FALSE(shown.contains('\x1b')) << "escape sequences are styles, not text";
  EXPECT_FALSE(shown.contains('\r')) << "the terminal's CR LF ends a line once";
  EXPECT_EQ(colourOfText(view, "JTAG init failed"), ConsolePalette::current().color(ConsoleTheme::Named::red));
}

// The script's output as it arrives from its pipe, piece by piece: each
// "\r…" rewrite replaces the one before. (Read as lines, as the runner
// hands them on, the rewrites of one line arrive joined, and a carriage
// return inside a text is a line break.)
TEST(ConsoleRealTools, AProgressScriptKeepsOnlyItsLatestText) {
  QUARNEL_NEEDS_PROGRAMS("sh");
  ConsoleModel console;
  ConsoleView view(console);
  FILE* script = ::popen("echo compiling; sleep 0.3; for p in 10 55 100; do printf '\\r%s%%' $p; sleep 0.3; done; "
                         "printf '\\ndone\\n'", "r");
  ASSERT_TRUE(script);
  char piece[256];
  std::vector<std::string> pieces;
  for (ssize_t n; (n = ::read(::fileno(script), piece, sizeof piece)) > 0;) {
    pieces.emplace_back(piece, std::size_t(n));
    console.append(pieces.back());
    view.refresh();
  }
  ::pclose(script);
  EXPECT_GE(pieces.size(), 4u);
  EXPECT_EQ(view.toPlainText(), "compiling\n100%\ndone\n");
  EXPECT_EQ(view.toPlainText().toStdString(), console.buffer().plainText());
}

}  // namespace
}  // namespace quarnel
