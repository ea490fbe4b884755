#include "viewers/waveform/WaveformRenderer.hpp"

#include "simulation/WaveformLayout.hpp"
#include "support/StandingWorkers.hpp"
#include "viewers/ViewerControls.hpp"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QRawFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QStaticText>
#include <QHash>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quarnel {

namespace {

using Palette = ViewerPalette;

void line(QPainter& painter, const QColor& color, double width, QPointF a, QPointF b) {
  painter.setPen(QPen(color, width, Qt::SolidLine, Qt::FlatCap));
  painter.drawLine(a, b);
}

/// Texts laid out once per font and kept across frames: shaping a text
/// costs more than drawing it, and a frame shows mostly the texts of the
/// one before. Painting happens on the main thread only.
class TextLayouts {
 public:
  struct Layout {
    QStaticText text;
    double advance = 0;
  };

  static TextLayouts& of(const QFont& font) {
    static std::vector<std::pair<QFont, std::unique_ptr<TextLayouts>>> byFont;
    for (auto& [known, layouts] : byFont)
      if (known == font) return *layouts;
    return *byFont.emplace_back(font, std::make_unique<TextLayouts>(font)).second;
  }

  explicit TextLayouts(const QFont& font) : font_(font), metrics_(font) { keepGlyphs(); }

  /// A text with its width as drawn, measured once for both the fit and
  /// the drawing.
  struct Measured {
    QString value;
    double advance = 0;
    bool fromGlyphs = false;
  };

  Measured measure(QString value) {
    if (const auto width = glyphAdvance(value)) return {std::move(value), *width, true};
    const double width = (*this)[value].advance;
    return {std::move(value), width, false};
  }

  /// Draws `text` with its box's top left at `at`.
  void draw(QPainter& painter, QPointF at, const Measured& text) {
    if (text.fromGlyphs) return drawGlyphs(painter, at, text.value, text.value.size(), false);
    painter.drawStaticText(at, (*this)[text.value].text);
  }

  /// Draws as much of `text` as fits `width` followed by an ellipsis,
  /// when it is set from kept glyphs; false when it is not.
  bool drawCut(QPainter& painter, QPointF at, const Measured& text, double width) {
    if (!hasEllipsis_ || !text.fromGlyphs) return false;
    qsizetype kept = 0;
    for (double x = ellipsisAdvance_; kept < text.value.size(); ++kept) {
      x += advances_[text.value[kept].unicode()];
      if (x > width) break;
    }
    drawGlyphs(painter, at, text.value, kept, true);
    return true;
  }

  const Layout& operator[](const QString& value) {
    if (const auto found = layouts_.constFind(value); found != layouts_.constEnd()) return *found;
    // Values of wide buses are many: past a bound the kept texts start over.
    if (layouts_.size() >= 8192) layouts_.clear();
    Layout layout{QStaticText(value), metrics_.horizontalAdvance(value)};
    layout.text.setTextFormat(Qt::PlainText);
    layout.text.prepare(QTransform(), font_);
    return *layouts_.insert(value, std::move(layout));
  }

  const QFontMetricsF& metrics() const { return metrics_; }

 private:
  // Printable ASCII in a fixed-pitch font is set from glyphs kept per
  // character, with no shaping: a scroll brings hundreds of bus values the
  // frame before never showed, and laying each out cost more than the
  // frame's drawing.
  // The font's own word on its pitch is not trusted: fontconfig reports
  // common monospaced faces as proportional, so equal advances decide.
  void keepGlyphs() {
    raw_ = QRawFont::fromFont(font_);
    if (!raw_.isValid()) return;
    for (char16_t c = firstGlyph; c < glyphs_.size(); ++c) {
      const auto indexes = raw_.glyphIndexesForString(QString(QChar(c)));
      if (indexes.size() != 1 || indexes[0] == 0) return;
      glyphs_[c] = indexes[0];
      advances_[c] = raw_.advancesForGlyphIndexes(indexes).value(0).x();
      if (advances_[c] != advances_[firstGlyph]) return;
    }
    hasGlyphs_ = true;
    const auto ellipsis = raw_.glyphIndexesForString(QString(QChar(0x2026)));
    if (ellipsis.size() == 1 && ellipsis[0] != 0) {
      ellipsis_ = ellipsis[0];
      ellipsisAdvance_ = raw_.advancesForGlyphIndexes(ellipsis).value(0).x();
      hasEllipsis_ = true;
    }
  }

  std::optional<double> glyphAdvance(const QString& value) const {
    if (!hasGlyphs_) return std::nullopt;
    double width = 0;
    for (const QChar c : value) {
      if (c.unicode() < firstGlyph || c.unicode() >= glyphs_.size()) return std::nullopt;
      width += advances_[c.unicode()];
    }
    return width;
  }

  void drawGlyphs(QPainter& painter, QPointF at, const QString& value, qsizetype count, bool cut) {
    const qsizetype n = count + (cut ? 1 : 0);
    QList<quint32> indexes(n);
    QList<QPointF> positions(n);
    double x = 0;
    for (qsizetype i = 0; i < count; ++i) {
      const auto c = std::size_t(value[i].unicode());
      indexes[i] = glyphs_[c];
      positions[i] = QPointF(x, 0);
      x += advances_[c];
    }
    if (cut) {
      indexes[count] = ellipsis_;
      positions[count] = QPointF(x, 0);
    }
    QGlyphRun run;
    run.setRawFont(raw_);
    run.setGlyphIndexes(indexes);
    run.setPositions(positions);
    painter.drawGlyphRun(QPointF(at.x(), at.y() + metrics_.ascent()), run);
  }

  static constexpr char16_t firstGlyph = 32;
  QFont font_;
  QFontMetricsF metrics_;
  QHash<QString, Layout> layouts_;
  QRawFont raw_;
  bool hasGlyphs_ = false;
  bool hasEllipsis_ = false;
  quint32 ellipsis_ = 0;
  double ellipsisAdvance_ = 0;
  std::array<quint32, 127> glyphs_{};
  std::array<double, 127> advances_{};
};

double advance(const QFont& font, const QString& value) { return TextLayouts::of(font).measure(value).advance; }

/// Text cut with an ellipsis to its box, drawn from the box's top left in
/// the painter's font and pen.
void measuredText(QPainter& painter, TextLayouts& layouts, const QRectF& box, const TextLayouts::Measured& value,
                  Qt::TextElideMode elide = Qt::ElideRight) {
  if (box.width() <= 0) return;
  if (value.advance <= box.width()) {
    layouts.draw(painter, box.topLeft(), value);
    return;
  }
  if (elide == Qt::ElideRight && layouts.drawCut(painter, box.topLeft(), value, box.width())) return;
  // Cut texts go to the painter at their baseline: text drawn into a box
  // is laid out first, which costs more than the drawing.
  const QFontMetricsF& metrics = layouts.metrics();
  painter.drawText(QPointF(box.left(), box.top() + metrics.ascent()),
                   metrics.elidedText(value.value, elide, box.width()));
}

void text(QPainter& painter, const QFont& font, const QColor& color, const QRectF& box, const QString& value,
          Qt::TextElideMode elide = Qt::ElideRight) {
  if (box.width() <= 0) return;
  auto& layouts = TextLayouts::of(font);
  painter.setFont(font);
  painter.setPen(color);
  measuredText(painter, layouts, box, layouts.measure(value), elide);
}

/// Points at least between ruler ticks.
constexpr double tickGap = 90;

double boxHeight(const QFont& font) { return font.pointSizeF() * 1.4; }

double timeFemtoseconds(const Waveform& waveform, double ticks) {
  return waveform.timescale.femtosecondsPerTime() * ticks;
}

}  // namespace

QFont WaveformRenderer::nameFont() {
  static const QFont font = [] {
    QFont f = QGuiApplication::font();
    f.setPointSizeF(10);
    return f;
  }();
  return font;
}

QFont WaveformRenderer::valueFont() {
  static const QFont font = [] {
    return monospacedFont(9);
  }();
  return font;
}

QFont WaveformRenderer::rulerFont() { return valueFont(); }

QString WaveformRenderer::label(const Waveform::Variable& variable) {
  return QString::fromStdString(std::string(variable.shownName()) + variable.nameWithRange().substr(variable.name.size()));
}

std::string WaveformRenderer::axisText(double value) {
  if (value == std::round(value) && std::abs(value) < 1e15) return fmt::format("{}", std::int64_t(value));
  return fmt::format("{:.4g}", value);
}

std::optional<WaveformRenderer::Flag> WaveformRenderer::timeFlag(double time) const {
  if (!waveform) return std::nullopt;
  const double x = xOf(time);
  if (!(x >= nameWidth && x <= size.width())) return std::nullopt;
  const double ticks = std::trunc(std::max(time, 0.0));
  const QString flagText = QString::fromStdString(formatSignificant(timeFemtoseconds(*waveform, ticks)));
  const double w = advance(rulerFont(), flagText) + 8;
  double left = x + 2;
  if (left + w > size.width()) left = x - 2 - w;
  return Flag{flagText, QRectF(left, 3, w, rulerHeight - 8), x};
}

void WaveformRenderer::draw(QPainter& painter, const Palette& palette) const {
  // The workers draw into the image's pixels with painters of their own,
  // which know nothing of this one's transform or clip.
  const bool plainImage = workers && painter.device()->devType() == QInternal::Image &&
                          painter.transform().isIdentity() && !painter.hasClipping();
  painter.save();
  // What spans the whole height (backgrounds, grid lines, the cursor and
  // marker lines) is drawn opaque on whole pixels without antialiasing:
  // the painter blends a tall antialiased shape in a thread pool and waits
  // for it, milliseconds apiece on a busy machine. Rows are short enough
  // to be antialiased in place.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillRect(QRectF(QPointF(0, 0), size), palette.textBackground);
  painter.fillRect(QRectF(0, 0, nameWidth, size.height()), namesBackground(palette));
  if (!waveform) {
    painter.restore();
    return;
  }
  drawRuler(painter, palette);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setClipRect(rowsClip());
  // Two rows of one name (a testbench's clk and its design's, or a signal
  // and its counterpart while comparing) tell themselves apart by scope;
  // worked out once a frame, not once a row.
  const RowScopes rowScopes = Waveform::tellingScopes(signals);
  const auto rows = shownRows();
  auto* image = plainImage ? static_cast<QImage*>(painter.device()) : nullptr;
  if (image && rows.size() > 1 && onWholePixels(rows, image->devicePixelRatio())) {
    drawRowsOnWorkers(painter, *image, palette, rows, rowScopes);
  } else {
    for (const Row& row : rows) drawRowInTurn(painter, palette, row, rowScopes);
  }
  painter.restore();
  painter.fillRect(QRectF(nameWidth - 1, 0, 1, size.height()),
                   Palette::over(palette.separator, 1, namesBackground(palette)));
  if (marker) drawFlag(painter, palette, double(*marker), palette.orange, true);
  if (cursor) drawFlag(painter, palette, double(*cursor), palette.accent, false);
  painter.restore();
}

void WaveformRenderer::drawFlag(QPainter& painter, const Palette& palette, double time, const QColor& color,
                                bool dashed) const {
  const auto flag = timeFlag(time);
  if (!flag) return;
  const double h = size.height(), dash = dashed ? 4 : h, gap = dashed ? 3 : 0;
  for (double y = 0; y < h; y += dash + gap) painter.fillRect(QRectF(flag->x - 0.75, y, 1.5, std::min(dash, h - y)), color);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  painter.drawRoundedRect(flag->rect, 4, 4);
  painter.setBrush(Qt::NoBrush);
  (void)palette;
  text(painter, rulerFont(), Qt::white,
       QRectF(flag->rect.left() + 4, flag->rect.top() + 2, flag->rect.width() - 4, boxHeight(rulerFont())),
       flag->text, Qt::ElideNone);
  painter.restore();
}

void WaveformRenderer::drawRuler(QPainter& painter, const Palette& palette) const {
  painter.fillRect(QRectF(0, rulerHeight - 1, size.width(), 1), palette.separator);
  std::vector<QRectF> flags;
  for (const auto& time : {cursor, marker})
    if (time)
      if (const auto flag = timeFlag(double(*time))) flags.push_back(flag->rect);
  const QColor grid = Palette::over(palette.separator, 0.25, palette.textBackground);
  const double step = timeFemtoseconds(*waveform, WaveformViewport::tickSpacing(tickGap, viewport.ticksPerPoint));
  for (std::uint64_t tick : WaveformViewport::tickStep(tickGap, viewport.start, viewport.ticksPerPoint,
                                                       viewport.width, viewport.endTime)) {
    const double x = xOf(double(tick));
    if (x < nameWidth || x > size.width()) continue;
    line(painter, palette.tertiaryLabel, 1, {x, rulerHeight - 6}, {x, rulerHeight});
    painter.fillRect(QRectF(std::round(x - 0.5), rulerHeight, 1, size.height() - rulerHeight), grid);
    const QString tickText = QString::fromStdString(formatTick(timeFemtoseconds(*waveform, double(tick)), step));
    const QRectF box(x + 3, 0, advance(rulerFont(), tickText), rulerHeight);
    // A label that the edge would cut reads as another time ("8" of "800 ns"): the tick goes without it.
    if (box.right() > size.width()) continue;
    if (std::ranges::any_of(flags, [&](const QRectF& flag) { return flag.intersects(box); })) continue;
    text(painter, rulerFont(), palette.secondaryLabel, QRectF(x + 3, 5, box.width() + 1, boxHeight(rulerFont())),
         tickText, Qt::ElideNone);
  }
}

void WaveformRenderer::drawNames(QPainter& painter, const Palette& palette, const Waveform::Variable& variable,
                                 const std::string& scopes, const std::optional<std::string>& value, double top) const {
  QString shownLabel = label(variable);
  if (!scopes.empty()) shownLabel = QString::fromStdString(scopes) + '.' + shownLabel;
  text(painter, nameFont(), palette.label, QRectF(8, top + 6, nameWidth - 76, boxHeight(nameFont())), shownLabel);
  if (!value) return;
  const QString valueText = QString::fromStdString(*value);
  const double w = std::min(advance(valueFont(), valueText), 64.0);
  text(painter, valueFont(), palette.secondaryLabel, QRectF(nameWidth - 8 - w, top + 7, 64, boxHeight(valueFont())),
       valueText);
}

std::vector<WaveformRenderer::Row> WaveformRenderer::shownRows() const {
  const RowGeometry rows =
      geometry ? *geometry : RowGeometry::fromHeights(std::vector<double>(signals.size(), rowHeight));
  std::vector<Row> shown;
  for (std::size_t i = 0; i < signals.size(); ++i) {
    if (i + 1 >= rows.tops.size()) break;
    const double top = rows.tops[i] + rulerHeight - rowOffset;
    const double h = rows.tops[i + 1] - rows.tops[i];
    if (top + h < rulerHeight || top > size.height()) continue;
    // A row whose trace the waveform lacks (a stale row after a reload)
    // is left out rather than read out of bounds.
    if (signals[i].trace >= waveform->traces.size()) continue;
    shown.push_back({i, top, h});
  }
  return shown;
}

QRectF WaveformRenderer::rowsClip() const { return QRectF(0, rulerHeight, size.width(), size.height() - rulerHeight); }

bool WaveformRenderer::isAnalog(const Row& row) const { return row.index < analog.size() && analog[row.index]; }

bool WaveformRenderer::onWholePixels(const std::vector<Row>& rows, double pixelRatio) const {
  const auto whole = [pixelRatio](double y) { return y * pixelRatio == std::round(y * pixelRatio); };
  return whole(rulerHeight) && whole(rowHeight) &&
         std::ranges::all_of(rows, [&](const Row& row) { return whole(row.top) && whole(row.height); });
}

void WaveformRenderer::drawRowsOnWorkers(QPainter& painter, QImage& image, const ViewerPalette& palette,
                                         const std::vector<Row>& rows,
                                         const RowScopes& rowScopes) const {
  // Each digital row's shapes are drawn on a worker into the frame's own
  // pixels of that row, which no other row touches: the rows start and
  // end on whole pixels. Texts need the main thread's fonts and follow.
  const double ratio = image.devicePixelRatio();
  const int clipTop = int(std::lround(rulerHeight * ratio));
  const int clipBottom = std::min(image.height(), int(std::lround(size.height() * ratio)));
  uchar* const bits = image.bits();
  std::vector<ValueLabels> labels(rows.size());
  workers->run(rows.size(), [&](std::size_t k) {
    const Row& row = rows[k];
    if (isAnalog(row)) return;
    const int y0 = std::max(clipTop, int(std::lround(row.top * ratio)));
    const int y1 = std::min(clipBottom, int(std::lround((row.top + row.height) * ratio)));
    if (y1 <= y0) return;
    QImage band(bits + qsizetype(y0) * image.bytesPerLine(), image.width(), y1 - y0, image.bytesPerLine(),
                image.format());
    band.setDevicePixelRatio(ratio);
    QPainter rowPainter(&band);
    rowPainter.setRenderHint(QPainter::Antialiasing, true);
    rowPainter.translate(0, -y0 / ratio);
    rowPainter.setClipRect(rowsClip());
    drawRowBackground(rowPainter, palette, row);
    labels[k] = drawDigital(rowPainter, palette, row);
    drawSeparator(rowPainter, palette, row);
  });
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (isAnalog(rows[k])) {
      drawRowInTurn(painter, palette, rows[k], rowScopes);
      continue;
    }
    drawRowName(painter, palette, rows[k], rowScopes);
    drawValues(painter, palette, rows[k], labels[k]);
  }
}

void WaveformRenderer::drawRowBackground(QPainter& painter, const ViewerPalette& palette, const Row& row) const {
  if (selectedRow != row.index) return;
  painter.fillRect(QRectF(0, row.top, size.width(), row.height),
                   isFocused ? Palette::withAlpha(palette.accent, 0.18) : palette.selectedUnfocused);
}

void WaveformRenderer::drawRowName(QPainter& painter, const ViewerPalette& palette, const Row& row,
                                   const RowScopes& rowScopes) const {
  const auto& variable = signals[row.index];
  drawNames(painter, palette, variable, row.index < rowScopes.size() ? rowScopes[row.index] : std::string(),
            row.index < values.size() ? values[row.index] : std::nullopt, row.top);
}

void WaveformRenderer::drawSeparator(QPainter& painter, const ViewerPalette& palette, const Row& row) const {
  // Full-width lines are filled as rects of one pixel row: the painter
  // draws a line pixel by pixel, handing long ones to its thread pool.
  painter.fillRect(QRectF(0, row.top + row.height - 1, size.width(), 1), Palette::withAlpha(palette.separator, 0.5));
}

void WaveformRenderer::drawRowInTurn(QPainter& painter, const ViewerPalette& palette, const Row& row,
                                     const RowScopes& rowScopes) const {
  drawRowBackground(painter, palette, row);
  drawRowName(painter, palette, row, rowScopes);
  if (isAnalog(row)) {
    drawAnalog(painter, palette, waveform->traces[signals[row.index].trace], *analog[row.index], row.top, row.height);
  } else {
    const auto labels = drawDigital(painter, palette, row);
    drawValues(painter, palette, row, labels);
  }
  drawSeparator(painter, palette, row);
}

QRectF WaveformRenderer::digitalClip(const Row& row) const {
  return QRectF(nameWidth, row.top, size.width() - nameWidth, rowHeight);
}

WaveformRenderer::ValueLabels WaveformRenderer::drawDigital(QPainter& painter, const ViewerPalette& palette,
                                                             const Row& row) const {
  const auto& variable = signals[row.index];
  const auto& trace = waveform->traces[variable.trace];
  const ChangeSummary* summary =
      summaries && variable.trace < summaries->size() ? &(*summaries)[variable.trace] : nullptr;
  const auto radix = row.index < radixes.size() ? radixes[row.index] : ValueFormat::Radix::hex;
  const double top = row.top;
  const auto segments = WaveformLayout::segments(trace, viewport, 2, summary);
  painter.save();
  painter.setClipRect(digitalClip(row), Qt::IntersectClip);
  const double yHigh = top + 6, yLow = top + rowHeight - 6, yMid = (yHigh + yLow) / 2, band = yLow - yHigh;
  // Shapes of one kind go to the painter together, and the texts after
  // them: a call per change is what makes a row of thousands slow. VHDL's
  // letters are drawn as waveform viewers draw them: U and W as unknown
  // (U hatched, W paler), L and H as dashed weak levels, "-" as a grey
  // band. Every change is an edge in the colour of the level it goes to,
  // so that one letter after another, whichever two, never reads as one
  // stretch. An event is an arrow at each occurrence over a low line.
  std::vector<QLineF> levels, floating, weakLevels, unknownEdges, marks, unknownMarks;
  std::vector<QRectF> dense, unknownLevels, uninitialized, weakUnknown, dontCare;
  const bool event = trace.isEvent && trace.width == 1;
  // The first segment begins at the change at or before the view's start:
  // an occurrence in view only where it lies at the start itself.
  bool firstMarked = true;
  if (event && !segments.empty()) {
    const auto at = trace.times().lastIndexAtOrBefore(std::uint64_t(std::max(viewport.start, 0.0)));
    firstMarked = !at || viewport.position(double(trace.times()[*at])) >= 0;
  }
  // An occurrence at the view's first instant keeps its whole arrowhead in
  // the plot rather than half of it under the names.
  const auto arrow = [&](std::vector<QLineF>& to, double x) {
    x = std::max(x, nameWidth + 3.0);
    to.emplace_back(x, yLow, x, yHigh);
    to.emplace_back(x, yHigh, x - 3, yHigh + 4);
    to.emplace_back(x, yHigh, x + 3, yHigh + 4);
  };
  struct Bus {
    double x0 = 0, x1 = 0, slant = 0;
    bool unknown = false;
  };
  std::vector<Bus> buses;
  ValueLabels labels;
  for (std::size_t k = 0; k < segments.size(); ++k) {
    const auto& segment = segments[k];
    const double x0 = segment.x0 + nameWidth, x1 = segment.x1 + nameWidth;
    if (!segment.value) {
      dense.emplace_back(x0, yHigh, std::max(x1 - x0, 1.0), band);
      continue;
    }
    const auto& value = *segment.value;
    const auto* level = std::get_if<Waveform::Logic>(&value.content);
    if (level && event) {
      if (k > 0 || firstMarked) arrow(value.isUnknown() ? unknownMarks : marks, x0);
      continue;
    }
    if (level && trace.width == 1) {
      using L = Waveform::Logic;
      const bool known = *level == L::zero || *level == L::one || *level == L::l || *level == L::h;
      if (k > 0) (known ? levels : *level == L::z ? floating : unknownEdges).emplace_back(x0, yHigh, x0, yLow);
      switch (*level) {
        case L::x: unknownLevels.emplace_back(x0, yHigh, x1 - x0, band); break;
        case L::u: uninitialized.emplace_back(x0, yHigh, x1 - x0, band); break;
        case L::w: weakUnknown.emplace_back(x0, yHigh, x1 - x0, band); break;
        case L::dontCare: dontCare.emplace_back(x0, yHigh, x1 - x0, band); break;
        case L::z: floating.emplace_back(x0, yMid, x1, yMid); break;
        case L::l: case L::h: {
          const double y = *level == L::h ? yHigh : yLow;
          weakLevels.emplace_back(x0, y, x1, y);
          break;
        }
        case L::zero: case L::one: {
          const double y = *level == L::one ? yHigh : yLow;
          levels.emplace_back(x0, y, x1, y);
          break;
        }
      }
      continue;
    }
    const double w = x1 - x0, s = std::min(w / 2, 3.0);
    buses.push_back({x0, x1, s, value.isUnknown()});
    if (w - 2 * s - 4 <= 8) continue;
    labels.values.push_back({x0, x1, s, QString::fromStdString(ValueFormat::text(value, radix))});
  }
  // A row of many changes is drawn without antialiasing and with pens of
  // one pixel, which the painter draws directly where it strokes wider or
  // smoothed lines as shapes; at that density its edges are a few pixels
  // long and whole pixels anyway.
  const bool many = segments.size() > 16;
  labels.unsmoothed = many;
  if (many) painter.setRenderHint(QPainter::Antialiasing, false);
  const auto pen = [many](const QColor& color, double width) {
    QPen p(color, many ? 1.0 : width, Qt::SolidLine, Qt::FlatCap);
    p.setCosmetic(many);
    return p;
  };
  painter.setPen(Qt::NoPen);
  painter.setBrush(Palette::withAlpha(palette.green, 0.35));
  painter.drawRects(dense.data(), int(dense.size()));
  painter.setBrush(Palette::withAlpha(palette.red, 0.3));
  painter.drawRects(unknownLevels.data(), int(unknownLevels.size()));
  if (!uninitialized.empty()) {
    painter.drawRects(uninitialized.data(), int(uninitialized.size()));
    painter.setBrush(QBrush(Palette::withAlpha(palette.red, 0.6), Qt::BDiagPattern));
    painter.drawRects(uninitialized.data(), int(uninitialized.size()));
  }
  painter.setBrush(Palette::withAlpha(palette.red, 0.18));
  painter.drawRects(weakUnknown.data(), int(weakUnknown.size()));
  painter.setBrush(Palette::withAlpha(palette.gray, 0.3));
  painter.drawRects(dontCare.data(), int(dontCare.size()));
  painter.setPen(pen(palette.red, 1));
  painter.drawLines(unknownEdges.data(), int(unknownEdges.size()));
  painter.drawLines(unknownMarks.data(), int(unknownMarks.size()));
  painter.setPen(pen(palette.green, 1));
  painter.drawLines(levels.data(), int(levels.size()));
  if (event && !segments.empty()) {
    const QLineF low(segments.front().x0 + nameWidth, yLow, segments.back().x1 + nameWidth, yLow);
    painter.drawLine(low);
  }
  painter.drawLines(marks.data(), int(marks.size()));
  if (!weakLevels.empty()) {
    QPen weak = pen(palette.green, 1);
    weak.setStyle(Qt::DashLine);
    painter.setPen(weak);
    painter.drawLines(weakLevels.data(), int(weakLevels.size()));
  }
  painter.setPen(pen(palette.orange, 1));
  painter.drawLines(floating.data(), int(floating.size()));
  const auto outline = [&](const Bus& bus) {
    const double x0 = bus.x0, x1 = bus.x1, s = bus.slant;
    return std::array<QPointF, 6>{
        QPointF(x0, yMid), {x0 + s, yHigh}, {x1 - s, yHigh}, {x1, yMid}, {x1 - s, yLow}, {x0 + s, yLow}};
  };
  for (const bool unknown : {false, true}) {
    const QColor stroke = unknown ? palette.red : palette.green;
    const QColor fill = Palette::withAlpha(stroke, unknown ? 0.25 : 0.1);
    if (buses.size() <= 16) {
      // A few values: one antialiased polygon a call, as a path of many
      // outlines costs the painter far more than the calls.
      painter.setPen(QPen(stroke, 1.25));
      painter.setBrush(fill);
      for (const Bus& bus : buses)
        if (bus.unknown == unknown) {
          const auto points = outline(bus);
          painter.drawPolygon(points.data(), int(points.size()));
        }
      continue;
    }
    // Many narrow values: their fills and edges go to the painter in one
    // call each, where a polygon apiece made these rows most of a frame.
    std::vector<QRectF> fills;
    std::vector<QLineF> edges;
    for (const Bus& bus : buses) {
      if (bus.unknown != unknown) continue;
      fills.emplace_back(bus.x0 + bus.slant, yHigh, bus.x1 - bus.x0 - 2 * bus.slant, band);
      const auto points = outline(bus);
      for (std::size_t p = 0; p < points.size(); ++p) edges.emplace_back(points[p], points[(p + 1) % points.size()]);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRects(fills.data(), int(fills.size()));
    painter.setPen(pen(stroke, 1.25));
    painter.drawLines(edges.data(), int(edges.size()));
  }
  painter.setBrush(Qt::NoBrush);
  painter.restore();
  return labels;
}

void WaveformRenderer::drawValues(QPainter& painter, const ViewerPalette& palette, const Row& row,
                                  const ValueLabels& labels) const {
  if (labels.values.empty()) return;
  painter.save();
  painter.setClipRect(digitalClip(row), Qt::IntersectClip);
  if (labels.unsmoothed) painter.setRenderHint(QPainter::Antialiasing, false);
  auto& layouts = TextLayouts::of(valueFont());
  const double th = layouts.metrics().height(), yMid = ((row.top + 6) + (row.top + rowHeight - 6)) / 2;
  painter.setFont(valueFont());
  painter.setPen(palette.label);
  for (const auto& label : labels.values) {
    const auto valueText = layouts.measure(label.text);
    const double tw = valueText.advance, avail = label.x1 - label.x0 - 2 * label.slant - 4;
    const double left = tw <= avail ? std::max(std::max(label.x0, nameWidth) + label.slant + 2, (label.x0 + label.x1 - tw) / 2)
                                    : label.x0 + label.slant + 2;
    measuredText(painter, layouts,
                 QRectF(left, yMid - th / 2, std::min(label.x1 - label.slant - left, avail), boxHeight(valueFont())),
                 valueText);
  }
  painter.restore();
}


void WaveformRenderer::drawAnalog(QPainter& painter, const Palette& palette, const Waveform::Trace& trace,
                                  const Analog& shown, double top, double h) const {
  const double lo = shown.range.minimum, hi = shown.range.maximum, span = hi - lo;
  const double yBottom = top + h - 4, travel = h - 8;
  const auto y = [&](double v) {
    return span > 0 ? yBottom - ((std::min(std::max(v, lo), hi) - lo) / span) * travel : yBottom - travel / 2;
  };
  painter.save();
  painter.setClipRect(QRectF(nameWidth, top, size.width() - nameWidth, h), Qt::IntersectClip);
  if (lo < 0 && 0 < hi) {
    QPen pen(palette.tertiaryLabel, 1, Qt::CustomDashLine);
    pen.setDashPattern({2, 3});
    painter.setPen(pen);
    painter.drawLine(QPointF(nameWidth, y(0)), QPointF(size.width(), y(0)));
  }
  const bool steps = shown.display.style == WaveformSavedView::Display::Style::steps;
  QPainterPath path;
  bool open = false;
  double lastY = 0;
  std::optional<std::pair<QPointF, QPointF>> pending;
  const auto flush = [&] {
    if (!pending) return;
    path.moveTo(pending->first);
    path.lineTo(pending->second);
    pending.reset();
  };
  for (const auto& piece : AnalogLayout::pieces(trace, shown.isSigned, viewport, shown.extents.get())) {
    if (const auto* value = std::get_if<AnalogLayout::Value>(&piece)) {
      const double X0 = value->x0 + nameWidth, X1 = value->x1 + nameWidth, Y = y(value->value);
      pending.reset();  // a line style runs on to this value's start instead
      if (!open) {
        path.moveTo(X0, Y);
      } else {
        if (steps) path.lineTo(X0, lastY);
        path.lineTo(X0, Y);
      }
      if (steps)
        path.lineTo(X1, Y);
      else
        pending = {{X0, Y}, {X1, Y}};
      open = true;
      lastY = Y;
    } else if (const auto* envelope = std::get_if<AnalogLayout::Envelope>(&piece)) {
      pending.reset();
      const double X = envelope->x + nameWidth + 0.5;
      if (!open) {
        path.moveTo(X, y(envelope->first));
      } else {
        if (steps) path.lineTo(X, lastY);
        path.lineTo(X, y(envelope->first));
      }
      path.moveTo(X, y(envelope->min));
      path.lineTo(X, y(envelope->max));
      path.moveTo(X, y(envelope->last));
      open = true;
      lastY = y(envelope->last);
    } else {
      const auto& unknown = std::get<AnalogLayout::Unknown>(piece);
      if (!steps) flush();
      painter.fillRect(QRectF(unknown.x0 + nameWidth, top + 2, std::max(unknown.x1 - unknown.x0, 1.0), h - 4),
                       Palette::withAlpha(palette.red, 0.25));
      open = false;
    }
  }
  if (!steps) flush();
  painter.setPen(QPen(palette.green, 1.25, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  painter.drawPath(path);
  if (cursor) {
    const auto index = trace.times().lastIndexAtOrBefore(*cursor);
    const auto v = index ? trace.numericValue(*index, shown.isSigned) : std::nullopt;
    if (v) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(palette.accent);
      painter.drawEllipse(QRectF(xOf(double(*cursor)) - 3, y(*v) - 3, 6, 6));
    }
  }
  painter.restore();
  if (h > rowHeight) {
    const auto axisLabel = [&](const std::string& value, double x, double yTop) {
      const QString t = QString::fromStdString(value);
      const QFontMetricsF metrics(valueFont());
      painter.setPen(Qt::NoPen);
      painter.setBrush(Palette::withAlpha(palette.textBackground, 0.85));
      painter.drawRoundedRect(QRectF(x - 2, yTop - 1, metrics.horizontalAdvance(t) + 4, metrics.height() + 2), 3, 3);
      text(painter, valueFont(), palette.secondaryLabel, QRectF(x, yTop, metrics.horizontalAdvance(t) + 1, metrics.height()),
           t, Qt::ElideNone);
    };
    axisLabel(axisText(hi), nameWidth + 4, top + 2);
    axisLabel(axisText(lo), nameWidth + 4, top + h - 16);
  }
}

}  // namespace quarnel
