#pragma once
// What an agent learns of boards: a summary with signals in compact
// groups, every pin by name, and one line per known board.

#include "answers/DeviceAnswers.hpp"
#include "boards/BoardDefinition.hpp"
#include "boards/BoardLibrary.hpp"
#include "boards/BoardSignal.hpp"
#include "mcp/AgentOperations.hpp"
#include "support/Json.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::AgentSummary {

struct Clock {
  std::string name;
  std::string pin;
  double mhz = 0;
  friend bool operator==(const Clock&, const Clock&) = default;
};

struct SignalGroup {
  std::optional<std::string> group;
  std::string signals;             ///< "led[0..2], btn"
  std::optional<bool> activeLow;   ///< only ever true
  friend bool operator==(const SignalGroup&, const SignalGroup&) = default;
};

struct Board {
  std::string id;
  std::string name;
  std::vector<Clock> clocks;
  std::vector<SignalGroup> signals;
  friend bool operator==(const Board&, const Board&) = default;
};

struct BoardDetail {
  Board board;
  std::map<std::string, std::string> pins;
  std::string vendor;
  std::optional<std::string> revision;
  Part part;
  std::optional<std::string> programmer;
  std::optional<std::string> documentation;
  std::optional<std::string> note;
  friend bool operator==(const BoardDetail&, const BoardDetail&) = default;
};

/// One line of list_boards; the tool catalog writes its JSON.
using BoardListEntry = AgentOperations::BoardListEntry;

Board boardSummary(const BoardDefinition& board);
/// Groups by group name and active-low flag, in order of first appearance.
std::vector<SignalGroup> signalGroups(const std::vector<BoardSignal>& signals);
/// Runs of names whose index climbs by one become "base[first..last]".
std::vector<std::string> compressSignalNames(const std::vector<std::string>& names);
BoardDetail boardDetail(const BoardDefinition& board, const DeviceDatabase* database);
std::vector<BoardListEntry> boardList(const std::vector<BoardLibrary::Entry>& entries);

void readJson(JsonIn& in, Clock& value);
void writeJson(JsonOut& out, const Clock& value);
void readJson(JsonIn& in, SignalGroup& value);
void writeJson(JsonOut& out, const SignalGroup& value);
void readJson(JsonIn& in, Board& value);
void writeJson(JsonOut& out, const Board& value);
void readJson(JsonIn& in, BoardDetail& value);
void writeJson(JsonOut& out, const BoardDetail& value);

}  // namespace quarnel::AgentSummary
