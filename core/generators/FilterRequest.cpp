/*
 * Converts a filter's settings to and from JSON, one key per field; no values are checked or
 * related to each other here.
 */
#include "generators/FilterRequest.hpp"

namespace quarnel {

// Five fields are required: name, kind, response, sampleRate and frequency. The others are read as
// optional, so a range or a combination that matters has to be checked by whoever uses the
// request.
void readJson(JsonIn& in, FilterRequest& request) {
  in.required("name", request.name);
  in.required("kind", request.kind);
  in.required("response", request.response);
  in.optional("design", request.design);
  in.required("sampleRate", request.sampleRate);
  in.required("frequency", request.frequency);
  in.optional("upperFrequency", request.upperFrequency);
  in.optional("order", request.order);
  in.optional("taps", request.taps);
  in.optional("attenuation", request.attenuation);
  in.optional("transition", request.transition);
  in.optional("ripple", request.ripple);
  in.optional("q", request.q);
  in.optional("gain", request.gain);
  in.optional("dataBits", request.dataBits);
  in.optional("coefficientBits", request.coefficientBits);
  in.optional("clockFrequency", request.clockFrequency);
}

// Keys and fields mirror readJson. A new field needs a line in both functions under the same key,
// or its value is lost between writing and reading.
void writeJson(JsonOut& out, const FilterRequest& request) {
  out.put("name", request.name);
  out.put("kind", request.kind);
  out.put("response", request.response);
  out.put("design", request.design);
  out.put("sampleRate", request.sampleRate);
  out.put("frequency", request.frequency);
  out.put("upperFrequency", request.upperFrequency);
  out.put("order", request.order);
  out.put("taps", request.taps);
  out.put("attenuation", request.attenuation);
  out.put("transition", request.transition);
  out.put("ripple", request.ripple);
  out.put("q", request.q);
  out.put("gain", request.gain);
  out.put("dataBits", request.dataBits);
  out.put("coefficientBits", request.coefficientBits);
  out.put("clockFrequency", request.clockFrequency);
}

}  // namespace quarnel
