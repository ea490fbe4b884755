// Fuzz target: any bytes kicad-cli's export hands back read as a netlist or
// an error; a netlist that reads compares with itself as unchanged, becomes
// a module, and keeps its value through its JSON form.

#include "common/FuzzInput.hpp"
#include "schematic/KiCadNetlist.hpp"
#include "schematic/NetlistDiff.hpp"
#include "schematic/SchematicToVerilog.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quarnel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto netlist = KiCadNetlist::parse(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!netlist) return (void)netlist.error().message(), 0;
  if (!NetlistDiff::texts(NetlistDiff::make(*netlist, *netlist).changes).empty()) std::abort();
  (void)SchematicToVerilog::generate("top", *netlist, {});
  fuzz::mustReadBack(*netlist);
  return 0;
}
