#include "generators/ImageROMRequest.hpp"

namespace quarnel {

void readJson(JsonIn& in, ImageROMRequest::Crop& crop) {
  in.required("x", crop.x);
  in.required("y", crop.y);
  in.required("width", crop.width);
  in.required("height", crop.height);
}

void writeJson(JsonOut& out, const ImageROMRequest::Crop& crop) {
  out.put("x", crop.x);
  out.put("y", crop.y);
  out.put("width", crop.width);
  out.put("height", crop.height);
}

void readJson(JsonIn& in, ImageROMRequest& request) {
  in.required("name", request.name);
  in.required("source", request.source);
  in.required("format", request.format);
  in.optional("transparency", request.transparency);
  in.optional("alphaThreshold", request.alphaThreshold);
  in.optional("dither", request.dither);
  in.optional("frameWidth", request.frameWidth);
  in.optional("frameHeight", request.frameHeight);
  in.optional("tiles", request.tiles);
  in.optional("crop", request.crop);
  in.optional("scaledWidth", request.scaledWidth);
  in.optional("scaledHeight", request.scaledHeight);
  in.optional("scaling", request.scaling);
}

void writeJson(JsonOut& out, const ImageROMRequest& request) {
  out.put("name", request.name);
  out.put("source", request.source);
  out.put("format", request.format);
  out.put("transparency", request.transparency);
  out.put("alphaThreshold", request.alphaThreshold);
  out.put("dither", request.dither);
  out.put("frameWidth", request.frameWidth);
  out.put("frameHeight", request.frameHeight);
  out.put("tiles", request.tiles);
  out.put("crop", request.crop);
  out.put("scaledWidth", request.scaledWidth);
  out.put("scaledHeight", request.scaledHeight);
  out.put("scaling", request.scaling);
}

}  // namespace quarnel
