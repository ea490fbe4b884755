#include "jtag/OpenFPGALoaderDialect.hpp"

namespace quarnel {

OpenFPGALoaderDialect OpenFPGALoaderDialect::fromHelp(std::string_view helpText) {
  OpenFPGALoaderDialect dialect;
  if (!helpText.contains("--usb-serial-num") && helpText.contains("--ftdi-serial"))
    dialect.serialOption = "--ftdi-serial";
  return dialect;
}

}  // namespace quarnel
