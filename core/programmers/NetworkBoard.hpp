#pragma once
// A board whose firmware takes bitstream uploads over HTTP, announced on
// the local network as a "_quarnel-fpga._tcp" service, and how well it fits
// a project.
//
// Announcements are not authenticated: the upload path is kept only as a
// plain path, and the host reaches URLs only through the checks of
// NetworkJTAGAdapter.

#include "jtag/NetworkJTAGAdapter.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

struct NetworkBoard {
  /// The announced service name: the board's identity in lists.
  std::string name;
  std::string host;
  std::int64_t port = 0;
  std::optional<std::string> boardID;
  /// Lower case.
  std::optional<std::string> part;
  /// Begins with "/" and holds no space.
  std::string uploadPath;
  std::optional<std::string> statusPath;
  bool needsPassword = false;

  /// How a board fits a project; a board id match is the better fit.
  enum class Match { part = 1, board = 2 };

  /// The record from the TXT keys "v", "path", "board", "part", "status"
  /// and "auth"; none for an empty record, a newer format version or a
  /// missing or unusable upload path.
  static std::optional<NetworkBoard> fromAnnouncement(std::string name, std::string host, std::int64_t port,
                                                      const std::map<std::string, std::string>& txt);
  /// "http://host[:port]/path" as NetworkJTAGAdapter::httpURL makes it.
  std::optional<std::string> httpURL(std::string_view path) const;
  /// The host as messages show it: without a zone and one trailing dot.
  std::string displayHost() const;

  /// By board id when both name one (another id never fits), else by part.
  std::optional<Match> match(const std::optional<std::string>& projectBoardID,
                             const std::optional<std::string>& partString) const;

  friend bool operator==(const NetworkBoard&, const NetworkBoard&) = default;

 private:
  NetworkJTAGAdapter asService() const;
};

static_assert(AnnouncedService<NetworkBoard>);

}  // namespace quarnel
