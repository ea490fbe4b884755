/*
 * Decodes an add-on's manifest from JSON, asking for each of its four keys as required.
 */
#include "tools/OpenXC7Addon.hpp"

namespace quarnel {

void readJson(JsonIn& in, OpenXC7Addon& addon) {
  in.required("release-tag", addon.releaseTag);
  in.required("chipdb-id", addon.chipdbID);
  in.required("dies", addon.dies);
  in.required("parts", addon.parts);
}

}  // namespace quarnel
