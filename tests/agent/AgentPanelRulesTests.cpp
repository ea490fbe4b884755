#include "agent/AgentPanelRules.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unicode/locid.h>

namespace quarnel {
namespace {

TEST(AgentPanelRulesTest, ComposerSendsTextOrAttachmentsOnlyWhenReady) {
  EXPECT_TRUE(AgentPanelRules::canSend(true, "hi", 0));
  EXPECT_FALSE(AgentPanelRules::canSend(true, " \n\t ", 0));
  EXPECT_TRUE(AgentPanelRules::canSend(true, "", 1));
  EXPECT_FALSE(AgentPanelRules::canSend(false, "hi", 1));
  EXPECT_EQ(AgentPanelRules::promptTitle(false), "Ask Claude about this project");
  EXPECT_EQ(AgentPanelRules::promptTitle(true), "Follow up with Claude");
}

TEST(AgentPanelRulesTest, OnlyWebLinksOpen) {
  for (const auto* url : {"https://example.com/a", "http://x", "HTTPS://x"}) EXPECT_TRUE(AgentPanelRules::opensLink(url)) << url;
  for (const auto* url : {"file:///etc/passwd", "vscode://open", "javascript:alert(1)", "http:x", "x", ""})
    EXPECT_FALSE(AgentPanelRules::opensLink(url)) << url;
}

TEST(AgentPanelRulesTest, WhatMayBeAddedToTheProject) {
  EXPECT_TRUE(AgentPanelRules::canAddToProject("/tmp/uart.SV", false, false));
  EXPECT_TRUE(AgentPanelRules::canAddToProject("/tmp/ip", true, false));
  EXPECT_FALSE(AgentPanelRules::canAddToProject("/tmp/datasheet.pdf", false, false));
  EXPECT_FALSE(AgentPanelRules::canAddToProject("/p/top.v", false, true));
}

TEST(AgentPanelRulesTest, AWaveformOpensOnlyAsARegularFileInsideTheProject) {
  test::TempFolder folder;
  const auto root = folder.path() / "proj";
  folder.write("proj/build/tb.vcd", "$end");
  folder.write("outside.vcd", "$end");
  ASSERT_EQ(::mkfifo((root / "pipe.vcd").c_str(), 0600), 0);
  std::filesystem::create_symlink(folder.path() / "outside.vcd", root / "link.vcd");

  EXPECT_EQ(AgentPanelRules::waveformFile("build/tb.vcd", root),
            std::filesystem::canonical(root / "build/tb.vcd"));
  EXPECT_EQ(AgentPanelRules::waveformFile((root / "build/tb.vcd").string(), root),
            std::filesystem::canonical(root / "build/tb.vcd"));
  for (const std::string named : {"../outside.vcd", "link.vcd", "/dev/zero", "pipe.vcd", "missing.vcd", "build"}) {
    const auto file = AgentPanelRules::waveformFile(named, root);
    ASSERT_FALSE(file) << named;
    EXPECT_TRUE(file.error().starts_with("The waveform \u201C" + named + "\u201D can't be opened: ")) << file.error();
  }
}

TEST(AgentPanelRulesTest, PreviewBoxGrowsWithItsLinesUpTo420) {
  EXPECT_EQ(AgentPanelRules::previewHeight(1), 35);
  EXPECT_EQ(AgentPanelRules::previewHeight(23), 409);
  EXPECT_EQ(AgentPanelRules::previewHeight(24), 420);
  EXPECT_EQ(AgentPanelRules::previewHeight(10000), 420);
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

TEST(AgentPanelRulesTest, CostInDollarsAndContextInCompactFormInTheUsersLocale) {
  UErrorCode status = U_ZERO_ERROR;
  icu::Locale::setDefault(icu::Locale("de_DE"), status);
  EXPECT_EQ(AgentPanelRules::costText(1.5), "\u2248 1,50\u00A0$");
  EXPECT_EQ(AgentPanelRules::costText(0), std::nullopt);
  EXPECT_EQ(AgentPanelRules::costText(-1), std::nullopt);
  icu::Locale::setDefault(icu::Locale("en_US"), status);
  EXPECT_EQ(AgentPanelRules::costText(0.0421), "\u2248 $0.04");
  EXPECT_EQ(AgentPanelRules::contextText(512), "512 tokens in context");
  EXPECT_EQ(AgentPanelRules::contextText(12345), "12K tokens in context");
}

}  // namespace
}  // namespace quarnel
