#pragma once
// Icarus testbenches that read every word of a generated ROM back and
// compare it with what the converter made: the image ROM's pixels at the
// reader's latency, the font ROM's rows and the memory's words.

#include "generators/MemoryRequest.hpp"
#include "generation/fonts/FontConverter.hpp"
#include "generation/fonts/FontROMGenerator.hpp"
#include "generation/images/ImageConverter.hpp"
#include "generation/images/ImageROMGenerator.hpp"
#include "generation/memories/MemoryGenerator.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quarnel::test {

/// The inputs of each address in reading order and what the module must
/// put out for it, as red, green, blue and alpha in one word.
struct ExpectedPixels {
  std::vector<std::uint64_t> inputs;  ///< frame << 20 | y << 10 | x
  std::vector<std::uint64_t> outputs;
};

inline ExpectedPixels expectedPixels(const ImageConverter::Contents& c, const ImageROMRequest& request) {
  const auto shown = ImageConverter::preview(c, request);
  const auto at = [&](std::int64_t x, std::int64_t y) {
    const auto* p = shown.pixels.data() + (y * shown.width + x) * 4;
    return std::uint64_t(p[0]) << 24 | std::uint64_t(p[1]) << 16 | std::uint64_t(p[2]) << 8 | p[3];
  };
  ExpectedPixels e;
  if (request.tiles.value_or(false)) {
    for (std::int64_t y = 0; y < c.imageHeight; ++y)
      for (std::int64_t x = 0; x < c.imageWidth; ++x) {
        e.inputs.push_back(std::uint64_t(y << 10 | x));
        e.outputs.push_back(at(x, y));
      }
    return e;
  }
  for (std::int64_t frame = 0; frame < c.columns * c.rows; ++frame)
    for (std::int64_t y = 0; y < c.frameHeight; ++y)
      for (std::int64_t x = 0; x < c.frameWidth; ++x) {
        e.inputs.push_back(std::uint64_t(frame << 20 | y << 10 | x));
        e.outputs.push_back(at(frame % c.columns * c.frameWidth + x, frame / c.columns * c.frameHeight + y));
      }
  return e;
}

/// A testbench that sets a new address on every falling edge and checks
/// the outputs `latency` clocks after each.
inline std::string imageTestbench(const ImageROMRequest& request, const ImageConverter::Contents& c, std::size_t count) {
  const auto ports = ImageROMGenerator::ports(request, c);
  const auto& n = request.name;
  std::string drive, check;
  for (const auto& port : ports) {
    const auto wire = n + "_" + port.name;
    if (port.name == "frame") drive += fmt::format("    assign {} = stimulus[i][29:20];\n", wire);
    if (port.name == "x") drive += fmt::format("    assign {} = stimulus[i][9:0];\n", wire);
    if (port.name == "y") drive += fmt::format("    assign {} = stimulus[i][19:10];\n", wire);
    if (port.name == "red") check += fmt::format("{} !== want[31:24]", wire);
    if (port.name == "green") check += fmt::format(" || {} !== want[23:16]", wire);
    if (port.name == "blue") check += fmt::format(" || {} !== want[15:8]", wire);
    if (port.name == "alpha") check += fmt::format(" || {} !== want[7:0]", wire);
    if (port.name == "opaque") check += fmt::format(" || {} !== (want[7:0] != 0)", wire);
  }
  const auto latency = request.readLatency();
  return fmt::format(R"(`timescale 1ns/1ns
module tb;
    reg clk = 0;
    always #5 clk = ~clk;
    reg [31:0] stimulus [0:{last}];
    reg [31:0] outputs [0:{last}];
    reg [31:0] want;
    integer i = 0, t, errors = 0;
{instance}
{drive}
    initial begin
        $readmemh("stimulus.hex", stimulus);
        $readmemh("outputs.hex", outputs);
        for (t = 0; t < {count} + {latency}; t = t + 1) begin
            @(negedge clk);
            if (t >= {latency}) begin
                want = outputs[t - {latency}];
                if ({check}) begin
                    errors = errors + 1;
                    if (errors < 5) $display("address %0d: got %h %h %h, want %h", t - {latency},
                                             {n}_red, {n}_green, {n}_blue, want);
                end
            end
            if (t < {count}) i = t;
        end
        if (errors == 0) $display("PASS");
        $finish;
    end
endmodule
)",
                     fmt::arg("last", count - 1), fmt::arg("instance", ImageROMGenerator::instanceText(request, c, "clk")),
                     fmt::arg("drive", drive), fmt::arg("count", count), fmt::arg("latency", latency),
                     fmt::arg("check", check), fmt::arg("n", n));
}

/// Sets a new code, row and column on every falling edge, every slot's
/// rows in turn with the column moving along, and compares row_bits and
/// pixel the ROM's latency later with the converted rows.
inline std::string fontTestbench(const FontROMRequest& request, const FontConverter::Contents& c) {
  return fmt::format(R"(`timescale 1ns/1ns
module tb;
    reg clk = 0;
    always #5 clk = ~clk;
    reg [63:0] rows [0:{last}];
    integer t, k, column, errors = 0;
    reg [15:0] code_in = 0;
    reg [7:0] row_in = 0;
    reg [7:0] column_in = 0;
{instance}
    assign {n}_code = code_in;
    assign {n}_row = row_in;
    assign {n}_column = column_in;
    initial begin
        $readmemh("want.hex", rows);
        for (t = 0; t < {reads} + {latency}; t = t + 1) begin
            @(negedge clk);
            if (t >= {latency}) begin
                k = t - {latency};
                column = (k / {height} + k % {height}) % {width};
                if ({n}_row_bits !== rows[k][{width} - 1:0] || {n}_pixel !== rows[k][{width} - 1 - column]) begin
                    errors = errors + 1;
                    if (errors < 5) $display("slot %0d row %0d: got %h %b", k / {height}, k % {height}, {n}_row_bits,
                                             {n}_pixel);
                end
            end
            if (t < {reads}) begin
                code_in = t / {height} + {first};
                row_in = t % {height};
                column_in = (t / {height} + t % {height}) % {width};
            end
        end
        if (errors == 0) $display("PASS");
        $finish;
    end
endmodule
)",
                     fmt::arg("last", c.rows.size() - 1), fmt::arg("reads", c.count * c.cellHeight),
                     fmt::arg("height", c.cellHeight), fmt::arg("width", c.cellWidth), fmt::arg("first", c.firstCode),
                     fmt::arg("n", request.name), fmt::arg("latency", request.readLatency()),
                     fmt::arg("instance", FontROMGenerator::instanceText(request, c.cellWidth, c.cellHeight, "clk")));
}

/// Reads every address of a ROM (one clock of latency) and compares the
/// data with the words of "want.hex".
inline std::string memoryTestbench(const MemoryRequest& request, std::size_t count) {
  return fmt::format(R"(`timescale 1ns/1ns
module tb;
    reg clk = 0;
    always #5 clk = ~clk;
    reg [63:0] words [0:{last}];
    integer a, errors = 0;
    reg [31:0] address = 0;
{instance}
    assign {n}_addr = address;
    initial begin
        $readmemh("want.hex", words);
        for (a = 0; a < {count}; a = a + 1) begin
            @(negedge clk);
            address = a;
            @(negedge clk);
            if ({n}_dout !== words[a][{width} - 1:0]) begin
                errors = errors + 1;
                if (errors < 5) $display("address %0d: got %h", a, {n}_dout);
            end
        end
        if (errors == 0) $display("PASS");
        $finish;
    end
endmodule
)",
                     fmt::arg("last", count - 1), fmt::arg("count", count), fmt::arg("width", request.width),
                     fmt::arg("n", request.name), fmt::arg("instance", MemoryGenerator::instanceSnippet(request, "clk")));
}

}  // namespace quarnel::test
