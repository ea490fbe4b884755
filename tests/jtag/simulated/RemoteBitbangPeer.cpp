#include "jtag/simulated/RemoteBitbangPeer.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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
    : irLength_(tap.irLength()), idcode_(tap.idcode()), liveInstruction_(liveInstruction), liveLength_(liveLength) {
  // The server is made after the register that reads its clock count, and
  // no driver can connect before it exists.
  if (liveLength > 0)
    tap.addRegister(liveInstruction, [this, liveLength] {
      auto levels = pinLevels(clocks(), liveLength);
      std::lock_guard lock(mutex_);
      captures_.push_back(levels);
      return levels;
    });
  server_ = std::make_unique<SimulatedJTAGServer>(SimulatedJTAGServer::Protocol::remoteBitbang,
                                                  std::vector<SimulatedTAP>{std::move(tap)});
  if (stuckHigh) server_->holdTDOHigh();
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
  const auto ir = irLength_;
  std::string pins = "(" + std::to_string(liveLength_ - 1) + " downto 0)";
  std::string text = "-- the simulated chip\nentity SIMULATED is\n  generic (PHYSICAL_PIN_MAP : string := \"PKG\");\n"
                     "  port (TCK, TMS, TDI: in bit; TDO: out bit; P: inout bit_vector" + pins + ");\n"
                     "  use STD_1149_1_2001.all;\n"
                     "  attribute INSTRUCTION_LENGTH of SIMULATED: entity is " + std::to_string(ir) + ";\n"
                     "  attribute INSTRUCTION_OPCODE of SIMULATED: entity is\n"
                     "    \"BYPASS (" + binary(~0ull, ir) + ")\" &\n"
                     "    \", SAMPLE (" + binary(liveInstruction_, ir) + ")\";\n";
  if (idcode_) text += "  attribute IDCODE_REGISTER of SIMULATED: entity is \"" + binary(*idcode_, 32) + "\";\n";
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

JTAGSession::Arguments remoteBitbangArguments(int port, std::int64_t irLength) {
  return [port, irLength](std::int64_t tclPort) {
    return OpenOCD::sessionCommands({"adapter driver remote_bitbang", "remote_bitbang host localhost",
                                     "remote_bitbang port " + std::to_string(port), "adapter speed 1000"},
                                    irLength, tclPort)
        .arguments;
  };
}

}  // namespace quarnel
