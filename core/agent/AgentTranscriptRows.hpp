#pragma once
// The transcript as the panel's list shows it: one row per prompt, item,
// streamed text and working indicator, and which rows a change of the
// transcript touches, so that the list redraws only those.

#include "agent/AgentTranscript.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quarnel {

struct AgentTranscriptRows {
  struct Row {
    enum class Kind { empty, prompt, item, streaming, working };
    Kind kind = Kind::empty;
    std::size_t turn = 0;  ///< index into the turns
    std::size_t item = 0;  ///< index into the turn's items
    friend bool operator==(const Row&, const Row&) = default;
  };
  /// What changed between two shown states.
  struct Change {
    std::size_t keep = 0;              ///< leading rows still in place
    std::vector<std::size_t> changed;  ///< rows below `keep` whose content differs
    friend bool operator==(const Change&, const Change&) = default;
  };

  /// The rows of `transcript` from turn `fromTurn` on; `busy`: the working
  /// indicator shows under the last turn while it has no result.
  static std::vector<Row> rows(const AgentTranscript& transcript, bool busy, std::size_t fromTurn = 0);
  /// Rows past `keep` are replaced; rows listed in `changed` are redrawn.
  /// Rows before `fromRow` are known to be the same and are not compared.
  static Change between(const AgentTranscript& before, const std::vector<Row>& beforeRows,
                        const AgentTranscript& after, const std::vector<Row>& afterRows, std::size_t fromRow = 0);
  /// The rows of `after` and what changed from `before`, when the turns
  /// before `fromTurn` are known to be unchanged: only the rows from there
  /// on are made and compared.
  struct Update {
    std::vector<Row> rows;
    Change change;
  };
  static Update update(const AgentTranscript& before, const std::vector<Row>& beforeRows, const AgentTranscript& after,
                       bool busy, std::size_t fromTurn);
  /// The first of `rows` that shows turn `turn` or a later one.
  static std::size_t firstRowOf(const std::vector<Row>& rows, std::size_t turn);
  /// Whether a row shows the same content in both transcripts.
  static bool sameContent(const Row& row, const AgentTranscript& before, const AgentTranscript& after);
};

}  // namespace quarnel
