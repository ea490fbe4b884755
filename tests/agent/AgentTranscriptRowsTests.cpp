/*
 * Checks how a transcript is flattened into list rows and how two such lists are compared, so that
 * a view need only touch what differs. One test compares whole transcripts with between(), another
 * checks that update(), told the first changed turn, comes to the same rows and change. Both start
 * from the same two-turn conversation and alter a copy of it.
 */
#include "agent/AgentTranscriptRows.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace quarnel {
namespace {

using Row = AgentTranscriptRows::Row;
using Kind = Row::Kind;

// A finished turn and an open one with one item each. With the working indicator on, that gives
// five rows: prompt, item, prompt, item, working.
AgentTranscript conversation() {
  AgentTranscript transcript;
  transcript.turns.push_back({.id = 1, .prompt = "first", .items = {AgentTranscript::Text{"a"}},
                              .result = AgentEvent::Result{}});
  transcript.turns.push_back({.id = 2, .prompt = "second", .items = {AgentTranscript::Thinking{"t"}}});
  return transcript;
}

TEST(AgentTranscriptRowsTest, RowsPerPromptItemStreamAndWorkingIndicator) {
  auto transcript = conversation();
  transcript.turns[1].streamingText = "partial";
  EXPECT_EQ(AgentTranscriptRows::rows(transcript, true),
            (std::vector<Row>{{Kind::prompt, 0}, {Kind::item, 0, 0}, {Kind::prompt, 1}, {Kind::item, 1, 0},
                              {Kind::streaming, 1}, {Kind::working, 1}}));
  // Without the indicator only the last row goes away.
  EXPECT_EQ(AgentTranscriptRows::rows(transcript, false).size(), 5u);
  // An empty transcript gives one placeholder row, and no working row although the flag is set.
  EXPECT_EQ(AgentTranscriptRows::rows(AgentTranscript{}, true), (std::vector<Row>{{Kind::empty}}));
}

TEST(AgentTranscriptRowsTest, ChangesTouchOnlyTheRowsThatDiffer) {
  const auto before = conversation();
  const auto beforeRows = AgentTranscriptRows::rows(before, true);
  // The change holds the number of leading rows that keep their place, then those among them whose
  // content differs. Rows past that number are replaced.
  const auto change = [&](const AgentTranscript& after) {
    return AgentTranscriptRows::between(before, beforeRows, after, AgentTranscriptRows::rows(after, true));
  };

  auto streamed = before;
  streamed.turns[1].streamingText = "tok";
  EXPECT_EQ(change(streamed), (AgentTranscriptRows::Change{4, {}}));  // the stream row is new, working moves

  auto appended = before;
  appended.turns[1].items.push_back(AgentTranscript::Text{"b"});
  EXPECT_EQ(change(appended), (AgentTranscriptRows::Change{4, {}}));

  auto edited = before;
  edited.turns[0].items[0] = AgentTranscript::Text{"changed"};
  // All five rows keep their place, and only row 1, the item of the first turn, has new content.
  EXPECT_EQ(change(edited), (AgentTranscriptRows::Change{5, {1}}));

  auto other = before;  // another conversation with the same shape
  other.turns[0].id = 7;
  // A new turn id makes every row of that turn differ, even though prompt and item read the same.
  EXPECT_EQ(change(other), (AgentTranscriptRows::Change{5, {0, 1}}));

  // The placeholder row matches no old row, so nothing is kept.
  EXPECT_EQ(change(AgentTranscript{}), (AgentTranscriptRows::Change{0, {}}));
}

TEST(AgentTranscriptRowsTest, ATakeFromTheFirstChangedTurnMatchesAWholeComparison) {
  const auto before = conversation();
  const auto beforeRows = AgentTranscriptRows::rows(before, true);
  struct Case {
    std::string what;
    std::function<void(AgentTranscript&)> change;
    std::size_t fromTurn;
  };
  // fromTurn promises that the turns before it are unchanged. The value 2 is one past the last old
  // turn, so it fits both a newly opened turn and a change outside the turns.
  const std::vector<Case> cases = {
      {"stream", [](auto& t) { t.turns[1].streamingText = "tok"; }, 1},
      {"item", [](auto& t) { t.turns[1].items.push_back(AgentTranscript::Text{"b"}); }, 1},
      {"result", [](auto& t) { t.turns[1].result = AgentEvent::Result{}; }, 1},
      {"turn", [](auto& t) { t.openTurn("third"); }, 2},
      {"earlier", [](auto& t) { t.turns[0].items[0] = AgentTranscript::Text{"edited"}; }, 0},
      {"fields only",
       [](auto& t) {
         t.sessionID = t.model = t.permissionMode = t.cliVersion = t.vintropServerStatus = "x";
         t.costUSD = t.lastReportedCost = 1;
         t.contextTokens = 5;
       },
       2},
  };
  for (const auto& c : cases) {
    auto after = before;
    c.change(after);
    const auto afterRows = AgentTranscriptRows::rows(after, true);
    const auto update = AgentTranscriptRows::update(before, beforeRows, after, true, c.fromTurn);
    EXPECT_EQ(update.rows, afterRows) << c.what;
    EXPECT_EQ(update.change, AgentTranscriptRows::between(before, beforeRows, after, afterRows)) << c.what;
    auto copy = before;
    // Copying from the same turn on must give an equal transcript. For "fields only" no turn is
    // copied, so the fields outside the turns have to be carried over regardless of fromTurn.
    copy.copyFrom(after, c.fromTurn);
    EXPECT_EQ(copy, after) << c.what;
  }
  EXPECT_EQ(AgentTranscriptRows::firstRowOf({{Kind::empty}}, 0), 0u);
}

}  // namespace
}  // namespace quarnel
