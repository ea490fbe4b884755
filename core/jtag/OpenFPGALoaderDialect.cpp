/*
 * Picks the serial-number option from the tool's help text; the default gives way only when the
 * help names the old option and not the new one, so empty help keeps it.
 */
#include "jtag/OpenFPGALoaderDialect.hpp"

#include "tools/Runner.hpp"

namespace quarnel {

OpenFPGALoaderDialect OpenFPGALoaderDialect::fromHelp(std::string_view helpText) {
  OpenFPGALoaderDialect dialect;
  if (!helpText.contains("--usb-serial-num") && helpText.contains("--ftdi-serial"))
    dialect.serialOption = "--ftdi-serial";
  return dialect;
}

OpenFPGALoaderDialect OpenFPGALoaderDialect::detect(const std::filesystem::path& executable) {
  return fromHelp(Runner::probe(executable, {"--help"}));
}

}  // namespace quarnel
