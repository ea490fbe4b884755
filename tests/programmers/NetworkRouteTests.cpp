// Upload boards from their announcements, how they fit a project, and the
// network routes a project is offered.

#include "programmers/NetworkRoute.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Txt = std::map<std::string, std::string>;
using Match = NetworkBoard::Match;
using Choice = NetworkRoute::Choice;

// Name, host and port are fixed, so the TXT entries alone decide the result. An announcement that
// can't be used gives std::nullopt.
std::optional<NetworkBoard> announced(const Txt& txt) {
  return NetworkBoard::fromAnnouncement("lab", "lab.local.", 80, txt);
}

TEST(NetworkBoard, AnnouncementsAreUsableOnlyWithAPlainUploadPath) {
  const auto bare = announced({{"path", "/upload"}});
  ASSERT_TRUE(bare);
  // A path is all that an announcement needs. The board id, part and status path stay empty, and
  // no password is asked for.
  EXPECT_EQ(*bare, (NetworkBoard{"lab", "lab.local.", 80, std::nullopt, std::nullopt, "/upload", std::nullopt, false}));

  const auto full = announced({{"path", "/fpga"}, {"board", "IceBreaker"}, {"part", "UP5K-SG48"},
                               {"status", "/state"}, {"auth", "password"}, {"v", "1"}});
  ASSERT_TRUE(full);
  EXPECT_EQ(full->boardID, "IceBreaker") << "the board id keeps its case";
  EXPECT_EQ(full->part, "up5k-sg48");
  EXPECT_EQ(full->statusPath, "/state");
  EXPECT_TRUE(full->needsPassword);

  // The path must begin with a slash and contain no space. The version rules a board out only when
  // it reads as a whole number above 1: "2" and "+2" do, "0" and "-3" are low enough, and "2.5",
  // "two" and the empty text are no whole numbers and so are ignored.
  const std::vector<std::pair<Txt, bool>> cases = {
      {{}, false},
      {{{"board", "x"}}, false},
      {{{"path", "upload"}}, false},
      {{{"path", "/up load"}}, false},
      {{{"path", "/u"}, {"v", "2"}}, false},
      {{{"path", "/u"}, {"v", "+2"}}, false},
      {{{"path", "/u"}, {"v", "0"}}, true},
      {{{"path", "/u"}, {"v", "-3"}}, true},
      {{{"path", "/u"}, {"v", "2.5"}}, true},
      {{{"path", "/u"}, {"v", "two"}}, true},
      {{{"path", "/u"}, {"v", ""}}, true},
  };
  for (const auto& [txt, usable] : cases) EXPECT_EQ(announced(txt).has_value(), usable) << testing::PrintToString(txt);

  // A bad optional entry is dropped without losing the board: a status path without a slash, an
  // empty id, and an auth value that isn't exactly "password" in lower case.
  const auto odd = announced({{"path", "/u"}, {"status", "state"}, {"board", ""}, {"auth", "PASSWORD"}});
  ASSERT_TRUE(odd);
  EXPECT_EQ(odd->statusPath, std::nullopt);
  EXPECT_EQ(odd->boardID, std::nullopt) << "an empty board id is none";
  EXPECT_FALSE(odd->needsPassword);
}

// When project and board both have an id, the ids settle it, and an equal part can't rescue a
// mismatch. The part is compared, case aside, when the project has no id.
TEST(NetworkBoard, ABoardIdDecidesBeforeThePart) {
  const auto board = *announced({{"path", "/u"}, {"board", "icebreaker"}, {"part", "up5k-sg48"}});
  EXPECT_EQ(board.match("icebreaker", "UP5K-SG48"), Match::board);
  EXPECT_EQ(board.match("other", "up5k-sg48"), std::nullopt) << "another id never fits";
  EXPECT_EQ(board.match(std::nullopt, "UP5K-SG48"), Match::part);
  EXPECT_EQ(board.match(std::nullopt, std::nullopt), std::nullopt);
}

NetworkBoard board(std::string name, std::optional<std::string> id, std::string part) {
  return NetworkBoard{std::move(name), "h", 80, std::move(id), std::move(part), "/u", std::nullopt, false};
}

// An adapter that can be offered as a route, because it has an xvcPort. The test below resets that
// port to get one that can't.
NetworkJTAGAdapter adapter(std::string name) {
  NetworkJTAGAdapter adapter;
  adapter.name = std::move(name);
  adapter.host = "10.0.0.9";
  adapter.xvcPort = 2542;
  return adapter;
}

JTAGProbe probe(JTAGProbe::Driver driver) {
  JTAGProbe probe;
  probe.driver = driver;
  return probe;
}

TEST(NetworkRoute, BoardsThatFitBestThenAdaptersForAProbeNotDrivenAsFTDI) {
  // For the project id "icebreaker", beta fits by id although its part differs. The other three
  // fit "up5k-sg48" by part, gamma even though it has an id of its own.
  const std::vector boards = {board("zeta", std::nullopt, "up5k-sg48"), board("beta", "icebreaker", "hx8k"),
                              board("alpha", std::nullopt, "up5k-sg48"), board("gamma", "other", "up5k-sg48")};
  auto noPorts = adapter("bare");
  noPorts.xvcPort.reset();
  const std::vector adapters = {adapter("wifi-b"), noPorts, adapter("wifi-a")};
  const auto cmsis = probe({JTAGProbe::Driver::CMSISDAP{}});
  const auto ids = [](const std::vector<NetworkRoute>& routes) {
    std::vector<std::string> texts;
    for (const auto& route : routes) texts.push_back(route.identifier());
    return texts;
  };
  EXPECT_EQ(ids(NetworkRoute::available(adapters, boards, "icebreaker", "UP5K-SG48", cmsis)),
            (std::vector<std::string>{"upload:beta", "jtag:wifi-a", "jtag:wifi-b"}))
      << "an id match leaves the part matches out";
  // With no project id, all boards with the part are offered, sorted by name. With no probe, no
  // adapter is.
  EXPECT_EQ(ids(NetworkRoute::available(adapters, boards, std::nullopt, "UP5K-SG48", std::nullopt)),
            (std::vector<std::string>{"upload:alpha", "upload:gamma", "upload:zeta"}));
  // No board has this id or part, and a probe driven as FTDI brings in no adapters, so the list is
  // empty.
  EXPECT_EQ(ids(NetworkRoute::available(adapters, boards, "nothing", "ice40", probe({JTAGProbe::Driver::FTDI{}}))),
            std::vector<std::string>{});

  // Plain string order would put "Board 10" before "Board 2" and "Beta" before "alpha". Natural
  // order compares the digits as numbers, 2 before 10, and upload routes still come ahead of all
  // JTAG routes.
  const std::vector named = {board("Board 10", std::nullopt, "hx8k"), board("alpha", std::nullopt, "hx8k"),
                             board("Board 2", std::nullopt, "hx8k"), board("Beta", std::nullopt, "hx8k")};
  EXPECT_EQ(ids(NetworkRoute::available({adapter("Wifi 10"), adapter("wifi 9")}, named, std::nullopt, "hx8k", cmsis)),
            (std::vector<std::string>{"upload:alpha", "upload:Beta", "upload:Board 2", "upload:Board 10",
                                      "jtag:wifi 9", "jtag:Wifi 10"}))
      << "names in their natural order, case aside";
}

TEST(NetworkRoute, TheRememberedRouteElseALoneUploadBoardIsTakenWithoutAsking) {
  const NetworkRoute upload{board("lab", std::nullopt, "x")};
  const NetworkRoute wifi{adapter("wifi")};
  // Shares its name with upload, so both have the identifier "upload:lab" although the boards
  // differ.
  const NetworkRoute twin{board("lab", "other", "y")};
  struct Case {
    std::vector<NetworkRoute> routes;
    std::optional<std::string> remembered;
    Choice expected;
  };
  // A remembered route wins if it is still in the list. Otherwise a single upload board is used,
  // even when something unknown such as "usb" was remembered. A lone JTAG adapter is not taken
  // unasked, and "jtag:gone" with two routes leads to a question that lists both. When two routes
  // share the remembered identifier, the first one in the list is used.
  const std::vector<Case> cases = {
      {{}, std::nullopt, {Choice::None{}}},
      {{upload}, std::nullopt, {Choice::Use{upload}}},
      {{upload}, "usb", {Choice::Use{upload}}},
      {{wifi}, std::nullopt, {Choice::Ask{{wifi}}}},
      {{upload, wifi}, "jtag:wifi", {Choice::Use{wifi}}},
      {{upload, wifi}, "jtag:gone", {Choice::Ask{{upload, wifi}}}},
      {{upload, twin}, "upload:lab", {Choice::Use{upload}}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(NetworkRoute::choose(cases[i].routes, cases[i].remembered), cases[i].expected) << "case " << i;
}

}  // namespace
}  // namespace quarnel
