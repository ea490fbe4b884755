#include "generators/FifoRequest.hpp"

namespace quarnel {

void readJson(JsonIn& in, FifoRequest& request) {
  in.required("name", request.name);
  in.required("width", request.width);
  in.required("depth", request.depth);
  in.optional("separateClocks", request.separateClocks);
  in.optional("almostFull", request.almostFull);
  in.optional("almostEmpty", request.almostEmpty);
}

void writeJson(JsonOut& out, const FifoRequest& request) {
  out.put("name", request.name);
  out.put("width", request.width);
  out.put("depth", request.depth);
  out.put("separateClocks", request.separateClocks);
  out.put("almostFull", request.almostFull);
  out.put("almostEmpty", request.almostEmpty);
}

}  // namespace quarnel
