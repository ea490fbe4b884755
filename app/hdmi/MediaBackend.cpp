/*
 * Looks up the factory function in the library quarnel-multimedia once and keeps the outcome, a
 * load error included, for later calls.
 */
#include "hdmi/MediaBackend.hpp"

#include "support/LazyLibrary.hpp"

namespace quarnel {

extern "C" {
using MakeMediaBackend = MediaBackend*();
}

std::expected<MediaBackend*, std::string> MediaBackend::shared() {
  static const auto made = LazyLibrary::function<MakeMediaBackend>("quarnel-multimedia", "quarnelMediaBackend");
  if (!made) return std::unexpected(made.error());
  return (*made)();
}

}  // namespace quarnel
