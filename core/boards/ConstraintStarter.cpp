// The starter constraint file of a project that has no board yet.
#include "boards/ConstraintReader.hpp"

#include <vector>

namespace quarnel {

namespace {

std::vector<std::string_view> examples(ConstraintFormat format) {
  switch (format) {
    case ConstraintFormat::pcf: return {"set_io led 11", "set_frequency clk 12"};
    case ConstraintFormat::lpf:
      return {R"(LOCATE COMP "led" SITE "B2";)", R"(IOBUF PORT "led" IO_TYPE=LVCMOS33;)",
              R"(FREQUENCY PORT "clk" 25 MHZ;)"};
    case ConstraintFormat::cst: return {R"(IO_LOC "led" 10;)", R"(IO_PORT "led" IO_TYPE=LVCMOS33;)"};
    case ConstraintFormat::ccf: return {R"(Net "led" Loc = "IO_EB_B1";)"};
    case ConstraintFormat::xdc:
      return {"set_property -dict { PACKAGE_PIN H4 IOSTANDARD LVCMOS33 } [get_ports {led}]",
              "create_clock -name clk -period 10.000 [get_ports {clk}]"};
    case ConstraintFormat::qsf:
      return {"set_location_assignment PIN_A8 -to led", R"(set_instance_assignment -name IO_STANDARD "3.3-V LVTTL" -to led)"};
  }
  return {};
}

}  // namespace

std::string ConstraintReader::pinConstraintsStarter(ConstraintFormat format, std::string_view deviceName) {
  const std::string comment = format == ConstraintFormat::cst ? "//" : "#";
  std::string text = comment + " Pin constraints for the " + std::string(deviceName) + ".\n" + comment +
                     " One line per top-level port, for example:\n";
  for (const auto example : examples(format)) text += comment + "   " + std::string(example) + "\n";
  return text;
}

}  // namespace quarnel
