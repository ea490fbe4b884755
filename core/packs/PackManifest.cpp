#include "packs/PackManifest.hpp"

#include "devices/BSDLSource.hpp"

#include <algorithm>
#include <cctype>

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

bool isSafeVersionString(std::string_view version) {
  if (version.empty() || version.size() > 64 || version.front() == '.') return false;
  if (version.find("..") != std::string_view::npos) return false;
  return std::ranges::all_of(version, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == '_';
  });
}

}  // namespace quarnel
