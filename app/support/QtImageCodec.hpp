#pragma once
// The image decoder and encoder of attached images: Qt's image reader with
// the EXIF orientation applied and the memory it may take bounded.

#include "agent/AgentAttachmentLoader.hpp"

namespace quarnel {

class QtImageCodec final : public AgentAttachmentLoader::ImageCodec {
 public:
  Opened open(const AgentAttachmentLoader::Source& source, int maximumSide,
              std::int64_t maximumPixels) const override;
};

}  // namespace quarnel
