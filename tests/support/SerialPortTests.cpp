#include "support/SerialPort.hpp"

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <thread>

namespace quarnel {
namespace {

using Failure = SerialPort::Failure;
using namespace std::chrono_literals;

struct Pty {
  int master = -1;
  std::string path;
  Pty() {
    int slave = -1;
    char name[256] = {};
    EXPECT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    path = name;
  }
  ~Pty() {
    if (master >= 0) ::close(master);
  }
  void send(std::string_view bytes) const { EXPECT_EQ(::write(master, bytes.data(), bytes.size()), ssize_t(bytes.size())); }
};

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

TEST(SerialPort, AVanishedDeviceIsClosedNotATimeOut) {
  Pty pty;
  auto port = SerialPort::open(pty.path, 9600).value();
  ::close(pty.master);
  pty.master = -1;
  EXPECT_EQ(port->readUntil(1, 1h, {}).error(), Failure{Failure::Closed{}});
}

}  // namespace
}  // namespace quarnel
