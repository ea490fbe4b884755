#pragma once
// The one test of the module names that Quarnel writes into Verilog and
// uses as file stems: generated blocks, new files and created modules.

#include "design/Language.hpp"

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

/// A name a user may give a module in a file of `language`: a simple
/// identifier of the language ([A-Za-z_][A-Za-z0-9_$]*) that is none of its
/// own reserved words. Verilog takes SystemVerilog's newer words ("local",
/// "final"); any language but Verilog reads as SystemVerilog.
bool isModuleNameIn(std::string_view name, Language language);

}  // namespace quarnel
