#pragma once
// The picture reader of image imports: Qt's image reader, refusing a
// picture over the bounds by its header before decoding, with the EXIF
// orientation applied and the colours converted to sRGB.

#include "generation/images/ImageImport.hpp"

namespace quarnel {

class QtPictureReader final : public ImageImport::PictureReader {
 public:
  std::expected<Picture, Refused> read(const std::string& bytes, std::int64_t maximumSide,
                                       std::int64_t maximumPixels) const override;
};

}  // namespace quarnel
