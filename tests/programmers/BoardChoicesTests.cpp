/*
 * Checks how BoardChoices keeps the user's answers to which board sits behind a USB adapter,
 * mostly over a settings file in a temporary folder. A device with a serial number is answered by
 * that serial; one without is answered by its port, and that answer counts while the device's
 * description and session still match. The tests read back both the object's own view and the
 * stored JSON, so the stored key format is fixed here too.
 */
#include "programmers/BoardChoices.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// Passing nullopt as the serial leads to a port answer. The session stands for one plugging-in: 7
// by default, another number for the same device plugged in again.
USBDevice usbAdapter(std::optional<std::string> serial, std::optional<std::uint64_t> session = 7) {
  USBDevice device;
  device.vendorID = 0x0403;
  device.productID = 0x6010;
  device.product = "Dual RS232-HS";
  device.serial = std::move(serial);
  device.locationID = 0x01200000;
  device.sessionID = session;
  return device;
}

class BoardChoicesTest : public testing::Test {
 protected:
  test::TempFolder folder;
  // Declared after folder because its initializer calls folder.path(), and members are initialized
  // in declaration order.
  SettingsStore settings{folder.path() / "settings.json"};
};

TEST_F(BoardChoicesTest, AnAnswerBySerialHoldsEverywhereAndDropsThePortAnswer) {
  BoardChoices choices(&settings);
  choices.remember("arty", usbAdapter("AB12"));
  choices.choose("nexys", usbAdapter("AB12"));
  EXPECT_EQ(choices.choices(), (std::map<std::string, std::string>{{"AB12", "nexys"}}));
  EXPECT_TRUE(choices.found().empty()) << "the port answer for that device is dropped";
  // Another object over the same settings, as another window holds, sees it at once.
  EXPECT_EQ(BoardChoices(&settings).choices().at("AB12"), "nexys");
}

TEST_F(BoardChoicesTest, APortAnswerHoldsOnlyForTheSameDeviceOfTheSamePlugIn) {
  BoardChoices choices(&settings);
  choices.choose("arty", usbAdapter(std::nullopt));
  // The key is the location in hex without prefix or leading zero, so 0x01200000 becomes
  // "1200000". The missing serial leaves the bar at the end of the device text.
  EXPECT_EQ(*settings.value(BoardChoices::portKey),
            Json::parse(R"({"1200000":{"board":"arty","device":"0x0403:0x6010|Dual RS232-HS|","session":"7"}})"));
  EXPECT_EQ(choices.identifiedBoards({usbAdapter(std::nullopt)}), (std::map<std::uint32_t, std::string>{{0x01200000, "arty"}}));
  EXPECT_TRUE(choices.identifiedBoards({usbAdapter(std::nullopt, 8)}).empty()) << "plugged in again";
  auto other = usbAdapter(std::nullopt);
  other.productID = 0x6014;
  EXPECT_TRUE(choices.identifiedBoards({other}).empty()) << "another device in that port";
  EXPECT_EQ(choices.found().size(), 1u) << "a port answer that doesn't hold now is kept";
  EXPECT_TRUE(choices.identifiedBoards({usbAdapter(std::nullopt, std::nullopt)}).empty());
}

TEST_F(BoardChoicesTest, StoredPortAnswersThatDontReadAreSkippedAndTheOlderKeyGoes) {
  settings.setValue(BoardChoices::olderPortKey, Json::object());
  // One entry of four survives. "zz" is no hex number, "10" has no device and "20" is no object.
  // "+1F" reads as 0x1F, and its unreadable session becomes nullopt without dropping the entry.
  settings.setValue(BoardChoices::portKey, Json::parse(R"({
      "zz": {"board": "a", "device": "d"},
      "10": {"board": "b"},
      "+1F": {"board": "c", "device": "d", "session": "x"},
      "20": "not a dictionary"})"));
  const BoardChoices choices(&settings);
  EXPECT_FALSE(settings.value(BoardChoices::olderPortKey));
  EXPECT_EQ(choices.found(), (std::map<std::uint32_t, BoardChoices::Found>{{0x1F, {"c", "d", std::nullopt}}}));
}

TEST_F(BoardChoicesTest, WithoutSettingsEverythingLastsAsLongAsTheObject) {
  BoardChoices choices;
  choices.choose("arty", usbAdapter("AB12"));
  choices.setIdentifiesAutomatically(true);
  EXPECT_EQ(choices.choices().at("AB12"), "arty");
  EXPECT_TRUE(choices.identifiesAutomatically());
  EXPECT_FALSE(BoardChoices().identifiesAutomatically());

  BoardChoices stored(&settings);
  EXPECT_FALSE(stored.identifiesAutomatically());
  stored.setIdentifiesAutomatically(true);
  EXPECT_EQ(settings.get<bool>(BoardChoices::automaticKey), true);
}

}  // namespace
}  // namespace quarnel
