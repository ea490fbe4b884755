#include "schematic/SchematicLink.hpp"

namespace quarnel {

void readJson(JsonIn& in, SchematicLink& link) {
  in.required("path", link.path);
  in.required("module", link.module);
  in.required("file", link.file);
  in.optional("lastImport", link.lastImport);
}

void writeJson(JsonOut& out, const SchematicLink& link) {
  out.put("path", link.path);
  out.put("module", link.module);
  out.put("file", link.file);
  out.put("lastImport", link.lastImport);
}

}  // namespace quarnel
