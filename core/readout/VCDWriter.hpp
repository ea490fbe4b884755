#pragma once
// Analyzer captures as VCD text: the probes in a scope tree that follows
// their dotted paths, plus a one-bit variable that marks the trigger sample.

#include "readout/LACapture.hpp"
#include "support/Date.hpp"
#include "support/Files.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace quarnel {

struct VCDWriter {
  /// Numbers are written without locale; `source` says where the samples
  /// were read (the UART's port, ...).
  static std::string write(const LACapture& capture, const std::string& topScope, Date date,
                           const std::optional<std::string>& source);

  /// Writes the text as a new file "build/.reports/captures/capture-<UTC
  /// date>.vcd" under the project folder ("-2", "-3" added when a capture
  /// of the same second is there) and gives the file's location.
  static std::expected<std::filesystem::path, FileError> save(const std::filesystem::path& projectFolder,
                                                              const std::string& text, Date date);
};

}  // namespace quarnel
