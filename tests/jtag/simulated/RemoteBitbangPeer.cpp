#include "jtag/simulated/RemoteBitbangPeer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <string>

namespace quarnel {

LoopbackListener LoopbackListener::open() {
  LoopbackListener listener{::socket(AF_INET, SOCK_STREAM, 0), 0};
  int yes = 1;
  ::setsockopt(listener.socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(listener.socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(listener.socket, reinterpret_cast<sockaddr*>(&address), &length);
  listener.port = ntohs(address.sin_port);
  ::listen(listener.socket, 4);
  return listener;
}

RemoteBitbangPeer::RemoteBitbangPeer(SimulatedTAP tap, std::uint64_t liveInstruction,
                                     std::int64_t liveLength, bool stuckHigh)
    : tap_(std::move(tap)), liveInstruction_(liveInstruction), liveLength_(liveLength), stuckHigh_(stuckHigh) {
  if (liveLength > 0)
    tap_.addRegister(liveInstruction, [this, liveLength] {
      auto levels = pinLevels(clocks_, liveLength);
      std::lock_guard lock(mutex_);
      captures_.push_back(levels);
      return levels;
    });
  auto listener = LoopbackListener::open();
  listener_ = listener.socket;
  port_ = listener.port;
  thread_ = std::thread([this] { serve(); });
}

RemoteBitbangPeer::~RemoteBitbangPeer() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  ::close(listener_);
}

std::vector<std::vector<bool>> RemoteBitbangPeer::captures() const {
  std::lock_guard lock(mutex_);
  return captures_;
}

std::vector<bool> RemoteBitbangPeer::pinLevels(std::uint64_t tck, std::int64_t length) {
  std::vector<bool> levels;
  for (std::int64_t pin = 0; pin < length; ++pin)
    levels.push_back(((tck / 64 + static_cast<std::uint64_t>(pin) * 5) % 7) < 3);
  return levels;
}

std::string RemoteBitbangPeer::bsdl() const {
  auto binary = [](std::uint64_t value, std::int64_t width) {
    std::string text;
    for (auto bit = width - 1; bit >= 0; --bit) text += (value >> bit) & 1 ? '1' : '0';
    return text;
  };
  const auto ir = tap_.irLength();
  std::string pins = "(" + std::to_string(liveLength_ - 1) + " downto 0)";
  std::string text = "-- the simulated chip\nentity SIMULATED is\n  generic (PHYSICAL_PIN_MAP : string := \"PKG\");\n"
                     "  port (TCK, TMS, TDI: in bit; TDO: out bit; P: inout bit_vector" + pins + ");\n"
                     "  use STD_1149_1_2001.all;\n"
                     "  attribute INSTRUCTION_LENGTH of SIMULATED: entity is " + std::to_string(ir) + ";\n"
                     "  attribute INSTRUCTION_OPCODE of SIMULATED: entity is\n"
                     "    \"BYPASS (" + binary(~0ull, ir) + ")\" &\n"
                     "    \", SAMPLE (" + binary(liveInstruction_, ir) + ")\";\n";
  if (tap_.idcode()) text += "  attribute IDCODE_REGISTER of SIMULATED: entity is \"" + binary(*tap_.idcode(), 32) + "\";\n";
  text += "  attribute BOUNDARY_LENGTH of SIMULATED: entity is " + std::to_string(liveLength_) + ";\n"
          "  attribute BOUNDARY_REGISTER of SIMULATED: entity is\n";
  std::string pinMap;
  for (std::int64_t cell = 0; cell < liveLength_; ++cell) {
    text += "    \"" + std::to_string(cell) + " (BC_4, P(" + std::to_string(cell) + "), input, X)" +
            (cell + 1 < liveLength_ ? ",\" &\n" : "\";\n");
    pinMap += (cell ? ", " : "") + std::string("A") + std::to_string(liveLength_ - cell);
  }
  text += "  constant PKG: PIN_MAP_STRING := \"TCK:T1, TMS:T2, TDI:T3, TDO:T4, P:(" + pinMap + ")\";\n"
          "end SIMULATED;\n";
  return text;
}

void RemoteBitbangPeer::serve() {
  while (!stopping_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, 50) <= 0) continue;
    int connection = ::accept(listener_, nullptr, nullptr);
    if (connection < 0) continue;
    int yes = 1;
    ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    handle(connection);
    ::close(connection);
  }
}

void RemoteBitbangPeer::handle(int connection) {
  bool tck = false;
  std::array<char, 4096> input{};
  std::string output;
  while (!stopping_) {
    pollfd waiting{connection, POLLIN, 0};
    if (::poll(&waiting, 1, 50) <= 0) continue;
    auto count = ::read(connection, input.data(), input.size());
    if (count <= 0) return;
    {
      std::lock_guard lock(mutex_);
      if (!firstCommand_) firstCommand_ = std::chrono::steady_clock::now();
    }
    output.clear();
    for (char c : std::string_view(input.data(), static_cast<std::size_t>(count))) {
      if (c >= '0' && c <= '7') {
        int bits = c - '0';
        bool rising = !tck && (bits & 4);
        tck = (bits & 4) != 0;
        if (rising) {
          tap_.clock((bits & 2) != 0, (bits & 1) != 0);
          ++clocks_;
        }
      } else if (c == 'R') {
        holdSilence();
        output += stuckHigh_ || tap_.tdo() ? '1' : '0';
      } else if (c == 'Q') {
        return;
      }
    }
    if (!output.empty() && ::write(connection, output.data(), output.size()) < 0) return;
  }
}

void RemoteBitbangPeer::silenceOnce(SimulatedTAP::State state, std::chrono::milliseconds spell) {
  std::lock_guard lock(mutex_);
  silenceState_ = state;
  silence_ = spell;
}

std::optional<std::chrono::steady_clock::time_point> RemoteBitbangPeer::firstCommand() const {
  std::lock_guard lock(mutex_);
  return firstCommand_;
}

void RemoteBitbangPeer::holdSilence() {
  std::chrono::milliseconds spell{0};
  {
    std::lock_guard lock(mutex_);
    if (!silenceState_ || tap_.state() != *silenceState_) return;
    silenceState_.reset();
    spell = silence_;
  }
  // Bounded: the peer ends with its owner.
  const auto end = std::chrono::steady_clock::now() + spell;
  while (!stopping_ && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

JTAGSession::Arguments remoteBitbangArguments(int port, std::int64_t irLength) {
  return [port, irLength](std::int64_t tclPort) {
    return OpenOCD::sessionCommands({"adapter driver remote_bitbang", "remote_bitbang host localhost",
                                     "remote_bitbang port " + std::to_string(port), "adapter speed 1000"},
                                    irLength, tclPort)
        .arguments;
  };
}

}  // namespace quarnel
