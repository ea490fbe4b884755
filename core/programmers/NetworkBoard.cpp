/*
 * Turns the text entries of a network announcement into a board that can be uploaded to, or into
 * nothing when they don't describe one. Addresses are then formed through a temporary adapter
 * service, and match weighs the announced board ID and part against a project's.
 */
#include "programmers/NetworkBoard.hpp"

#include "support/DecimalText.hpp"
#include "support/TextCompare.hpp"

namespace quarnel {
namespace {

// An empty entry counts as a missing one.
std::optional<std::string> nonEmpty(const std::map<std::string, std::string>& txt, const std::string& key) {
  const auto found = txt.find(key);
  if (found == txt.end() || found->second.empty()) return std::nullopt;
  return found->second;
}

// An empty path fails too. A space would break up an HTTP request line.
bool isPlainPath(const std::string& path) { return path.starts_with('/') && !path.contains(' '); }

}  // namespace

std::optional<NetworkBoard> NetworkBoard::fromAnnouncement(std::string name, std::string host, std::int64_t port,
                                                           const std::map<std::string, std::string>& txt) {
  if (txt.empty()) return std::nullopt;
  // Only a number above 1 is refused: "2" is turned away, while "1" or no version passes.
  if (const auto version = nonEmpty(txt, "v"))
    if (const auto number = parseSignedDecimal(*version); number && *number > 1) return std::nullopt;
  const auto path = txt.find("path");
  if (path == txt.end() || !isPlainPath(path->second)) return std::nullopt;
  NetworkBoard board;
  board.name = std::move(name);
  board.host = std::move(host);
  board.port = port;
  board.uploadPath = path->second;
  board.boardID = nonEmpty(txt, "board");
  if (const auto part = nonEmpty(txt, "part")) board.part = asciiLower(*part);
  // An unusable status path is just left out; an unusable upload path above rejects the board.
  if (const auto status = txt.find("status"); status != txt.end() && isPlainPath(status->second))
    board.statusPath = status->second;
  const auto auth = txt.find("auth");
  board.needsPassword = auth != txt.end() && auth->second == "password";
  return board;
}

// The same host checks and forms as an adapter's.
NetworkJTAGAdapter NetworkBoard::asService() const {
  NetworkJTAGAdapter service;
  service.name = name;
  service.host = host;
  service.port = port;
  return service;
}

std::optional<std::string> NetworkBoard::httpURL(std::string_view path) const { return asService().httpURL(path); }

std::string NetworkBoard::displayHost() const { return asService().toolHost(); }

std::optional<NetworkBoard::Match> NetworkBoard::match(const std::optional<std::string>& projectBoardID,
                                                       const std::optional<std::string>& partString) const {
  // When both IDs are known they decide alone: different IDs give no match even if the parts
  // agree. The part, stored in lower case, is compared only when an ID is missing.
  if (boardID && projectBoardID) return *boardID == *projectBoardID ? std::optional(Match::board) : std::nullopt;
  if (part && partString && *part == asciiLower(*partString)) return Match::part;
  return std::nullopt;
}

}  // namespace quarnel
