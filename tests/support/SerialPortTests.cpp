#include "support/SerialPort.hpp"

#include "common/PseudoTerminal.hpp"

#include <gtest/gtest.h>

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
  auto port = SerialPort::open(pty.path, 1'234'567);
  ASSERT_TRUE(port.has_value()) << port.error().message();
  EXPECT_EQ((*port)->baud(), 1'234'567);
  const auto second = SerialPort::open(pty.path, 115200);
  ASSERT_FALSE(second.has_value());
  EXPECT_TRUE(std::holds_alternative<Failure::Open>(second.error().value)) << second.error().message();
  EXPECT_TRUE(std::holds_alternative<Failure::Open>(SerialPort::open("/nonexistent/tty", 9600).error().value));

  ASSERT_TRUE((*port)->write({'h', 'i'}, 1s, {}).has_value());
  char echoed[2] = {};
  ASSERT_EQ(::read(pty.master, echoed, 2), 2);
  EXPECT_EQ(std::string(echoed, 2), "hi");

  pty.send("stale");
  std::this_thread::sleep_for(20ms);
  (*port)->discardInput();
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
  EXPECT_EQ(port->readUntil(8, 100ms, {}).error(), (Failure{Failure::Timeout{3}}));

  std::stop_source stop;
  std::jthread canceller([&] {
    std::this_thread::sleep_for(50ms);
    stop.request_stop();
  });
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
  EXPECT_EQ(port->read(4, 1s, {}), (SerialPort::Bytes{'a', 'b', 'c', 'd'}));
  EXPECT_EQ(port->read(4096, 1s, {}), (SerialPort::Bytes{'e', 'f'})) << "no waiting for more than arrived";
}

TEST(SerialPort, AVanishedDeviceIsClosedNotATimeOut) {
  Pty pty;
  auto port = SerialPort::open(pty.path, 9600).value();
  pty.unplug();
  EXPECT_EQ(port->readUntil(1, 1h, {}).error(), Failure{Failure::Closed{}});
  EXPECT_EQ(port->read(1, 1h, {}).error(), Failure{Failure::Closed{}});
}

}  // namespace
}  // namespace quarnel
