#pragma once
// One frame of the waveform viewer: ruler, names column with values, and
// one trace per row (1-bit, bus, real or analog), marker and cursor. A
// pure function of the frame description and a palette, painting into a
// QPainter, so the canvas and tests on a QImage share it.

#include "simulation/ChangeSummary.hpp"
#include "simulation/TraceExtents.hpp"
#include "simulation/ValueFormat.hpp"
#include "simulation/Waveform.hpp"
#include "simulation/WaveformSavedView.hpp"
#include "simulation/WaveformViewport.hpp"
#include "viewers/ViewerPalette.hpp"

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class QImage;
class QPainter;

namespace quarnel {

class StandingWorkers;

struct WaveformRenderer {
  struct Analog {
    WaveformSavedView::Display display;
    AnalogRange range;
    bool isSigned = false;
    /// The row's trace's value extents, so that zoomed-out columns are
    /// not scanned sample by sample; none scans.
    std::shared_ptr<const TraceExtents> extents;
  };
  struct Flag {
    QString text;
    QRectF rect;
    double x = 0;
  };

  std::shared_ptr<const Waveform> waveform;
  std::vector<Waveform::Variable> signals;
  std::vector<ValueFormat::Radix> radixes;
  std::vector<std::optional<std::string>> values;
  WaveformViewport viewport;
  std::optional<std::uint64_t> cursor;
  std::optional<std::uint64_t> marker;
  std::optional<std::size_t> selectedRow;
  bool isFocused = false;
  double rowOffset = 0;
  QSizeF size;
  std::optional<RowGeometry> geometry;
  std::vector<std::optional<Analog>> analog;
  /// Per trace of `waveform`, where its changes lie, so that zoomed-out
  /// rows skip their busy stretches; none walks them.
  std::shared_ptr<const std::vector<ChangeSummary>> summaries;
  double nameWidth = 210;
  double rulerHeight = 26;
  double rowHeight = 28;
  /// Where the painter paints an image, the rows' shapes are drawn on
  /// these threads; none draws all on the caller's.
  StandingWorkers* workers = nullptr;

  void draw(QPainter& painter, const ViewerPalette& palette) const;

  /// The text of an analog range bound: whole numbers plainly, else 4
  /// significant digits.
  static std::string axisText(double value);
  /// The row label: the name with its declared range (`nameWithRange`).
  static QString label(const Waveform::Variable& variable);
  static QFont nameFont();
  static QFont valueFont();
  static QFont rulerFont();

  std::optional<Flag> timeFlag(double time) const;

 private:
  struct Row {
    std::size_t index = 0;
    double top = 0, height = 0;
  };
  /// A bus value's text and the stretch it is centred in.
  struct ValueLabel {
    double x0 = 0, x1 = 0, slant = 0;
    QString text;
  };
  struct ValueLabels {
    std::vector<ValueLabel> values;
    /// The row's shapes were drawn without antialiasing, and so are they.
    bool unsmoothed = false;
  };
  /// Per signal, the scopes its label puts before its name (`tellingScopes`).
  using RowScopes = std::vector<std::string>;

  std::vector<Row> shownRows() const;
  QRectF rowsClip() const;
  QRectF digitalClip(const Row& row) const;
  bool isAnalog(const Row& row) const;
  /// Every row and the ruler start and end on whole pixels of the device.
  bool onWholePixels(const std::vector<Row>& rows, double pixelRatio) const;
  void drawRowsOnWorkers(QPainter& painter, QImage& image, const ViewerPalette& palette,
                         const std::vector<Row>& rows, const RowScopes& rowScopes) const;
  void drawRowBackground(QPainter& painter, const ViewerPalette& palette, const Row& row) const;
  void drawRowName(QPainter& painter, const ViewerPalette& palette, const Row& row,
                   const RowScopes& rowScopes) const;
  void drawSeparator(QPainter& painter, const ViewerPalette& palette, const Row& row) const;
  /// The whole row on the painter's thread: shapes, then texts over them.
  void drawRowInTurn(QPainter& painter, const ViewerPalette& palette, const Row& row,
                     const RowScopes& rowScopes) const;
  /// Draws the row's shapes and returns the values to write over them.
  ValueLabels drawDigital(QPainter& painter, const ViewerPalette& palette, const Row& row) const;
  void drawValues(QPainter& painter, const ViewerPalette& palette, const Row& row,
                  const ValueLabels& labels) const;
  double xOf(double time) const { return viewport.position(time) + nameWidth; }
  void drawRuler(QPainter& painter, const ViewerPalette& palette) const;
  static QColor namesBackground(const ViewerPalette& palette) {
    return ViewerPalette::over(palette.underPage, 0.35, palette.textBackground);
  }
  /// `scopes`: what tells the row from others of its name, before it.
  void drawNames(QPainter& painter, const ViewerPalette& palette, const Waveform::Variable& variable,
                 const std::string& scopes, const std::optional<std::string>& value, double top) const;
  void drawAnalog(QPainter& painter, const ViewerPalette& palette, const Waveform::Trace& trace,
                  const Analog& analog, double top, double height) const;
  void drawFlag(QPainter& painter, const ViewerPalette& palette, double time, const QColor& color,
                bool dashed) const;
};

}  // namespace quarnel
