#pragma once
// The names that instrument builds splice into generated Verilog and into
// yosys script lines. Yosys splits a script line at ";" and runs "exec"
// lines as shell commands, so only names of a strict grammar get there.

#include <string_view>

namespace quarnel::InstrumentNames {

/// A plain Verilog identifier that is no keyword: a module, instance or
/// port name the generated wrapper can write as it is.
bool isModuleName(std::string_view name);

/// A hierarchical signal path: identifier segments joined by ".", each
/// optionally followed by decimal indexes in brackets ("gen[1].r").
bool isSignalPath(std::string_view path);

}  // namespace quarnel::InstrumentNames
