#include "jtag/simulated/SimulatedJTAGServer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>

namespace quarnel {
namespace {

bool readExactly(int fd, void* data, std::size_t size) {
  auto* bytes = static_cast<std::uint8_t*>(data);
  while (size > 0) {
    const auto n = ::read(fd, bytes, size);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool writeAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const auto n = ::send(fd, bytes, size, MSG_NOSIGNAL);
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::uint32_t littleEndian(const std::uint8_t* bytes) {
  return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Longest shift the server takes, in bytes per vector.
constexpr std::uint32_t maxVectorBytes = 2048;

}  // namespace

SimulatedJTAGServer::SimulatedJTAGServer(Protocol protocol, std::vector<SimulatedTAP> chain)
    : protocol_(protocol), chain_(std::move(chain)) {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener_, 4);
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

SimulatedJTAGServer::~SimulatedJTAGServer() {
  stopping_ = true;
  ::shutdown(listener_, SHUT_RDWR);
  thread_.join();
  ::close(listener_);
}

void SimulatedJTAGServer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, 50) <= 0) continue;
    const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    if (protocol_ == Protocol::xvc) serveXVC(connection);
    else serveRemoteBitbang(connection);
    ::close(connection);
  }
}

bool SimulatedJTAGServer::clock(bool tms, bool tdi) {
  ++tckCycles_;
  return SimulatedTAP::clockChain(chain_, tms, tdi);
}

void SimulatedJTAGServer::serveXVC(int connection) {
  std::string command;
  char c = 0;
  while (readExactly(connection, &c, 1)) {
    command += c;
    if (command == "getinfo:") {
      const std::string info = "xvcServer_v1.0:" + std::to_string(maxVectorBytes) + "\n";
      if (!writeAll(connection, info.data(), info.size())) return;
      command.clear();
    } else if (command == "settck:") {
      std::uint8_t period[4];
      if (!readExactly(connection, period, 4) || !writeAll(connection, period, 4)) return;
      command.clear();
    } else if (command == "shift:") {
      std::uint8_t count[4];
      if (!readExactly(connection, count, 4)) return;
      const std::uint32_t bits = littleEndian(count);
      const std::uint32_t bytes = (bits + 7) / 8;
      if (bytes > maxVectorBytes) return;
      std::vector<std::uint8_t> tms(bytes), tdi(bytes), tdo(bytes, 0);
      if (!readExactly(connection, tms.data(), bytes) || !readExactly(connection, tdi.data(), bytes)) return;
      for (std::uint32_t i = 0; i < bits; ++i)
        if (clock(tms[i / 8] >> (i % 8) & 1, tdi[i / 8] >> (i % 8) & 1)) tdo[i / 8] |= 1 << (i % 8);
      if (!writeAll(connection, tdo.data(), bytes)) return;
      command.clear();
    } else if (command.size() > 8) {
      return;  // not a command this server knows
    }
  }
}

void SimulatedJTAGServer::serveRemoteBitbang(int connection) {
  int yes = 1;
  ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  bool tck = false;
  std::array<char, 4096> input{};
  std::string output;
  while (!stopping_) {
    pollfd waiting{connection, POLLIN, 0};
    if (::poll(&waiting, 1, 50) <= 0) continue;
    const auto count = ::read(connection, input.data(), input.size());
    if (count <= 0) return;
    {
      std::lock_guard lock(mutex_);
      if (!firstCommand_) firstCommand_ = std::chrono::steady_clock::now();
    }
    // Drivers send many commands at once; their answers go back together.
    output.clear();
    for (const char c : std::string_view(input.data(), static_cast<std::size_t>(count))) {
      if (c >= '0' && c <= '7') {
        const int pins = c - '0';
        const bool newTCK = pins & 4;
        if (newTCK && !tck) clock(pins & 2, pins & 1);
        tck = newTCK;
      } else if (c == 'R') {
        holdSilence();
        output += stuckHigh_ || chain_.empty() || chain_[0].tdo() ? '1' : '0';
      } else if (c == 'Q') {
        writeAll(connection, output.data(), output.size());
        return;
      }
      // 'B'/'b' (blink) and 'r'..'u' (resets) change nothing on the model.
    }
    if (!writeAll(connection, output.data(), output.size())) return;
  }
}

void SimulatedJTAGServer::silenceOnce(SimulatedTAP::State state, std::chrono::milliseconds spell) {
  std::lock_guard lock(mutex_);
  silenceState_ = state;
  silence_ = spell;
}

std::optional<std::chrono::steady_clock::time_point> SimulatedJTAGServer::firstCommand() const {
  std::lock_guard lock(mutex_);
  return firstCommand_;
}

void SimulatedJTAGServer::holdSilence() {
  std::chrono::milliseconds spell{0};
  {
    std::lock_guard lock(mutex_);
    if (!silenceState_ || chain_.empty() || chain_[0].state() != *silenceState_) return;
    silenceState_.reset();
    spell = silence_;
  }
  // Bounded: the server ends with its owner.
  const auto end = std::chrono::steady_clock::now() + spell;
  while (!stopping_ && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace quarnel
