#pragma once
// How a capture adapter changes colours: three rows of four coefficients
// that predict the delivered red, green and blue of a pixel from the pixel
// the design sends, fitted by least squares from a pair of frames.

#include "avcapture/CapturedFrame.hpp"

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
  /// predict for every pixel of a frame: the rows' products of each channel
  /// value in tables, summed in predict's order, so a pixel's prediction is
  /// the same to the last bit. `calibration` must be usable.
  class Predictor {
  public:
    explicit Predictor(const ColourCalibration& calibration);
    /// channel 0…2 of the expected pixel `rgb`
    double operator()(std::size_t channel, const std::uint8_t* rgb) const {
      const auto& p = product_[channel];
      const double value = ((p[0][rgb[0]] + p[1][rgb[1]]) + p[2][rgb[2]]) + offset_[channel];
      return value < 0.0 ? 0.0 : value > 255.0 ? 255.0 : value;
    }
    bool inRange(const std::uint8_t* rgb) const;

  private:
    std::array<std::array<std::array<double, 256>, 3>, 3> product_{};
    std::array<double, 3> offset_{};
  };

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
