/*
 * Pins which inline Markdown becomes HTML, with markup characters escaped, and what is left as
 * plain text.
 */
#include "agent/AgentMarkdown.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(AgentMarkdownTest, InlineSyntaxOnly) {
  // Block syntax stays as typed, with newlines as <br>. Underscores within a word are no emphasis,
  // so signal names like clk_in_ok survive.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"**bold** and *it* and `a<b`", "<b>bold</b> and <i>it</i> and <code>a&lt;b</code>"},
      {"# Heading\n- item", "# Heading<br>- item"},
      {"~~gone~~ __strong__ _em_", "<s>gone</s> <b>strong</b> <i>em</i>"},
      {"led_count and clk_in_ok", "led_count and clk_in_ok"},
      {"a * b * c", "a * b * c"},
      {"**unclosed", "**unclosed"},
      {"**`x`**", "<b><code>x</code></b>"},
      {"\\*not\\*", "*not*"},
      {"<script>", "&lt;script&gt;"},
  };
  for (const auto& [markdown, html] : cases) EXPECT_EQ(AgentMarkdown::html(markdown), html) << markdown;
}

TEST(AgentMarkdownTest, OnlyWebLinksBecomeLinks) {
  EXPECT_EQ(AgentMarkdown::html("[docs](https://x.org/a?b=1&c=2)"),
            "<a href=\"https://x.org/a?b=1&amp;c=2\">docs</a>");
  EXPECT_EQ(AgentMarkdown::html("[passwords](file:///etc/passwd)"), "passwords");
  // A refused link leaves its label. The target ends at the first closing parenthesis, so the one
  // after alert(1) remains as text.
  EXPECT_EQ(AgentMarkdown::html("[open](vscode://file/x) [x](javascript:alert(1))"), "open x)");
  EXPECT_EQ(AgentMarkdown::html("[a](\"onclick=x)"), "a");
}

}  // namespace
}  // namespace quarnel
