#pragma once
// Netlists shaped like what `synth_ice40 -json` writes, of any size:
// LUTs, carries and flip-flops wired mostly to nearby earlier cells, with
// register feedback, the library black boxes and hidden net names.

#include <cstddef>
#include <string>

namespace quarnel::bench {

std::string generateYosysNetlist(std::size_t cells);

}  // namespace quarnel::bench
