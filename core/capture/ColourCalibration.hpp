#pragma once
// How a capture adapter changes colours: three rows of four coefficients
// that predict the delivered red, green and blue of a pixel from the pixel
// the design sends, fitted by least squares from a pair of frames.

#include "capture/CapturedFrame.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace quarnel {

class JsonIn;
class JsonOut;

struct ColourCalibration {
  using Row = std::vector<double>;
  std::vector<Row> rows;

  static ColourCalibration identity() { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}; }

  /// Three rows of at least four finite numbers: what the comparison can
  /// apply. A stored calibration that isn't is treated as none.
  bool isUsable() const;

  /// The channel a row predicts for an expected pixel, clamped to 0…255.
  static double predict(const Row& row, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
  /// All three predicted channels within 4…251.
  static bool predictsInRange(const ColourCalibration& calibration, std::uint8_t red, std::uint8_t green,
                              std::uint8_t blue);

  /// Least squares over every `step`-th pixel whose captured channels all
  /// lie within 1…254; none when the samples don't determine the rows.
  static std::optional<ColourCalibration> fit(const CapturedFrame& expected, const CapturedFrame& captured,
                                              std::int64_t step);
  /// The same over the pixels `first` predicts within 4…251.
  static std::optional<ColourCalibration> refit(const CapturedFrame& expected, const CapturedFrame& captured,
                                                std::int64_t step, const ColourCalibration& first);
  /// fit, then refit where it gives a result.
  static std::optional<ColourCalibration> make(const CapturedFrame& expected, const CapturedFrame& captured);

  /// Gauss-Jordan with partial pivoting; none for a pivot of at most 1e-6
  /// or a solution that isn't finite.
  static std::optional<std::array<double, 4>> solve(std::array<std::array<double, 4>, 4> matrix,
                                                    std::array<double, 4> rhs);

  friend bool operator==(const ColourCalibration&, const ColourCalibration&) = default;
};

void readJson(JsonIn& in, ColourCalibration& calibration);
void writeJson(JsonOut& out, const ColourCalibration& calibration);

}  // namespace quarnel
