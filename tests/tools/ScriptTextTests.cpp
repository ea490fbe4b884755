/*
 * Pins the exact text of each quoting form on fixed samples, then has a real tclsh evaluate the
 * same forms over awkward texts. The second test builds one script, runs it, and compares its
 * whole output with hex computed here, so both loops must visit the texts in the same order.
 */
#include "tools/ScriptText.hpp"

#include "common/TestSupport.hpp"
#include "tools/Runner.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(ScriptText, KeepsPlainWordsAndQuotesTheRest) {
  EXPECT_EQ(ScriptText::tclWord("blink"), "blink");
  EXPECT_EQ(ScriptText::tclWord("xc7a35tcsg324-1"), "xc7a35tcsg324-1");
  EXPECT_EQ(ScriptText::tclWord("a b"), "{a b}");
  EXPECT_EQ(ScriptText::tclWord(""), "{}");
  EXPECT_EQ(ScriptText::tclBraced("src/top.v"), "{src/top.v}");
  // A lone closing brace would end a braced word early, so this form falls back to backslashes
  // without outer braces.
  EXPECT_EQ(ScriptText::tclBraced("a}[x]"), "a\\}\\[x\\]");
  EXPECT_EQ(ScriptText::tclBareOrString("MAX 10"), "\"MAX 10\"");
  EXPECT_EQ(ScriptText::tclBareOrString("../../src/a.v"), "../../src/a.v");
  EXPECT_EQ(ScriptText::tclBareOrString("a;b"), "\"a;b\"");
  EXPECT_EQ(ScriptText::tclString("$x [y] \"z\""), "\"\\$x \\[y\\] \\\"z\\\"\"");
  EXPECT_EQ(ScriptText::commentText("a\nb\rc"), "a?b?c");
}

// Tcl itself reads every quoted form back to the original bytes.
TEST(ScriptTextRealTools, TclReadsEveryFormBackUnchanged) {
  QUARNEL_NEEDS_PROGRAMS("tclsh");
  // In braces, "end\" would become {end\}, where the backslash stops the last brace from closing
  // the word.
  std::vector<std::string> texts{"plain", "with blank", "{open", "close}", "}{", "back\\slash", "end\\",
                                 "[exec touch pwned]", "$env(HOME)", "quote\"d", "semi;colon", "new\nline",
                                 "tab\there", "#hash", "\x01\x7f", "\u00e4\u2028", ""};
  std::string script = "proc pwned {args} { puts PWNED }\n";
  // Hex keeps each value on one line even when it holds a newline; "" prints an empty line.
  for (const auto& text : texts)
    for (auto form : {ScriptText::tclWord(text), ScriptText::tclBraced(text), ScriptText::tclString(text),
                      ScriptText::tclBareOrString(text)})
      script += "set v " + form + "\nputs [binary encode hex [encoding convertto utf-8 $v]]\n";
  test::TempFolder folder;
  folder.write("check.tcl", script);
  Collector output;
  auto result = Runner::run({.executable = "/usr/bin/tclsh", .arguments = {"-encoding", "utf-8", (folder.path() / "check.tcl").string()}},
                            output.handler());
  ASSERT_TRUE(result && result->succeeded()) << output.text(Runner::Stream::standardError);
  std::string expected;
  for (const auto& text : texts) {
    std::string hex;
    for (unsigned char c : text) hex += fmt::format("{:02x}", c);
    // One line per form in the script loop, so this count must change with that list.
    for (int i = 0; i < 4; ++i) expected += hex + "\n";
  }
  EXPECT_EQ(output.text(Runner::Stream::standardOutput), expected);
}

}  // namespace
}  // namespace quarnel
