#pragma once
// The names that instrument builds splice into generated Verilog and into
// yosys script lines. Yosys splits a script line at ";" and runs "exec"
// lines as shell commands, so only names of a strict grammar get there.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel::InstrumentNames {

/// A plain Verilog identifier that is no keyword: a module, instance or
/// port name the generated wrapper can write as it is.
bool isModuleName(std::string_view name);

/// A hierarchical signal path: identifier segments joined by ".", each
/// optionally followed by decimal indexes in brackets ("gen[1].r").
bool isSignalPath(std::string_view path);

/// The longest name or signal path the instrument settings hold, in bytes:
/// far past any design's, and short enough that the project file and every
/// answer about it stay small.
inline constexpr std::size_t longestName = 1024;

/// The sentence for the first of `names` longer than `longestName`, each
/// given with the argument it came in ("clock", "inputs[2]"); none when
/// every one fits.
std::optional<std::string> tooLong(const std::vector<std::pair<std::string, std::string_view>>& names);

}  // namespace quarnel::InstrumentNames
