#pragma once
// Writes one module's diagram as a PNG (drawn by the renderer at scale 2)
// or an SVG document. The image is capped in total pixels, since a large
// module at scale 2 would need gigabytes on the main thread.

#include "rtl/RTLGraph.hpp"
#include "viewers/ViewerPalette.hpp"

#include <QImage>
#include <QString>

#include <optional>

namespace quarnel {

struct RTLExport {
  static constexpr double longestSide = 16384;
  static constexpr double mostPixels = 64.0 * 1024 * 1024;

  enum class Format { png, svg };

  /// The whole diagram as an image; a null image when none can be made.
  static QImage image(const RTLGraph& graph, bool showsNetLabels, const ViewerPalette& palette, double scale);
  /// "counter.png": the module's display name with "/" as "_".
  static QString suggestedName(const RTLGraph& graph, Format format);
  /// Writes the file atomically; the message to show when it fails.
  static std::optional<QString> write(const RTLGraph& graph, Format format, bool showsNetLabels,
                                      const ViewerPalette& palette, const QString& path);
};

}  // namespace quarnel
