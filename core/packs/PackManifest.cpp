/*
 * Translates a pack's manifest between JSON and PackManifest; reading is the stricter side, since
 * only readJson checks the documentation text.
 */
#include "packs/PackManifest.hpp"

#include "support/URLText.hpp"

namespace quarnel {

void readJson(JsonIn& in, PackManifest& m) {
  in.required("schema", m.schema);
  in.required("id", m.id);
  in.required("name", m.name);
  in.required("version", m.version);
  in.required("type", m.type);
  in.optional("maintainer", m.maintainer);
  in.optional("description", m.description);
  in.optional("documentation", m.documentation);
  // Runs only when the reads above succeeded, so an earlier error isn't followed by this one. A
  // manifest without documentation passes, while an empty text still goes to isURLText.
  if (!in.failed() && m.documentation && !isURLText(*m.documentation))
    in.fail(JsonError::Kind::dataCorrupted,
            "The value of \"documentation\" is not a valid URL: \"" + *m.documentation + "\".");
}

void writeJson(JsonOut& out, const PackManifest& m) {
  out.put("schema", m.schema);
  out.put("id", m.id);
  out.put("name", m.name);
  out.put("version", m.version);
  out.put("type", m.type);
  out.put("maintainer", m.maintainer);
  out.put("description", m.description);
  out.put("documentation", m.documentation);
}

}  // namespace quarnel
