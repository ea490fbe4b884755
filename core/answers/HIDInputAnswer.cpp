/*
 * Reads and writes the hid_input answer under matching keys, so a key renamed on one side must be
 * renamed on the other.
 */
#include "answers/HIDInputAnswer.hpp"

namespace quarnel::AgentSummary {

void readJson(JsonIn& in, HIDInput& value) {
  in.required("port", value.port);
  in.required("packets", value.packets);
  // These four depend on what the call carried; port, packets and note are required.
  in.optional("typed", value.typed);
  in.optional("skipped", value.skipped);
  in.optional("keys", value.keys);
  in.optional("pointer", value.pointer);
  in.required("note", value.note);
}

void writeJson(JsonOut& out, const HIDInput& value) {
  out.put("port", value.port);
  out.put("packets", value.packets);
  out.put("typed", value.typed);
  out.put("skipped", value.skipped);
  out.put("keys", value.keys);
  out.put("pointer", value.pointer);
  out.put("note", value.note);
}

}  // namespace quarnel::AgentSummary
