// The network routes of a project window over announcements the test
// gives, the user's remembered choice, and USB detection giving way to a
// remembered route that is announced.

#include "workspace/NetworkRouteChoices.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Choice = NetworkRoute::Choice;

// The id names the board that the announcement claims to be and decides whether it fits the
// project. Host, port and upload path are the same for all, so in these tests routes differ by
// name and id alone.
NetworkBoard uploadBoard(std::string name, std::optional<std::string> id) {
  return NetworkBoard{std::move(name), "lab.local", 80, std::move(id), std::nullopt, "/upload", std::nullopt, false};
}

// `announced` is declared before the fixture because the services built for it capture `this` and
// may read the list as soon as the model exists.
class NetworkRoutes : public testing::Test {
 protected:
  std::vector<NetworkBoard> announced;
  test::WorkspaceFixture fixture{services()};
  WorkspaceModel& model = *fixture.model;

  WorkspaceModel::Services services() {
    WorkspaceModel::Services services;
    // Returns the list as it is at the moment of the call, so a test changes the network by
    // assigning `announced`, with no need to tell the model.
    services.networkBoards = [this] { return announced; };
    // USB detection finds an icebreaker whenever it is asked. A test that sees no detected board
    // therefore knows that the model didn't use the result.
    services.detectBoard = [](const ProjectFile&) {
      USBDevice device;
      device.vendorID = 0x0403;
      device.productID = 0x6010;
      return std::optional(DetectedBoard{"icebreaker", device});
    };
    return services;
  }
  // The project is saved for the board "icebreaker", the same id the detection and the fitting
  // announcement use. A failed ASSERT leaves just this function, not the test that called it.
  void loadProject() {
    auto project = Project::newProject("Blinky", {"ice40", "up5k", "sg48", std::nullopt}, ConstraintFormat::pcf,
                                       "blinky", "icebreaker");
    ASSERT_TRUE(ProjectFile::save(project, fixture.folder.path() / "blinky.quarnel"));
    ASSERT_TRUE(fixture.load());
  }
};

TEST_F(NetworkRoutes, WithoutAProjectThereAreNoneAndNothingIsRemembered) {
  announced = {uploadBoard("lab", "icebreaker")};
  EXPECT_TRUE(model.projectBoard().availableNetworkRoutes().empty());
  EXPECT_EQ(model.projectBoard().networkRouteOptions(), Choice{Choice::None{}});
  model.projectBoard().rememberNetworkRoute(NetworkRoute{announced.front()});
  model.projectBoard().rememberUSBRoute();
  // The revision staying 0 shows that both calls above were ignored and not merely stored without
  // effect.
  EXPECT_EQ(model.projectBoard().boardChoiceRevision.get(), 0);
  EXPECT_FALSE(model.projectBoard().hasRememberedNetworkRoute());
  EXPECT_FALSE(model.projectBoard().detectProjectBoard());
}

TEST_F(NetworkRoutes, ARememberedRouteThatIsAnnouncedReplacesUSBDetection) {
  loadProject();
  const NetworkRoute lab{uploadBoard("lab", "icebreaker")};
  // The ulx3s doesn't fit the project, so one candidate is left and there is nothing to ask the
  // user.
  announced = {uploadBoard("lab", "icebreaker"), uploadBoard("elsewhere", "ulx3s")};
  EXPECT_EQ(model.projectBoard().networkRouteOptions(), Choice{Choice::Use{lab}}) << "the one fitting board, unasked";
  model.projectBoard().rememberUSBRoute();
  EXPECT_EQ(model.projectBoard().boardChoiceRevision.get(), 1);
  EXPECT_FALSE(model.projectBoard().hasRememberedNetworkRoute()) << "usb is no network route";
  EXPECT_EQ(model.projectBoard().networkRouteOptions(), Choice{Choice::Use{lab}});
  ASSERT_TRUE(model.projectBoard().detectProjectBoard());

  model.projectBoard().rememberNetworkRoute(lab);
  EXPECT_EQ(model.projectBoard().boardChoiceRevision.get(), 2);
  EXPECT_TRUE(model.projectBoard().hasRememberedNetworkRoute());
  EXPECT_FALSE(model.projectBoard().detectProjectBoard()) << "the board is reached over the network";

  // Same board id, other name: the remembered route no longer matches, and USB detection takes
  // over again.
  announced = {uploadBoard("lab-renamed", "icebreaker")};
  EXPECT_FALSE(model.projectBoard().hasRememberedNetworkRoute()) << "a route not announced now doesn't count";
  EXPECT_TRUE(model.projectBoard().detectProjectBoard());
}

TEST(NetworkRouteChoices, ChoicesOfOtherWindowsAreKeptAndBadValuesIgnored) {
  test::TempFolder folder;
  const auto file = folder.path() / "settings.json";
  {
    SettingsStore store(file);
    // A list where a map is expected must read as no choices, and the next store has to replace
    // it.
    store.set(NetworkRouteChoices::settingsKey, std::vector<std::string>{"not", "a", "map"});
    NetworkRouteChoices first(&store);
    EXPECT_EQ(first.route("/p/a"), std::nullopt);
    NetworkRouteChoices second(&store);
    second.remember("jtag:bench", "/p/b/");
    // `first` was made before `second` stored its choice. It has to read the store again before
    // writing, or it would wipe out the entry for /p/b.
    first.remember("usb", "/p/a");
    EXPECT_EQ(first.route("/p/b"), "jtag:bench") << "read back while storing";
  }
  // The first store ended with the block, so what is found now was read from the file. Paths are
  // compared in normal form: "/p/b/" and "/p/./b" are one project.
  SettingsStore reopened(file);
  const NetworkRouteChoices later(&reopened);
  EXPECT_EQ(later.route("/p/a"), "usb");
  EXPECT_EQ(later.route("/p/./b"), "jtag:bench") << "both windows' choices survive";
  // Without a store the choice lasts as long as the object.
  NetworkRouteChoices inMemory;
  inMemory.remember("usb", "/p/a");
  EXPECT_EQ(inMemory.route("/p/a"), "usb");
}

}  // namespace
}  // namespace quarnel
