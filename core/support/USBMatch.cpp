/*
 * Maps a USB identity to and from JSON; reading asks for both ids as required, product and serial
 * as optional.
 */
#include "support/USBMatch.hpp"

namespace quarnel {

void readJson(JsonIn& in, USBMatch& m) {
  in.required("vid", m.vid);
  in.required("pid", m.pid);
  in.optional("product", m.product);
  in.optional("serial", m.serial);
}

void writeJson(JsonOut& out, const USBMatch& m) {
  out.put("vid", m.vid);
  out.put("pid", m.pid);
  out.put("product", m.product);
  out.put("serial", m.serial);
}

}  // namespace quarnel
