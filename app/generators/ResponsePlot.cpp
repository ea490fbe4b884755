/*
 * Looks up the chart's factory function in the lazily loaded library and calls it, or passes on
 * the lookup's error when that fails.
 */
#include "generators/ResponsePlot.hpp"

#include "support/LazyLibrary.hpp"

namespace quarnel {

extern "C" {
using MakeResponsePlot = ResponsePlot*(const QString& dashed, QWidget* parent);
}

std::expected<ResponsePlot*, std::string> ResponsePlot::make(const QString& dashed, QWidget* parent) {
  const auto made = LazyLibrary::function<MakeResponsePlot>("quarnel-charts", "quarnelMakeResponsePlot");
  if (!made) return std::unexpected(made.error());
  return (*made)(dashed, parent);
}

}  // namespace quarnel
