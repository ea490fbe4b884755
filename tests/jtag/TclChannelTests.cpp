/*
 * Checks the Tcl connection to openocd over real loopback sockets. ScriptedPort plays openocd on
 * its own thread, reading requests and sending replies as each test dictates, while the test
 * drives a TclChannel from the main thread. Both directions end a message with 0x1A. The timing
 * tests depend on real pauses, so their lengths have to stay in proportion.
 */
#include "jtag/TclChannel.hpp"

#include "jtag/JTAGSession.hpp"
#include "jtag/simulated/RemoteBitbangPeer.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <thread>

namespace quarnel {
namespace {

using namespace std::chrono_literals;

// A Tcl port that answers as the test scripts it: `serve` gets the accepted
// connection and reads and writes what it likes.
class ScriptedPort {
 public:
  explicit ScriptedPort(std::function<void(int)> serve) {
    // The listener is open before the thread starts, so a client may connect before accept has
    // been called.
    auto listener = LoopbackListener::open();
    listener_ = listener.socket;
    port_ = listener.port;
    thread_ = std::thread([this, serve = std::move(serve)] {
      int connection = ::accept(listener_, nullptr, nullptr);
      serve(connection);
      ::close(connection);
    });
  }
  ~ScriptedPort() {
    // The join waits for accept and serve to finish. A test that never connects would hang here,
    // and the listener has to stay open until then.
    thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }

  // Reads one request up to its 0x1A.
  static std::string request(int connection) {
    std::string text;
    // Reading byte by byte leaves a following request in the socket. A closed connection also ends
    // the loop and returns what has arrived.
    char c = 0;
    while (::read(connection, &c, 1) == 1 && c != '\x1a') text += c;
    return text;
  }
  static void send(int connection, std::string_view bytes) {
    ASSERT_EQ(::write(connection, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

 private:
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

TEST(TclChannel, RepliesAreMatchedToRequestsInOrderHoweverTheyArrive) {
  ScriptedPort port([](int c) {
    ScriptedPort::request(c);
    ScriptedPort::send(c, std::string("first\x1a") + "sec");  // two replies, the second in pieces
    std::this_thread::sleep_for(20ms);
    // The rest of the second reply is sent without waiting for request b, so it may arrive before
    // the channel has asked.
    ScriptedPort::send(c, "ond\x1a");
    ScriptedPort::request(c);
    ScriptedPort::request(c);
    ScriptedPort::send(c, "third\x1a");
  });
  TclChannel channel(port.port());
  ASSERT_TRUE(channel.connect());
  EXPECT_EQ(channel.commandRoundTrip("a\x1a"), "first");
  EXPECT_EQ(channel.commandRoundTrip("b\x1a"), "second");
  EXPECT_EQ(channel.commandRoundTrip("c\x1a"), "third");
}

TEST(TclChannel, ASilentPortIsATimeOutAndItsLateReplyIsNotTakenForTheNext) {
  ScriptedPort port([](int c) {
    ScriptedPort::request(c);
    std::this_thread::sleep_for(150ms);
    ScriptedPort::send(c, "late\x1a");
    ScriptedPort::request(c);
    ScriptedPort::send(c, "on time\x1a");
  });
  TclChannel channel(port.port(), 50ms);
  ASSERT_TRUE(channel.connect());
  auto lost = channel.commandRoundTrip("a\x1a");
  ASSERT_FALSE(lost);
  EXPECT_EQ(lost.error().message(), "openocd didn't answer within 50 ms");
  // The late reply comes about 150 ms after request a. The 50 ms limit and this pause add up to
  // 200 ms, so it has arrived before b is sent and must be discarded.
  std::this_thread::sleep_for(150ms);
  EXPECT_EQ(channel.commandRoundTrip("b\x1a"), "on time");
}

TEST(TclChannel, ClosedRefusedAndDroppedConnectionsAreReportedInWords) {
  // The script returns after one request without replying, which closes the connection while the
  // channel is waiting.
  ScriptedPort port([](int c) { ScriptedPort::request(c); });
  TclChannel channel(port.port());
  ASSERT_TRUE(channel.connect());
  EXPECT_EQ(channel.commandRoundTrip("a\x1a").error().message(), "openocd closed the connection");
  channel.closeWith("shutdown\x1a");
  EXPECT_EQ(channel.commandRoundTrip("a\x1a").error().message(), "not connected");

  // Nothing listens on this port, so the connection is refused.
  auto unused = JTAGSession::freeLocalPort();
  ASSERT_TRUE(unused);
  TclChannel nobody(*unused);
  EXPECT_EQ(nobody.connect().error().message(),
            "openocd's Tcl port " + std::to_string(*unused) + " refused the connection");
}

}  // namespace
}  // namespace quarnel
