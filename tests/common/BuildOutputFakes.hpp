#pragma once
// Shell lines with which a fake yosys, nextpnr-ice40 or icepack leaves an
// output the build accepts as whole: a build phase whose file is missing or
// cut short fails whatever the tool's exit status.

#include <string>

namespace quarnel::test {

/// Written whole under another name and moved into place, as seeds of a
/// placement sweep may run the same fake side by side: a name of mktemp's,
/// as each walled run is a process of the same number in a namespace of
/// its own.
inline std::string writesFile(const std::string& path, const std::string& text) {
  return "mkdir -p \"$(dirname '" + path + "')\"\nfake=$(mktemp '" + path + "'.fake.XXXXXX)\ncat > \"$fake\" <<'QUARNEL_FAKE_END'\n" +
         text + "QUARNEL_FAKE_END\nmv -f \"$fake\" '" + path + "'\n";
}

/// A yosys JSON netlist with no modules.
inline std::string writesNetlist(const std::string& path) {
  return writesFile(path, "{\"creator\": \"fake yosys\", \"modules\": {}}\n");
}

/// The text of an .asc of a 3×3 tile grid: every tile but the corners.
inline std::string fakePlacementText() {
  std::string text = ".comment fake nextpnr\n.device 1k\n";
  for (const auto* tile : {".io_tile 1 0", ".io_tile 0 1", ".logic_tile 1 1", ".io_tile 2 1", ".io_tile 1 2"}) {
    text += std::string(tile) + "\n";
    for (int row = 0; row < 16; ++row) text += "000000000000000000\n";
  }
  return text;
}

inline std::string writesPlacement(const std::string& path) { return writesFile(path, fakePlacementText()); }

/// An icepack .bin of a 1k part's size, ending with the wake-up command.
inline std::string writesBitstream(const std::string& path) {
  return "mkdir -p \"$(dirname '" + path + "')\"\n{ head -c 32217 /dev/zero; printf '\\001\\006\\000'; } > '" + path +
         "'\n";
}

}  // namespace quarnel::test
