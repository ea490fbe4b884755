#pragma once

#include "support/Json.hpp"

#include <string>

namespace quarnel {

/// An IP core from the library that was copied into the project.
struct CoreEntry {
  std::string id;
  std::string pack;  ///< the pack it came from
  std::string version;
  std::string licence;
  friend bool operator==(const CoreEntry&, const CoreEntry&) = default;
};

void readJson(JsonIn& in, CoreEntry& entry);
void writeJson(JsonOut& out, const CoreEntry& entry);

}  // namespace quarnel
