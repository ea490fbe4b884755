#pragma once
// What the image ROM generator says to the user: the sentence of each way
// a picture fails to convert and of each issue of a request, the names of
// pixel formats and transparencies, and the one-line summary of converted
// contents. The sheet, the settings section and the workspace's write
// failures share them.

#include "generators/ImageROMRequest.hpp"
#include "generation/images/ImageConverter.hpp"
#include "generation/images/PNGDecoder.hpp"

#include <string>
#include <string_view>

namespace quarnel {

struct ImageText {
  static std::string failureText(std::string_view name, std::string_view source, const ImageConverter::Problem& problem);
  static std::string issueText(const ImageROMRequest::Issue& issue);
  static std::string formatName(ImageROMRequest::PixelFormat format);
  static std::string transparencyName(ImageROMRequest::Transparency transparency);
  /// "4096 × 8 bits · 4 frames of 16 × 16".
  static std::string contentsSummary(const ImageConverter::Contents& contents, const ImageROMRequest& request);
  /// A decoder failure as its case and values: truncated, badChecksum(chunk: "IDAT").
  static std::string caseText(const PNGDecoder::Failure& failure);
};

}  // namespace quarnel
