/*
 * Maps a CoreEntry to and from JSON under the same four keys, all of which the reader asks for as
 * required.
 */
#include "project/CoreEntry.hpp"

namespace quarnel {

void readJson(JsonIn& in, CoreEntry& entry) {
  in.required("id", entry.id);
  in.required("pack", entry.pack);
  in.required("version", entry.version);
  in.required("licence", entry.licence);
}

void writeJson(JsonOut& out, const CoreEntry& entry) {
  out.put("id", entry.id);
  out.put("pack", entry.pack);
  out.put("version", entry.version);
  out.put("licence", entry.licence);
}

}  // namespace quarnel
