#include "generators/ClockRequest.hpp"

namespace quarnel {

void readJson(JsonIn& in, ClockRequest::Output& output) {
  in.required("mhz", output.mhz);
  in.optional("phase", output.phase);
  in.optional("achievedMHz", output.achievedMHz);
}

void writeJson(JsonOut& out, const ClockRequest::Output& output) {
  out.put("mhz", output.mhz);
  out.put("phase", output.phase);
  out.put("achievedMHz", output.achievedMHz);
}

void readJson(JsonIn& in, ClockRequest& request) {
  in.required("name", request.name);
  in.required("inputMHz", request.inputMHz);
  in.optional("inputPort", request.inputPort);
  in.optional("inputPin", request.inputPin);
  in.required("outputs", request.outputs);
  in.optional("performance", request.performance);
}

void writeJson(JsonOut& out, const ClockRequest& request) {
  out.put("name", request.name);
  out.put("inputMHz", request.inputMHz);
  out.put("inputPort", request.inputPort);
  out.put("inputPin", request.inputPin);
  out.put("outputs", request.outputs);
  out.put("performance", request.performance);
}

}  // namespace quarnel
