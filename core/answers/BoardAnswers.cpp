/*
 * Condenses board definitions into answers: a summary with grouped signals, a detail that adds
 * pins, part and programmer, and a list with one entry per board. signalGroups collects the names
 * of each group, compressSignalNames shortens them and joined makes one string of them;
 * boardSummary uses that result and boardDetail starts from boardSummary. Signals aren't sorted,
 * so their order in the definition decides both the order of the groups and which names merge into
 * a run.
 */
#include "answers/BoardAnswers.hpp"

#include "support/DecimalText.hpp"

#include <utility>

namespace quarnel::AgentSummary {

namespace {

struct IndexedName {
  std::string base;
  std::int64_t index = 0;
};

// "mem[3][1]" is base "mem[3]" with index 1; "x[]" and "x[y]" have none.
std::optional<IndexedName> indexedName(std::string_view name) {
  if (!name.ends_with(']')) return std::nullopt;
  const auto open = name.rfind('[');
  if (open == std::string_view::npos) return std::nullopt;
  // For "led[2]" the size is 6 and open is 3, so this takes one character from position 4. The
  // closing bracket was checked above, so the length can't go below zero: "x[]" gives 0 and an
  // empty text.
  const auto index = parseSignedDecimal(name.substr(open + 1, name.size() - open - 2));
  if (!index) return std::nullopt;
  return IndexedName{std::string(name.substr(0, open)), *index};
}

// Consecutive indices of one base, both ends included; a single index prints as "led[4]", not
// "led[4..4]".
struct Run {
  std::string base;
  std::int64_t first = 0;
  std::int64_t last = 0;

  std::string text() const {
    const auto range = first == last ? std::to_string(first) : std::to_string(first) + ".." + std::to_string(last);
    return base + "[" + range + "]";
  }
};

std::string joined(const std::vector<std::string>& texts, std::string_view separator) {
  std::string result;
  for (const auto& text : texts) result += (result.empty() ? "" : std::string(separator)) + text;
  return result;
}

}  // namespace

std::vector<std::string> compressSignalNames(const std::vector<std::string>& names) {
  std::vector<std::string> result;
  std::optional<Run> open;
  const auto close = [&] {
    if (open) result.push_back(open->text());
    open.reset();
  };
  // led[0], led[1], led[2], btn, led[3] gives led[0..2], btn, led[3]: a name without an index,
  // another base or a step other than +1 ends the run. The test against INT64_MAX keeps last + 1
  // from overflowing.
  for (const auto& name : names) {
    const auto indexed = indexedName(name);
    if (!indexed) {
      close();
      result.push_back(name);
    } else if (open && open->base == indexed->base && open->last < INT64_MAX && indexed->index == open->last + 1) {
      open->last = indexed->index;
    } else {
      close();
      open = Run{indexed->base, indexed->index, indexed->index};
    }
  }
  // The last run may still be open when the names end; without this call it would be lost.
  close();
  return result;
}

std::vector<SignalGroup> signalGroups(const std::vector<BoardSignal>& signals) {
  using Key = std::pair<std::optional<std::string>, bool>;
  // A vector searched from the front keeps the groups in the order they were met, where a map
  // would order them by key.
  std::vector<std::pair<Key, std::vector<std::string>>> groups;
  for (const auto& signal : signals) {
    // A signal without the flag joins those where it is false. The same group name can still
    // appear twice, once for each polarity.
    const Key key{signal.group, signal.activeLow.value_or(false)};
    auto found = std::ranges::find(groups, key, &std::pair<Key, std::vector<std::string>>::first);
    if (found == groups.end()) found = groups.insert(groups.end(), {key, {}});
    found->second.push_back(signal.name);
  }
  std::vector<SignalGroup> result;
  for (const auto& [key, names] : groups)
    result.push_back({key.first, joined(compressSignalNames(names), ", "),
                      key.second ? std::optional<bool>(true) : std::nullopt});
  return result;
}

Board boardSummary(const BoardDefinition& board) {
  Board summary{board.id, board.name, {}, signalGroups(board.signals)};
  for (const auto& clock : board.clocks) summary.clocks.push_back({clock.name, clock.pin, clock.frequencyMHz});
  return summary;
}

BoardDetail boardDetail(const BoardDefinition& board, const DeviceDatabase* database) {
  // pins and programmer start empty and are filled below. The values follow the field order of
  // BoardDetail, so a reordering there must be matched here.
  BoardDetail detail{boardSummary(board), {},          board.vendor,        board.revision,
                     partSummary(board.target, database), std::nullopt, board.documentation, board.note};
  // If two pins share a name, the first is kept.
  for (const auto& named : board.namedPins()) detail.pins.try_emplace(named.name, named.pin);
  if (board.programmer) {
    std::vector<std::string> words{board.programmer->tool};
    words.insert(words.end(), board.programmer->args.begin(), board.programmer->args.end());
    detail.programmer = joined(words, " ");
  }
  return detail;
}

std::vector<BoardListEntry> boardList(const std::vector<BoardLibrary::Entry>& entries) {
  std::vector<BoardListEntry> list;
  for (const auto& entry : entries) {
    const auto& board = entry.board;
    // Reads "family/device", or "family/device/package" when a package is set.
    std::string part = board.target.family + "/" + board.target.device;
    if (board.target.package) part += "/" + *board.target.package;
    list.push_back({board.id, board.name, board.vendor, std::move(part)});
  }
  return list;
}

void readJson(JsonIn& in, Clock& value) {
  in.required("name", value.name);
  in.required("pin", value.pin);
  in.required("mhz", value.mhz);
}

void writeJson(JsonOut& out, const Clock& value) {
  out.put("name", value.name);
  out.put("pin", value.pin);
  out.put("mhz", value.mhz);
}

void readJson(JsonIn& in, SignalGroup& value) {
  in.optional("group", value.group);
  in.required("signals", value.signals);
  in.optional("activeLow", value.activeLow);
}

void writeJson(JsonOut& out, const SignalGroup& value) {
  out.put("group", value.group);
  out.put("signals", value.signals);
  // False and absent are both left unwritten, so the key's presence alone means active low.
  if (value.activeLow == true) out.put("activeLow", true);
}

void readJson(JsonIn& in, Board& value) {
  in.required("id", value.id);
  in.required("name", value.name);
  in.required("clocks", value.clocks);
  in.required("signals", value.signals);
}

void writeJson(JsonOut& out, const Board& value) {
  out.put("id", value.id);
  out.put("name", value.name);
  out.put("clocks", value.clocks);
  out.put("signals", value.signals);
}

void readJson(JsonIn& in, BoardDetail& value) {
  in.required("board", value.board);
  in.required("pins", value.pins);
  in.required("vendor", value.vendor);
  in.optional("revision", value.revision);
  in.required("part", value.part);
  in.optional("programmer", value.programmer);
  in.optional("documentation", value.documentation);
  in.optional("note", value.note);
}

void writeJson(JsonOut& out, const BoardDetail& value) {
  out.put("board", value.board);
  out.put("pins", value.pins);
  out.put("vendor", value.vendor);
  out.put("revision", value.revision);
  out.put("part", value.part);
  out.put("programmer", value.programmer);
  out.put("documentation", value.documentation);
  out.put("note", value.note);
}

}  // namespace quarnel::AgentSummary
