#pragma once
// Text from the core (UTF-8 in std::string) as Qt shows it.

#include "support/Utf8.hpp"

#include <QString>

#include <cstddef>
#include <string_view>

namespace quarnel {

inline QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

/// The most of a failure sentence that a label is given, in bytes: a label
/// that wraps its words lays its whole text out again at every resize, and
/// a sentence of megabytes holds the window up for seconds.
inline constexpr std::size_t shownSentenceBytes = 2000;

/// A failure sentence as a label shows it: at most `shownSentenceBytes` of
/// it, cut between characters, with "…" after them when something was cut.
inline QString sentenceText(std::string_view text) { return fromUtf8(Utf8::shortened(text, shownSentenceBytes)); }

}  // namespace quarnel
