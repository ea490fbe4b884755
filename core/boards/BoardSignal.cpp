/*
 * Reads and writes a board signal as JSON under one shared set of keys, so a key changed in one
 * function must change in the other.
 */
#include "boards/BoardSignal.hpp"

namespace quarnel {

void readJson(JsonIn& in, BoardSignal& s) {
  // Reading insists on the name and the pin; the other settings may be absent.
  in.required("name", s.name);
  in.required("pin", s.pin);
  in.optional("group", s.group);
  in.optional("label", s.label);
  in.optional("activeLow", s.activeLow);
  in.optional("ioStandard", s.ioStandard);
  in.optional("pull", s.pull);
  in.optional("drive", s.drive);
  in.optional("attributes", s.attributes);
}

void writeJson(JsonOut& out, const BoardSignal& s) {
  out.put("name", s.name);
  out.put("pin", s.pin);
  out.put("group", s.group);
  out.put("label", s.label);
  out.put("activeLow", s.activeLow);
  out.put("ioStandard", s.ioStandard);
  out.put("pull", s.pull);
  out.put("drive", s.drive);
  out.put("attributes", s.attributes);
}

}  // namespace quarnel
