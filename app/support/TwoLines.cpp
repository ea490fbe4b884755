/*
 * Tries one line, then the most even break between words, and only then drops words from the
 * middle. Widths are measured on the joined text, since runs of spaces collapse to one once it is
 * split.
 */
#include "support/TwoLines.hpp"

#include <algorithm>
#include <limits>

namespace quarnel {

QString twoLines(const QString& text, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(text) <= width) return text;
  const auto words = text.split(u' ', Qt::SkipEmptyParts);
  const auto joined = [&](qsizetype from, qsizetype to) { return words.mid(from, to - from).join(u' '); };
  // Stays 1 when even the first word is too wide; that word is then elided at the end.
  qsizetype split = 1;
  int shortest = std::numeric_limits<int>::max();
  for (qsizetype at = 1; at < words.size(); ++at) {
    const int first = metrics.horizontalAdvance(joined(0, at));
    if (first > width) break;
    // On a tie the earlier break stays.
    if (const int longer = std::max(first, metrics.horizontalAdvance(joined(at, words.size()))); longer < shortest) {
      shortest = longer;
      split = at;
    }
  }
  // Too long for two lines, it gives up its middle: what went wrong, up to
  // a colon that leads to why, and the end of why.
  QString second = joined(split, words.size());
  if (metrics.horizontalAdvance(second) > width) {
    for (split = 1; split < words.size() && metrics.horizontalAdvance(joined(0, split + 1)) <= width;) ++split;
    const auto lead = std::ranges::find_if(words, [](const QString& word) { return word.endsWith(u':'); });
    // With 3 words on the first line and the colon on the sixth, words 4 to 6 are kept before the
    // ellipsis; a colon already on the first line adds none.
    const qsizetype leadEnd = lead == words.end() ? split : std::max(split, qsizetype(lead - words.begin()) + 1);
    const QString kept = joined(split, leadEnd) + (leadEnd > split ? QStringLiteral(" \u2026 ") : QStringLiteral("\u2026 "));
    auto rest = words.mid(leadEnd);
    while (rest.size() > 1 && metrics.horizontalAdvance(kept + rest.join(u' ')) > width) rest.removeFirst();
    second = metrics.elidedText(kept + rest.join(u' '), Qt::ElideRight, width);
  }
  return metrics.elidedText(joined(0, split), Qt::ElideRight, width) + u'\n' + second;
}

}  // namespace quarnel
