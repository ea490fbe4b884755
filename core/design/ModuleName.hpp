#pragma once
// The one test of the module names that Quarnel writes into Verilog and
// uses as file stems: generated blocks, new files and created modules.

#include <string_view>

namespace quarnel {

/// An ASCII identifier: [A-Za-z_][A-Za-z0-9_]*, the one form of a name that
/// generators splice into Verilog, tool scripts and file names.
bool isPlainIdentifier(std::string_view name);

/// A plain identifier that is no reserved or
/// data-type word of Verilog and SystemVerilog ("wire", "module" fail;
/// "Wire" passes). Also what keeps names from the project file from
/// naming a path outside the generator's folder.
bool isValidModuleName(std::string_view name);

}  // namespace quarnel
