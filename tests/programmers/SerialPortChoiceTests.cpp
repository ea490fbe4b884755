// Which serial port is a board's UART: the board device's own, or a
// separate UART chip that the board's definition names, nearest first.

#include "programmers/SerialPortChoice.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// Defaults to an FTDI chip without a serial number; tests about a separate UART chip pass their
// own IDs.
USBDevice device(std::uint32_t location, std::uint16_t vendor = 0x0403, std::uint16_t product = 0x6010,
                 std::optional<std::string> serial = std::nullopt) {
  USBDevice made;
  made.locationID = location;
  made.vendorID = vendor;
  made.productID = product;
  made.serial = std::move(serial);
  return made;
}

constexpr std::uint32_t boardLocation = 0x01140000;      // bus 1, hub port 1, port 4
constexpr std::uint32_t sameHub = 0x01130000;    // bus 1, hub port 1, port 3
constexpr std::uint32_t otherBus = 0x02100000;

TEST(SerialPortChoice, TakesTheHighestInterfaceAtTheDevice) {
  // The first two ports compete by interface number, and 1 beats 0. ttyUSB9 has no number and
  // ranks below both, ttyUSB5 has no location to compare, and ttyUSB2 has the highest number but
  // sits at another device.
  const std::vector<SerialPortInfo> ports = {{"/dev/ttyUSB0", boardLocation, 0},
                                             {"/dev/ttyUSB1", boardLocation, 1},
                                             {"/dev/ttyUSB9", boardLocation, std::nullopt},
                                             {"/dev/ttyUSB5", std::nullopt, 3},
                                             {"/dev/ttyUSB2", otherBus, 4}};
  EXPECT_EQ(SerialPortChoice::preferred(device(boardLocation), ports)->path, "/dev/ttyUSB1");
  EXPECT_EQ(SerialPortChoice::preferred(device(boardLocation), {{"/dev/b", boardLocation, {}}, {"/dev/a", boardLocation, 0}})->path, "/dev/a")
      << "no interface number loses to 0";
  // With equal interface numbers the path sorting last wins.
  EXPECT_EQ(SerialPortChoice::preferred(device(boardLocation), {{"/dev/a", boardLocation, 1}, {"/dev/b", boardLocation, 1}})->path, "/dev/b");
  EXPECT_FALSE(SerialPortChoice::preferred(device(0x01500000), ports)) << "a port without a location is never taken";
}

TEST(SerialPortChoice, FindsTheBoardsSeparateUARTChip) {
  const std::vector<USBMatch> uart = {{"0x10c4", "0xea60", std::nullopt, std::nullopt}};
  const auto boardDevice = device(boardLocation, 0x1209, 0x5306);
  std::vector<SerialPortInfo> ports = {{"/dev/ttyACM0", boardLocation, 1}, {"/dev/ttyUSB3", otherBus, 0},
                                       {"/dev/ttyUSB4", sameHub, 0}};
  // A port is tied to its chip by location: the match picks devices from this list by vendor and
  // product, and the ports at their locations are the candidates. Both chips here match, so
  // nearness decides.
  std::vector<USBDevice> connected = {boardDevice, device(otherBus, 0x10c4, 0xea60), device(sameHub, 0x10c4, 0xea60)};
  EXPECT_EQ(SerialPortChoice::forBoard(boardDevice, uart, connected, ports)->path, "/dev/ttyUSB4")
      << "the chip on the board's hub";
  EXPECT_EQ(SerialPortChoice::forBoard(boardDevice, {}, connected, ports)->path, "/dev/ttyACM0")
      << "without UART matches the board's own port";
  EXPECT_FALSE(SerialPortChoice::forBoard(boardDevice, uart, {boardDevice}, ports))
      << "the board device's own ports are not tried when the board names its UART chip";
  EXPECT_FALSE(SerialPortChoice::forBoard(device(boardLocation, 0x10c4, 0xea60), uart, {device(boardLocation, 0x10c4, 0xea60)}, ports))
      << "a chip at the board device's own location is not a candidate";

  // "0x" has no digits behind the prefix and so matches no vendor.
  const std::vector<USBMatch> twoCharacters = {{"0x", "0xea60", std::nullopt, std::nullopt}};
  EXPECT_FALSE(SerialPortChoice::forBoard(boardDevice, twoCharacters, connected, ports));
  const std::vector<USBMatch> withSerial = {{"0x10c4", "0xea60", std::nullopt, "A1"}};
  EXPECT_FALSE(SerialPortChoice::forBoard(boardDevice, withSerial, connected, ports))
      << "a match naming a serial number refuses a device without one";

  // Both chips are on bus 2 and the board on bus 1, so each has nearness 0. ttyUSB6 wins although
  // it is listed second.
  ports = {{"/dev/ttyUSB8", otherBus, 0}, {"/dev/ttyUSB6", 0x02200000, 0}};
  connected = {boardDevice, device(otherBus, 0x10c4, 0xea60), device(0x02200000, 0x10c4, 0xea60)};
  EXPECT_EQ(SerialPortChoice::forBoard(boardDevice, uart, connected, ports)->path, "/dev/ttyUSB6")
      << "equal nearness: the path sorting first";
  // Counts the steps shared from the root, the bus being the first: both are on bus 1 and hub port
  // 1, which makes 2, then 3 and 4 differ. On another bus the count ends at 0, even though the
  // next port is also 1.
  EXPECT_EQ(SerialPortChoice::nearness(sameHub, boardLocation), 2);
  EXPECT_EQ(SerialPortChoice::nearness(otherBus, boardLocation), 0);
}

}  // namespace
}  // namespace quarnel
