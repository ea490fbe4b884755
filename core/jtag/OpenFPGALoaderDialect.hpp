#pragma once
// What the installed openFPGALoader accepts where its releases differ.

#include <filesystem>
#include <string>
#include <string_view>

namespace quarnel {

struct OpenFPGALoaderDialect {
  /// The option that selects a probe by its USB serial number: releases
  /// up to 0.10 know only "--ftdi-serial".
  std::string serialOption = "--usb-serial-num";

  /// The dialect of the tool whose `--help` printed `helpText`.
  static OpenFPGALoaderDialect fromHelp(std::string_view helpText);
  /// The dialect of the installed tool, asked once per executable.
  static OpenFPGALoaderDialect detect(const std::filesystem::path& executable);

  friend bool operator==(const OpenFPGALoaderDialect&, const OpenFPGALoaderDialect&) = default;
};

}  // namespace quarnel
