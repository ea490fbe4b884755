#pragma once
// About 100,000 lines (4.5 MB) of real Verilog: yosys's iCE40 cell library
// repeated, for the editor's benchmarks.

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

namespace quarnel::bench {

inline const std::string& largeVerilogSource() {
  static const std::string text = [] {
    std::ifstream in("/usr/share/yosys/ice40/cells_sim.v");
    std::stringstream read;
    read << in.rdbuf();
    std::string piece = read.str();
    if (piece.empty()) piece = "module m;\n  wire w;\nendmodule\n";
    std::string all;
    std::size_t lines = 0;
    const auto perPiece = std::size_t(std::count(piece.begin(), piece.end(), '\n'));
    while (lines < 100000) all += piece, lines += perPiece;
    return all;
  }();
  return text;
}

}  // namespace quarnel::bench
