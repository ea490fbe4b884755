// Fuzz target: any output of yosys, nextpnr, the packers, Vivado and
// Quartus reads as findings, and any nextpnr report as its contents or an
// error.

#include "flow/NextpnrReport.hpp"
#include "flow/ToolLogParser.hpp"
#include "flow/VendorLogReader.hpp"

#include <cstdint>
#include <string_view>

using namespace quarnel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)ToolLogParser::yosys(text, "yosys");
  (void)ToolLogParser::nextpnr(text, "nextpnr-ice40", std::string("constraints/board.pcf"));
  (void)ToolLogParser::pack(text, "icepack");
  (void)VendorLogReader::vivado(text, std::string("/remote/build"));
  (void)VendorLogReader::quartus(text, std::nullopt);
  (void)NextpnrReport::read(text);
  return 0;
}
