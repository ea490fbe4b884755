#pragma once
// Where the waveform viewer keeps its view of a VCD: the signals shown,
// their formats and the visible range, in the project's state folder.

#include <filesystem>
#include <optional>

namespace quarnel {

struct WaveformSavedView {
  /// "<state folder>/waves/<the VCD's path in the project>.json"; a VCD
  /// outside the project folder goes by its file name. Touches no file but
  /// the test for which state folder exists.
  static std::optional<std::filesystem::path> fileURL(const std::filesystem::path& vcd,
                                                      const std::filesystem::path& projectFolder);
};

}  // namespace quarnel
