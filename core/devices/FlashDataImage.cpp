/*
 * Converts a flash data image to and from JSON, using the same three keys both ways, with only the
 * label optional.
 */
#include "devices/FlashDataImage.hpp"

namespace quarnel {

void readJson(JsonIn& in, FlashDataImage& image) {
  in.required("file", image.file);
  in.required("offset", image.offset);
  in.optional("label", image.label);
}

void writeJson(JsonOut& out, const FlashDataImage& image) {
  out.put("file", image.file);
  out.put("offset", image.offset);
  out.put("label", image.label);
}

}  // namespace quarnel
