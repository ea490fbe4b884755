#pragma once
// Which columns the pin planner's table has, their titles and widths: the
// project's constraint format decides the I/O standard, pull and drive
// columns, the package data the bank column, a running pin monitor the
// live one, and a board whether pins come from its signals or the package.

#include "boards/PinOptions.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

struct PinColumns {
  enum class Column { port, direction, pin, live, bank, signal, ioStandard, pull, drive, status };
  struct Header {
    std::string title;
    int width = 0;
    friend bool operator==(const Header&, const Header&) = default;
  };

  /// What the constraint format can write; none without a format.
  std::optional<PinOptions> options;
  bool live = false;
  bool banks = false;
  /// Pins are picked from the package: there is no board.
  bool packagePicker = false;
  friend bool operator==(const PinColumns&, const PinColumns&) = default;

  /// The widths by column index; the live and bank columns come last
  /// here though they stand after the pin on screen.
  static constexpr std::array<int, 10> widths{150, 70, 110, 200, 100, 90, 70, 150, 170, 50};
  static int width(Column column);

  bool has(Column column) const;
  /// The columns present, left to right.
  std::vector<Column> present() const;
  std::vector<Header> headers() const;
};

}  // namespace quarnel
