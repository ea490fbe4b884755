/*
 * Maps the template manifest and its nested types to and from JSON, with a reader and a writer for
 * each type. The clocks and localized texts inside a manifest have overloads of their own, apart
 * from the manifest's. Both directions use the same keys, so a new field needs a line in each.
 */
#include "creation/ProjectTemplate.hpp"

namespace quarnel {

void readJson(JsonIn& in, ProjectTemplate::TemplateClock& clock) {
  in.required("name", clock.name);
  in.required("outputs", clock.outputs);
}

void writeJson(JsonOut& out, const ProjectTemplate::TemplateClock& clock) {
  out.put("name", clock.name);
  out.put("outputs", clock.outputs);
}

void readJson(JsonIn& in, ProjectTemplate::LocalizedText& text) {
  in.required("name", text.name);
  in.required("description", text.description);
}

void writeJson(JsonOut& out, const ProjectTemplate::LocalizedText& text) {
  out.put("name", text.name);
  out.put("description", text.description);
}

// The keys read as optional belong to std::optional members, so code such as templateClocks has to
// supply its own empty list when a manifest names no clocks.
void readJson(JsonIn& in, ProjectTemplate& t) {
  in.required("schema", t.schema);
  in.required("id", t.id);
  in.required("name", t.name);
  in.required("description", t.description);
  in.optional("order", t.order);
  in.required("uses", t.uses);
  in.optional("optionalUses", t.optionalUses);
  in.optional("cores", t.cores);
  in.optional("minimumLUT4", t.minimumLUT4);
  in.optional("clocks", t.clocks);
  in.optional("unsupportedFamilies", t.unsupportedFamilies);
  in.optional("alternative", t.alternative);
  in.optional("images", t.images);
  in.optional("fonts", t.fonts);
  in.optional("localized", t.localized);
}

// Optional members are handed over as they are, set or not; JsonOut decides how an unset one
// appears.
void writeJson(JsonOut& out, const ProjectTemplate& t) {
  out.put("schema", t.schema);
  out.put("id", t.id);
  out.put("name", t.name);
  out.put("description", t.description);
  out.put("order", t.order);
  out.put("uses", t.uses);
  out.put("optionalUses", t.optionalUses);
  out.put("cores", t.cores);
  out.put("minimumLUT4", t.minimumLUT4);
  out.put("clocks", t.clocks);
  out.put("unsupportedFamilies", t.unsupportedFamilies);
  out.put("alternative", t.alternative);
  out.put("images", t.images);
  out.put("fonts", t.fonts);
  out.put("localized", t.localized);
}

}  // namespace quarnel
