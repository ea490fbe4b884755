#pragma once
// What the serial tool answers: the ports it can use, or one exchange with
// its bytes made readable (control bytes written out, hex when they don't
// read as text) and advice when nothing usable came back.

#include "readout/SerialExchange.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::AgentSummary {

struct SerialPortEntry {
  std::string path;
  std::optional<std::string> device;
  bool board = false;  ///< the project board's own UART
  std::optional<std::int64_t> interface;
  friend bool operator==(const SerialPortEntry&, const SerialPortEntry&) = default;
};

struct SerialPorts {
  std::vector<SerialPortEntry> ports;
  std::string note;
  friend bool operator==(const SerialPorts&, const SerialPorts&) = default;
};

struct SerialResult {
  std::string port;
  std::int64_t baud = 0;
  std::optional<std::string> sent;
  std::int64_t receivedBytes = 0;
  std::string received;
  std::optional<std::string> receivedHex;
  SerialExchange::Stop stoppedBy = SerialExchange::Stop::time;
  double seconds = 0;  ///< two decimals
  std::optional<std::string> note;
  friend bool operator==(const SerialResult&, const SerialResult&) = default;
};

inline constexpr std::size_t serialTextLimit = 8000;  ///< characters of `received`
inline constexpr std::size_t serialHexLimit = 512;    ///< bytes of `receivedHex`

SerialResult serialResult(const SerialExchange::Result& result, const std::string& port, std::int64_t baud);
/// The listing's note for its entries.
std::string serialPortsNote(const std::vector<SerialPortEntry>& ports);

void readJson(JsonIn& in, SerialPortEntry& value);
void writeJson(JsonOut& out, const SerialPortEntry& value);
void readJson(JsonIn& in, SerialPorts& value);
void writeJson(JsonOut& out, const SerialPorts& value);
void readJson(JsonIn& in, SerialResult& value);
void writeJson(JsonOut& out, const SerialResult& value);

}  // namespace quarnel::AgentSummary
