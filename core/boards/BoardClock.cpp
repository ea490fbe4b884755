/*
 * Converts a board clock to a plain signal, and to and from JSON. Name, pin and frequency are read
 * as required and the other two keys as optional, and the writer uses the same keys as the reader.
 */
#include "boards/BoardClock.hpp"

namespace quarnel {

BoardSignal BoardClock::asSignal() const {
  BoardSignal signal;
  signal.name = name;
  signal.pin = pin;
  signal.group = "Clocks";
  signal.ioStandard = ioStandard;
  signal.attributes = attributes;
  return signal;
}

void readJson(JsonIn& in, BoardClock& c) {
  in.required("name", c.name);
  in.required("pin", c.pin);
  in.required("frequencyMHz", c.frequencyMHz);
  in.optional("ioStandard", c.ioStandard);
  in.optional("attributes", c.attributes);
}

void writeJson(JsonOut& out, const BoardClock& c) {
  out.put("name", c.name);
  out.put("pin", c.pin);
  out.put("frequencyMHz", c.frequencyMHz);
  out.put("ioStandard", c.ioStandard);
  out.put("attributes", c.attributes);
}

}  // namespace quarnel
