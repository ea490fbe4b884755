#pragma once
// The pictures an agent is sent where no image library is given (tests,
// the headless host): PNG files decoded with libpng and scaled down by
// area averaging. It writes PNG only; the window's codec adds JPEG for
// pictures whose PNG is too large.

#include "agent/AgentAttachmentLoader.hpp"
#include "avcapture/CapturedFrame.hpp"

namespace quarnel {

class PNGImageCodec final : public AgentAttachmentLoader::ImageCodec {
 public:
  Opened open(const AgentAttachmentLoader::Source& source, int maximumSide, std::int64_t maximumPixels) const override;
  /// The frame with its longer side at most `maximumSide`, each pixel the
  /// mean of the area it covers.
  static CapturedFrame scaledDown(const CapturedFrame& frame, int maximumSide);
};

}  // namespace quarnel
