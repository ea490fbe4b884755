#include "generators/MemoryRequest.hpp"

namespace quarnel {

void readJson(JsonIn& in, MemoryRequest& request) {
  in.required("name", request.name);
  in.required("kind", request.kind);
  in.required("width", request.width);
  in.required("depth", request.depth);
  in.optional("byteEnables", request.byteEnables);
  in.optional("outputRegister", request.outputRegister);
  in.optional("separateClocks", request.separateClocks);
  in.optional("initFile", request.initFile);
  in.optional("initFormat", request.initFormat);
  in.optional("byteOrder", request.byteOrder);
  in.optional("baseAddress", request.baseAddress);
}

void writeJson(JsonOut& out, const MemoryRequest& request) {
  out.put("name", request.name);
  out.put("kind", request.kind);
  out.put("width", request.width);
  out.put("depth", request.depth);
  out.put("byteEnables", request.byteEnables);
  out.put("outputRegister", request.outputRegister);
  out.put("separateClocks", request.separateClocks);
  out.put("initFile", request.initFile);
  out.put("initFormat", request.initFormat);
  out.put("byteOrder", request.byteOrder);
  out.put("baseAddress", request.baseAddress);
}

}  // namespace quarnel
