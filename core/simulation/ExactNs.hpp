#pragma once
// A time in nanoseconds as decimal digits, every one kept. The times a
// caller names and a dump's ticks meet in it exactly: a double misses
// both, since 0.1 ns is no double, and a dump counted in 10^-11 ns holds
// 10^17 ticks in a millisecond, past the 2^53 a double counts one by one.

#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

struct ExactNs {
  __extension__ using Count = unsigned __int128;

  std::string digits;  ///< without the point or leading zeros; "" for 0
  int decimals = 0;    ///< how many of `digits` follow the point; no trailing zeros among them

  /// Digits with at most one point among them ("12", "0.5", "3."); none for
  /// another text or a number past 38 digits.
  static std::optional<ExactNs> read(std::string_view text);
  /// The shortest decimal that reads back as `ns`, which is the number a
  /// caller wrote (1000000, 0.1) when it had at most 15 digits; 0 for a
  /// negative time or no number, none past 38 digits (1e300, infinity).
  static std::optional<ExactNs> of(double ns);
  /// `count` 10^-decimals of a nanosecond.
  static ExactNs counted(Count count, int decimals);

  /// At most `places` decimals, halves up.
  ExactNs rounded(int places) const;
  /// The digits as one number, the time in 10^-decimals of a nanosecond.
  Count value() const;
  /// "1.0000004", "0": what `read` reads back.
  std::string text() const;
  /// The nearest double.
  double number() const;

  friend bool operator==(const ExactNs&, const ExactNs&) = default;
};

}  // namespace quarnel
