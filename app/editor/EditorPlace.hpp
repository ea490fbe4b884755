#pragma once
// Where the editor stood in a file: the caret and the first line in view,
// kept per file with a project window's remembered state so that a file
// opens again where it was left after a restart.

#include "support/Json.hpp"

#include <cstdint>
#include <string>

namespace quarnel {

struct EditorPlace {
  std::string file;  ///< absolute path
  std::int64_t line = 0;     ///< the caret's line, from 0
  std::int64_t column = 0;   ///< the caret's column in UTF-16 units
  std::int64_t topLine = 0;  ///< the first line in view, from 0
  friend bool operator==(const EditorPlace&, const EditorPlace&) = default;
};

inline void readJson(JsonIn& in, EditorPlace& place) {
  in.required("file", place.file);
  in.required("line", place.line);
  in.required("column", place.column);
  in.required("topLine", place.topLine);
}

inline void writeJson(JsonOut& out, const EditorPlace& place) {
  out.put("file", place.file);
  out.put("line", place.line);
  out.put("column", place.column);
  out.put("topLine", place.topLine);
}

}  // namespace quarnel
