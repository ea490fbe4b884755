/*
 * Turns an agent transcript into flat list rows and works out which of them need redrawing after a
 * change. A refresh keeps the old rows before a given turn, builds the rest anew, then compares
 * old and new by position and by content. Nothing is stored between calls, so the caller passes in
 * the earlier transcript with the rows made from it.
 */
#include "agent/AgentTranscriptRows.hpp"

#include <algorithm>
#include <iterator>

namespace quarnel {

using Row = AgentTranscriptRows::Row;

std::vector<Row> AgentTranscriptRows::rows(const AgentTranscript& transcript, bool busy, std::size_t fromTurn) {
  std::vector<Row> rows;
  // An empty transcript still gives one row of kind empty, while a fromTurn past the last turn
  // gives no rows.
  if (transcript.turns.empty()) return {Row{}};
  for (std::size_t t = fromTurn; t < transcript.turns.size(); ++t) {
    const auto& turn = transcript.turns[t];
    rows.push_back({Row::Kind::prompt, t});
    for (std::size_t i = 0; i < turn.items.size(); ++i) rows.push_back({Row::Kind::item, t, i});
    if (!turn.streamingText.empty()) rows.push_back({Row::Kind::streaming, t});
    if (busy && t + 1 == transcript.turns.size() && !turn.isFinished()) rows.push_back({Row::Kind::working, t});
  }
  return rows;
}

bool AgentTranscriptRows::sameContent(const Row& row, const AgentTranscript& before, const AgentTranscript& after) {
  if (row.kind == Row::Kind::empty) return true;
  if (row.turn >= before.turns.size() || row.turn >= after.turns.size()) return false;
  const auto& a = before.turns[row.turn];
  const auto& b = after.turns[row.turn];
  // Equal text under another id still counts as a change, because the turn itself was replaced.
  if (a.id != b.id) return false;
  switch (row.kind) {
    case Row::Kind::prompt:
      return a.prompt == b.prompt;
    case Row::Kind::item:
      return row.item < a.items.size() && row.item < b.items.size() && a.items[row.item] == b.items[row.item];
    case Row::Kind::streaming:
      return a.streamingText == b.streamingText;
    default:
      return true;
  }
}

AgentTranscriptRows::Change AgentTranscriptRows::between(const AgentTranscript& before,
                                                         const std::vector<Row>& beforeRows,
                                                         const AgentTranscript& after,
                                                         const std::vector<Row>& afterRows, std::size_t fromRow) {
  Change change;
  const auto common = std::min(beforeRows.size(), afterRows.size());
  // Old rows prompt, item 0, working and new rows prompt, item 0, item 1, working agree on the
  // first two, so keep ends at 2.
  change.keep = std::min(fromRow, common);
  while (change.keep < common && beforeRows[change.keep] == afterRows[change.keep]) ++change.keep;
  // A row that keeps its place but whose turn was replaced (another
  // conversation) counts as changed, not kept.
  for (std::size_t row = std::min(fromRow, change.keep); row < change.keep; ++row)
    if (!sameContent(afterRows[row], before, after)) change.changed.push_back(row);
  return change;
}

AgentTranscriptRows::Update AgentTranscriptRows::update(const AgentTranscript& before, const std::vector<Row>& beforeRows,
                                                       const AgentTranscript& after, bool busy, std::size_t fromTurn) {
  // A new turn takes the working indicator from the one before it.
  fromTurn = std::min(fromTurn, before.turns.size());
  // With two turns before and fromTurn 2, building restarts at turn 1, whose working row may have
  // to go.
  if (fromTurn > 0) --fromTurn;
  const auto fromRow = firstRowOf(beforeRows, fromTurn);
  Update update;
  update.rows.assign(beforeRows.begin(), beforeRows.begin() + std::ptrdiff_t(fromRow));
  std::ranges::copy(rows(after, busy, fromTurn), std::back_inserter(update.rows));
  update.change = between(before, beforeRows, after, update.rows, fromRow);
  return update;
}

std::size_t AgentTranscriptRows::firstRowOf(const std::vector<Row>& rows, std::size_t turn) {
  // The search needs the rows in turn order, as rows() emits them. The empty placeholder never
  // counts as earlier, so a list holding only that gives 0 and none of it is carried over.
  const auto found = std::ranges::partition_point(
      rows, [turn](const Row& row) { return row.kind != Row::Kind::empty && row.turn < turn; });
  return std::size_t(found - rows.begin());
}

}  // namespace quarnel
