/*
 * Drives serial ports over pseudo-terminals, so no hardware is needed: the port opens the
 * terminal's path, and the test plays the device at the master end. Calls return a value or a
 * Failure whose alternatives tell a failed open, a timeout, a cancellation and a closed port
 * apart. readUntil waits for a number of bytes, while read takes what has arrived; both have a
 * time limit and accept a stop token. The last test covers the check that a path is a terminal at
 * all.
 */
#include "support/SerialPort.hpp"

#include "common/PseudoTerminal.hpp"
#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <pty.h>
#include <unistd.h>

#include <thread>

namespace quarnel {
namespace {

using Failure = SerialPort::Failure;
using namespace std::chrono_literals;

using Pty = test::PseudoTerminal;

TEST(SerialPort, OpensExclusivelyAtAnyRateAndMovesBytes) {
  Pty pty;
  // 1'234'567 is none of the fixed termios speeds, so the port has to accept arbitrary rates.
  auto port = SerialPort::open(pty.path, 1'234'567);
  ASSERT_TRUE(port.has_value()) << port.error().message();
  EXPECT_EQ((*port)->baud(), 1'234'567);
  // The first port is still open here, so this fails even within the same process.
  const auto second = SerialPort::open(pty.path, 115200);
  ASSERT_FALSE(second.has_value());
  EXPECT_TRUE(std::holds_alternative<Failure::Open>(second.error().value)) << second.error().message();
  EXPECT_TRUE(std::holds_alternative<Failure::Open>(SerialPort::open("/nonexistent/tty", 9600).error().value));

  ASSERT_TRUE((*port)->write({'h', 'i'}, 1s, {}).has_value());
  char echoed[2] = {};
  ASSERT_EQ(::read(pty.master, echoed, 2), 2);
  EXPECT_EQ(std::string(echoed, 2), "hi");

  // The pause lets these bytes reach the port before they are discarded. If they stayed, the read
  // below would begin with s instead of x.
  pty.send("stale");
  std::this_thread::sleep_for(20ms);
  (*port)->discardInput();
  // Sends only after readUntil has probably begun to wait. Declared after pty, the thread is
  // joined before pty is destroyed.
  std::jthread later([&] {
    std::this_thread::sleep_for(30ms);
    pty.send(std::string(5000, 'x'));
  });
  const auto read = (*port)->readUntil(5000, 2s, {});
  ASSERT_TRUE(read.has_value()) << read.error().message();
  EXPECT_EQ(read->front(), 'x');
}

TEST(SerialPort, AStalledLineTimesOutWithWhatArrivedAndStopsOnRequest) {
  Pty pty;
  auto port = SerialPort::open(pty.path, 115200).value();
  pty.send("abc");
  // The timeout carries the number of bytes that did arrive, 3 of the 8 asked for.
  EXPECT_EQ(port->readUntil(8, 100ms, {}).error(), (Failure{Failure::Timeout{3}}));

  std::stop_source stop;
  std::jthread canceller([&] {
    std::this_thread::sleep_for(50ms);
    stop.request_stop();
  });
  // With a limit of an hour, only the stop request can end this wait in time; without it the test
  // would hang.
  EXPECT_EQ(port->readUntil(8, 1h, stop.get_token()).error(), Failure{Failure::Cancelled{}});

  port->close();
  EXPECT_EQ(port->write({1}, 1s, {}).error(), Failure{Failure::Closed{}});
}

TEST(SerialPort, ReadGivesWhatArrivedOrNothingAtItsDeadline) {
  Pty pty;
  auto port = SerialPort::open(pty.path, 115200).value();
  EXPECT_EQ(port->read(4096, 30ms, {}), SerialPort::Bytes{}) << "a quiet line is no failure";
  pty.send("abcdef");
  std::this_thread::sleep_for(20ms);
  // Takes 4 of the 6 bytes and leaves the rest for the next call, which returns them without
  // waiting for 4096.
  EXPECT_EQ(port->read(4, 1s, {}), (SerialPort::Bytes{'a', 'b', 'c', 'd'}));
  EXPECT_EQ(port->read(4096, 1s, {}), (SerialPort::Bytes{'e', 'f'})) << "no waiting for more than arrived";
}

TEST(SerialPort, AVanishedDeviceIsClosedNotATimeOut) {
  Pty pty;
  auto port = SerialPort::open(pty.path, 9600).value();
  pty.unplug();
  // The long limit shows that the hang-up itself ends the wait.
  EXPECT_EQ(port->readUntil(1, 1h, {}).error(), Failure{Failure::Closed{}});
  EXPECT_EQ(port->read(1, 1h, {}).error(), Failure{Failure::Closed{}});
}

// Only a terminal that sysfs lists under its name and number is taken for
// a serial device: a regular file, a FIFO and another character device
// are refused before anything opens them.
TEST(SerialPort, TellsTerminalsFromOtherFiles) {
  test::TempFolder folder;
  // Carries the name of a serial device but is a regular file, so the name alone must not pass.
  const auto file = folder.write("ttyUSB0", "not a device");
  const auto fifo = folder.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  test::PseudoTerminal terminal;
  // A sysfs tree that lists the pty under its number, and /dev/null under
  // the name of a tty with the wrong number.
  struct stat status{};
  ASSERT_EQ(::stat(terminal.path.c_str(), &status), 0);
  const auto name = std::filesystem::path(terminal.path).filename().string();
  folder.write("sys/class/tty/" + name + "/dev",
               std::to_string(major(status.st_rdev)) + ":" + std::to_string(minor(status.st_rdev)) + "\n");
  // /dev/null is a character device and listed by name here, but its own number on Linux is 1:3,
  // not 4:64. Name and number must both agree.
  folder.write("sys/class/tty/null/dev", "4:64\n");
  const auto sysfs = folder.path() / "sys";
  for (const std::string& refused : {file.string(), fifo.string(), std::string("/dev/null"), std::string("/nonexistent")})
    EXPECT_FALSE(SerialPort::isTerminalDevice(refused, sysfs)) << refused;
  EXPECT_TRUE(SerialPort::isTerminalDevice(terminal.path, sysfs));
  EXPECT_FALSE(SerialPort::isTerminalDevice(terminal.path)) << "the machine's sysfs lists no pseudo-terminal";
}

}  // namespace
}  // namespace quarnel
