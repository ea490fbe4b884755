/*
 * Checks the rules behind an agent panel: when a message may be sent, which links and files may be
 * opened or added, and how preview heights, costs and usage limits are shown. Most tests pass
 * plain values and compare results, while the waveform test builds real files in a temporary
 * folder. Formatted text depends on ICU's default locale and time zone, which are shared by the
 * whole process, so the tests that compare such text set the defaults they need first.
 */
#include "agent/AgentPanelRules.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

namespace quarnel {
namespace {

TEST(AgentPanelRulesTest, ComposerSendsTextOrAttachmentsOnlyWhenReady) {
  EXPECT_TRUE(AgentPanelRules::canSend(true, "hi", 0));
  // Whitespace alone doesn't count as text, whereas one attachment is enough without any. Not
  // being ready overrides both.
  EXPECT_FALSE(AgentPanelRules::canSend(true, " \n\t ", 0));
  EXPECT_TRUE(AgentPanelRules::canSend(true, "", 1));
  EXPECT_FALSE(AgentPanelRules::canSend(false, "hi", 1));
  EXPECT_EQ(AgentPanelRules::promptTitle(false), "Ask Claude about this project");
  EXPECT_EQ(AgentPanelRules::promptTitle(true), "Follow up with Claude");
}

TEST(AgentPanelRulesTest, OnlyWebLinksOpen) {
  for (const auto* url : {"https://example.com/a", "http://x", "HTTPS://x"}) EXPECT_TRUE(AgentPanelRules::opensLink(url)) << url;
  // "http:x" has a web scheme but lacks the two slashes, so the scheme alone isn't enough. The
  // uppercase link above shows that case doesn't matter.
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
  // The root lies one level below the temporary folder, so "../outside.vcd" names a file that
  // exists and must be refused for its location.
  const auto root = folder.path() / "proj";
  folder.write("proj/build/tb.vcd", "$end");
  folder.write("outside.vcd", "$end");
  // Stop here if the pipe can't be made, since "pipe.vcd" would then be refused merely for being
  // missing.
  ASSERT_EQ(::mkfifo((root / "pipe.vcd").c_str(), 0600), 0);
  // The link's own path is inside the project but its target isn't, so a check on the path as
  // written would let it through.
  std::filesystem::create_symlink(folder.path() / "outside.vcd", root / "link.vcd");

  // A relative name is resolved against the root, and an absolute one inside it gives the same
  // file. The result is the canonical path, with symlinks resolved.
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
  // Each line adds 17 to a base of 18: 23 lines give 18 + 23 * 17 = 409, and 24 would give 426,
  // which is capped at 420.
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
  // Zero and negative costs give no text at all, rather than a zero amount.
  EXPECT_EQ(AgentPanelRules::costText(0), std::nullopt);
  EXPECT_EQ(AgentPanelRules::costText(-1), std::nullopt);
  icu::Locale::setDefault(icu::Locale("en_US"), status);
  EXPECT_EQ(AgentPanelRules::costText(0.0421), "\u2248 $0.04");
  EXPECT_EQ(AgentPanelRules::contextText(512), "512 tokens in context");
  EXPECT_EQ(AgentPanelRules::contextText(12345), "12K tokens in context");
}

// The usage bars in English and UTC; the clock is 2026-12-17 12:00 UTC, a Thursday.
class UsageBarsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    // ICU takes ownership of the zone passed to adoptDefault, so it must not be deleted here.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("UTC"));
  }
  using Bar = AgentPanelRules::UsageBar;
  using Window = AgentUsageLimits::Window;
  Date now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 17} + std::chrono::hours(12);
};

TEST_F(UsageBarsTest, FillTintAndPercentFollowTheShare) {
  struct Case {
    std::string status;
    double share;
    int width;
    Bar::Tint tint;
    bool limited;
    std::string percent;
  };
  // The full width is 56 and fractions are dropped: 0.8 * 56 = 44.8 gives 44. A tiny share still
  // shows 3, and 1.2 stops at 56 although its percent reads 120%. Orange starts at 0.8 and red at
  // 1.0. A rejected status marks the bar as limited at a full share, but not at 0.5.
  const std::vector<Case> cases{
      {"allowed", 0, 0, Bar::Tint::accent, false, "0%"},
      {"allowed", 0.01, 3, Bar::Tint::accent, false, "1%"},
      {"allowed", 0.79, 44, Bar::Tint::accent, false, "79%"},
      {"allowed", 0.8, 44, Bar::Tint::orange, false, "80%"},
      {"allowed", 1.0, 56, Bar::Tint::red, false, "100%"},
      {"rejected", 1.0, 56, Bar::Tint::red, true, "100%"},
      {"rejected", 0.5, 28, Bar::Tint::accent, false, "50%"},
      {"allowed", 1.2, 56, Bar::Tint::red, false, "120%"},
  };
  for (const auto& c : cases) {
    // The second window is left empty, so just the session bar comes back.
    const auto bars = AgentPanelRules::usageBars(AgentUsageLimits{c.status, false, Window{c.share, {}}, {}}, now);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_EQ(bars[0].title, "Session");
    EXPECT_EQ(AgentPanelRules::usageFillWidth(bars[0].share), c.width) << c.share;
    EXPECT_EQ(bars[0].tint, c.tint) << c.share;
    EXPECT_EQ(bars[0].limited, c.limited) << c.status << c.share;
    EXPECT_EQ(bars[0].percent, c.percent);
  }
  EXPECT_EQ(AgentPanelRules::usageFillWidth(std::nan("")), 0);
  EXPECT_TRUE(AgentPanelRules::usageBars(std::nullopt, now).empty());
  EXPECT_TRUE(AgentPanelRules::usageBars(AgentUsageLimits{}, now).empty());
}

TEST_F(UsageBarsTest, HelpNamesTheResetAndAPassedResetEmptiesTheWindow) {
  // 220 minutes after 12:00 is 15:40 on the same day, so the help gives a time alone. The weekly
  // reset falls on the next day, so its help also names the weekday.
  const AgentUsageLimits limits{"rejected", false, Window{1.0, now + std::chrono::minutes(220)},
                                Window{0.42, now + std::chrono::days(1)}};
  auto bars = AgentPanelRules::usageBars(limits, now);
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_TRUE(bars[0].limited);
  EXPECT_EQ(bars[0].help, "Claude\u2019s 5-hour session limit: 100% used, as of Claude\u2019s last answer. It resets "
                          "3:40\u202FPM.");
  EXPECT_EQ(bars[1].title, "Week");
  EXPECT_EQ(bars[1].help, "Claude\u2019s weekly limit: 42% used, as of Claude\u2019s last answer. It resets Fri "
                          "12:00\u202FPM.");

  // One minute past the session reset, its old share no longer counts: the bar drops to 0% and
  // loses its reset sentence, though the status still says rejected.
  bars = AgentPanelRules::usageBars(limits, now + std::chrono::minutes(221));
  EXPECT_FALSE(bars[0].limited);
  EXPECT_EQ(bars[0].percent, "0%");
  EXPECT_EQ(bars[0].help, "Claude\u2019s 5-hour session limit: 0% used, as of Claude\u2019s last answer.");
  EXPECT_FALSE(bars[1].limited);
}

}  // namespace
}  // namespace quarnel
