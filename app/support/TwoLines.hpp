#pragma once
// A status or problem line in at most two lines of a width.

#include <QFontMetrics>
#include <QString>

namespace quarnel {

/// `text` in one line of `width`, else broken between two words into two
/// lines as even as they come; longer still, the first line as full as it
/// goes and the second what went wrong up to a colon, then the end of why
/// after an ellipsis, whole words each: never cut before its reason.
QString twoLines(const QString& text, const QFontMetrics& metrics, int width);

}  // namespace quarnel
