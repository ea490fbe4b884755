#pragma once
// Where and how the waveform viewer keeps its arrangement of a VCD: the
// signals shown with their radixes and analog displays, the visible span,
// the cursor and the marker, as JSON in the project's state folder.

#include "simulation/ValueFormat.hpp"
#include "simulation/Waveform.hpp"
#include "support/Files.hpp"
#include "support/Json.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

struct WaveformSavedView {
  /// How a row is drawn as a curve rather than as logic levels.
  struct Display {
    enum class Style { steps, lines };
    enum class Height { small, medium, large };
    Style style = Style::steps;
    Height height = Height::medium;
    std::optional<AnalogRange> range;  ///< none: the trace's own extent
    /// The row's height in points.
    double rowHeight() const;
    friend bool operator==(const Display&, const Display&) = default;
  };

  struct Signal {
    std::string path;
    std::optional<ValueFormat::Radix> radix;  ///< none: hex
    std::optional<Display> display;
    friend bool operator==(const Signal&, const Signal&) = default;
  };

  std::vector<Signal> signals;
  std::optional<double> start;
  std::optional<double> ticksPerPoint;
  /// Ticks, as JSON integers, exact at any time; a number with a fraction,
  /// which views once saved, is taken at its nearest tick.
  std::optional<std::uint64_t> cursor;
  std::optional<std::uint64_t> marker;

  /// "<state folder>/waves/<the VCD's path in the project>.json". A VCD
  /// outside the project folder goes by its file name and a hash of its
  /// absolute path, so two outside dumps of one name keep their own views.
  /// Touches no file but the test for which state folder exists.
  static std::optional<std::filesystem::path> fileURL(const std::filesystem::path& vcd,
                                                      const std::filesystem::path& projectFolder);
  /// Writes the view as pretty JSON to `target` beneath `projectFolder`
  /// (FolderBoundary), creating the folders it needs.
  std::expected<void, FileError> save(const std::filesystem::path& target,
                                      const std::filesystem::path& projectFolder) const;
  /// Reads a saved view; none when the file is missing or not a view.
  static std::optional<WaveformSavedView> read(const std::filesystem::path& file);

  /// The path each saved signal shows in `waveform`; none for one it lacks.
  /// A path any variable is found by stays. A path saved before references
  /// were kept whole names what those views showed: the reference cut at
  /// its first "[" (a one-bit select kept), so "top.mem" stands for
  /// "top.mem[0]", and a second "top.mem" row, which showed that one too,
  /// for the next of them, "top.mem[1]".
  std::vector<std::optional<std::string>> shownPaths(const Waveform& waveform) const;

  friend bool operator==(const WaveformSavedView&, const WaveformSavedView&) = default;
};

constexpr auto jsonNames(WaveformSavedView::Display::Style) {
  using S = WaveformSavedView::Display::Style;
  return std::array{std::pair<S, std::string_view>{S::steps, "steps"}, std::pair<S, std::string_view>{S::lines, "lines"}};
}
constexpr auto jsonNames(WaveformSavedView::Display::Height) {
  using H = WaveformSavedView::Display::Height;
  using P = std::pair<H, std::string_view>;
  return std::array{P{H::small, "small"}, P{H::medium, "medium"}, P{H::large, "large"}};
}

void readJson(JsonIn& in, WaveformSavedView::Display& display);
void writeJson(JsonOut& out, const WaveformSavedView::Display& display);
void readJson(JsonIn& in, WaveformSavedView::Signal& signal);
void writeJson(JsonOut& out, const WaveformSavedView::Signal& signal);
void readJson(JsonIn& in, WaveformSavedView& view);
void writeJson(JsonOut& out, const WaveformSavedView& view);

}  // namespace quarnel
