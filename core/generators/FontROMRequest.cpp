#include "generators/FontROMRequest.hpp"

namespace quarnel {

void readJson(JsonIn& in, FontROMRequest& request) {
  in.required("name", request.name);
  in.required("source", request.source);
  in.required("characters", request.characters);
  in.optional("custom", request.custom);
}

void writeJson(JsonOut& out, const FontROMRequest& request) {
  out.put("name", request.name);
  out.put("source", request.source);
  out.put("characters", request.characters);
  out.put("custom", request.custom);
}

}  // namespace quarnel
