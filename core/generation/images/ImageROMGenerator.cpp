/*
 * Turns a ROM request and its converted contents into Verilog text. fileText puts a comment header
 * before moduleText, which joins the port list, the memories with their $readmemh lines, the
 * address stage and the output stage. These pieces are plain strings that meet only through signal
 * names such as frame, tile_map and pixel_word, so names, widths and conditions must agree between
 * ports, addressing and outputs. In the module a coordinate becomes a word address, the word lands
 * in pixel_word, and the outputs are registered from it a clock later.
 */
#include "generation/images/ImageROMGenerator.hpp"

#include "generation/fonts/FontROMGenerator.hpp"
#include "generation/memories/GeneratedBlock.hpp"
#include "support/BitWidth.hpp"

#include <fmt/format.h>

namespace quarnel {
namespace {

using Mode = ImageROMRequest::Transparency;
using Port = ImageROMGenerator::Port;

// Gives 0 for none, index0 and mask, and for an empty optional, which equals no mode; callers take
// 0 to mean that the word has no alpha field.
std::int64_t alphaBits(std::optional<Mode> mode) {
  return mode == Mode::alpha2 ? 2 : mode == Mode::alpha4 ? 4 : mode == Mode::alpha8 ? 8 : 0;
}

std::string readLine(const std::string& path, const char* memory) {
  return fmt::format("        $readmemh(\"{}\", {});", path, memory);
}

/// `value * factor` as shifts and adds: a multiplier in front of the block
/// RAMs' address missed 48 MHz, and the form changes no latency, so every
/// ROM, stored or new, is written with it.
std::string times(std::string_view value, std::int64_t factor) { return FontROMGenerator::timesConstant(value, factor); }

/// Reads `address` into pixel_word, through read_word a clock later when
/// the index has a register.
std::vector<std::string> wordRead(const ImageROMRequest& request, std::int64_t wordBits, std::string_view address) {
  // pixel_word follows the address by one clock here and by two with the index register. The
  // output stage reads only pixel_word, so it is the same for both, but the latency grows by one.
  if (!request.registersIndex()) return {fmt::format("    always @(posedge clk) pixel_word <= pixels[{}];", address)};
  return {"    // The multiplexer across the block RAMs and the palette take a clock each.",
          fmt::format("    reg [{}:0] read_word = {}'d0;", wordBits - 1, wordBits), "    always @(posedge clk) begin",
          fmt::format("        read_word <= pixels[{}];", address), "        pixel_word <= read_word;", "    end"};
}

// Without tiles the words lie frame after frame, row after row: with 4 frames of 16 × 16, frame 2,
// y 3, x 5 is word 2 × 256 + 3 × 16 + 5 = 565. With tiles the map is looked up first, which costs
// one more clock.
std::vector<std::string> addressing(const ImageROMRequest& request, const ImageConverter::Contents& c) {
  const std::int64_t frames = c.columns * c.rows;
  std::vector<std::string> lines;
  if (!request.tiles.value_or(false)) {
    const auto frame = frames >= 2 ? times("frame", c.frameWidth * c.frameHeight) + " + " : "";
    lines = {frames == 1 ? "    // Row by row." : "    // Frame by frame, row by row.",
             fmt::format("    wire [{}:0] address = {}{} + x;", bitsFor(std::int64_t(c.words.size())) - 1, frame,
                         times("y", c.frameWidth))};
    const auto read = wordRead(request, c.wordBits, "address");
    lines.insert(lines.end(), read.begin(), read.end());
    return lines;
  }
  const auto bx = bitsFor(c.frameWidth), by = bitsFor(c.frameHeight), bt = bitsFor(c.tileCount);
  // The bits above those within a tile give the cell's column. With a single column there are none
  // and the slice's bounds would be reversed, so a constant 0 takes its place; the row below does
  // the same.
  const auto column =
      c.columns >= 2 ? fmt::format("x[{}:{}]", bitsFor(c.imageWidth) - 1, bx) : "1'b0";
  const auto row = c.rows >= 2 ? fmt::format("y[{}:{}]", bitsFor(c.imageHeight) - 1, by) : "1'b0";
  // For 8 × 8 tiles in 4 columns, x = 21 and y = 10 give column 2 and row 1, so cell 1 × 4 + 2 =
  // 6; the low bits leave tile_x = 5 and tile_y = 2.
  const auto cell =
      c.rows >= 2 ? times(row, c.columns) + " + " + column : column;
  // tile_x and tile_y are registered because the map answers a clock late; taken straight from x
  // and y, they would belong to a later pixel than tile does.
  lines = {fmt::format("    // Tiles of {} × {}: the map gives each cell's tile.", c.frameWidth, c.frameHeight),
           fmt::format("    wire [{}:0] map_cell = {};", bitsFor(frames) - 1, cell),
           fmt::format("    reg [{}:0] tile = {}'d0;", bt - 1, bt),
           fmt::format("    reg [{}:0] tile_x = {}'d0;", bx - 1, bx),
           fmt::format("    reg [{}:0] tile_y = {}'d0;", by - 1, by),
           "    always @(posedge clk) begin",
           "        tile <= tile_map[map_cell];",
           fmt::format("        tile_x <= x[{}:0];", bx - 1),
           fmt::format("        tile_y <= y[{}:0];", by - 1),
           "    end"};
  // Joining the fields replaces a multiplication, which holds only while tile sides are powers of
  // two: in 8 × 8 tiles, tile 3, tile_y 2, tile_x 5 is word 3 × 64 + 2 × 8 + 5 = 213.
  const auto read = wordRead(request, c.wordBits, "{tile, tile_y, tile_x}");
  lines.insert(lines.end(), read.begin(), read.end());
  return lines;
}

std::vector<std::string> outputs(const ImageROMRequest& request, std::int64_t wordBits) {
  if (ImageROMRequest::isPaletteFormat(request.format)) {
    std::vector<std::string> lines{"        {red, green, blue} <= palette[pixel_word];"};
    if (request.transparency == Mode::index0)
      lines.push_back(fmt::format("        opaque <= pixel_word != {}'d0;", wordBits));
    return lines;
  }
  // A word holds blue lowest, then green, then red, with the mask or alpha above them. In RGB
  // 5-6-5 blue is bits 0 to 4, green 5 to 10 and red 11 to 15, so c = 16 is where the mask or
  // alpha starts.
  const auto [r, g, b] = ImageROMRequest::channelBits(request.format);
  const auto c = r + g + b;
  std::vector<std::string> lines{"        red <= " + ImageROMGenerator::bitSlice(g + b, r) + ";",
                                 "        green <= " + ImageROMGenerator::bitSlice(b, g) + ";",
                                 "        blue <= " + ImageROMGenerator::bitSlice(0, b) + ";"};
  if (request.transparency == Mode::mask)
    lines.push_back(fmt::format("        opaque <= pixel_word[{}];", c));
  // The alpha modes drive opaque too, since ports declares it for them: it is 0 only where all the
  // stored alpha bits are 0.
  if (const auto k = alphaBits(request.transparency); k > 0) {
    lines.push_back("        alpha <= " + ImageROMGenerator::bitSlice(c, k) + ";");
    lines.push_back(fmt::format("        opaque <= pixel_word[{}:{}] != {}'d0;", c + k - 1, c, k));
  }
  return lines;
}

std::string formatText(const ImageROMRequest& request, const ImageConverter::Contents& c) {
  if (!ImageROMRequest::isPaletteFormat(request.format)) {
    const auto [r, g, b] = ImageROMRequest::channelBits(request.format);
    return fmt::format("RGB {}-{}-{}", r, g, b);
  }
  return fmt::format("{}-bit palette ({} entries, {} used)",
                     ImageROMRequest::colourBits(request.format), c.palette ? c.palette->size() : 0,
                     c.coloursUsed);
}

std::string transparencyText(std::optional<Mode> mode) {
  switch (mode.value_or(Mode::none)) {
    case Mode::none:
      return "opaque";
    case Mode::index0:
      return "index 0 transparent (opaque = 0 there)";
    case Mode::mask:
      return "a 1-bit mask (opaque)";
    default:
      return fmt::format(
          "{}-bit alpha, colour premultiplied (out = colour + (255 − alpha) × background / 255)",
          alphaBits(mode));
  }
}

std::string layoutText(const ImageROMRequest& request, const ImageConverter::Contents& c) {
  if (request.tiles.value_or(false))
    return fmt::format(" in {} × {} tiles of {} × {}, {} distinct; x and y over the whole image",
                       c.columns, c.rows, c.frameWidth, c.frameHeight, c.tileCount);
  if (c.columns * c.rows >= 2)
    return fmt::format(
        " as {} frames of {} × {} (left to right, top to bottom); x and y within a frame",
        c.columns * c.rows, c.frameWidth, c.frameHeight);
  return "";
}

}  // namespace

// All three paths are made for any request; whether the palette and map paths are used depends on
// the contents. Callers pick them by index (0 words, 1 palette, 2 map), and remove lists the same
// three endings, so a change here needs one there.
ImageROMGenerator::HexPaths ImageROMGenerator::fileNames(const ImageROMRequest& request) {
  const auto stem = "build/images/" + request.name;
  return {stem + ".hex", stem + "_palette.hex", stem + "_map.hex"};
}

std::string ImageROMGenerator::fileText(const ImageROMRequest& request,
                                        const ImageConverter::Contents& c) {
  // Only reported here, not enforced: the module's delay is its register stages, that is
  // pixel_word and the outputs, plus one for the index register and one for the tile map, so 2 to
  // 4 clocks. A stage added to the module must be counted in readLatency too.
  const auto latency = request.readLatency();
  return GeneratedBlock::headerStart("Images", request.name) +
         fmt::format(
             "{}, {} × {}{}.\n"
             "// {}, {}; {} bit{} per pixel.\n"
             "// Converted again from the PNG before each build and simulation; edits here are "
             "overwritten.\n"
             "// Read latency: {} clocks (the colour belongs to the x and y of {} clocks earlier). "
             "Coordinates outside the image read undefined pixels.\n\n",
             request.source, c.imageWidth, c.imageHeight, layoutText(request, c),
             formatText(request, c), transparencyText(request.transparency), c.wordBits,
             c.wordBits == 1 ? "" : "s", latency, latency) +
         moduleText(request, c, fileNames(request));
}

std::string ImageROMGenerator::declaration(const Port& port) {
  const auto range = FontROMGenerator::rangeText(port.bits);
  if (port.kind != Port::Kind::output) return "    input  wire " + range + port.name;
  return "    output reg  " + range + port.name + " = " +
         (port.bits == 1 ? std::string("1'b0") : fmt::format("{}'d0", port.bits));
}

std::string ImageROMGenerator::instanceText(const ImageROMRequest& request,
                                            const ImageConverter::Contents& contents,
                                            std::string_view clock) {
  return FontROMGenerator::instanceText(request.name, ports(request, contents), clock);
}

// Both moduleText and instanceText take their ports from here, which keeps a module and its
// instance alike. frame appears under the same condition as its term in addressing. Without tiles,
// x and y cover one frame: 4 frames of 16 × 16 need a 2-bit frame and 4-bit x and y.
std::vector<Port> ImageROMGenerator::ports(const ImageROMRequest& request,
                                           const ImageConverter::Contents& c) {
  using K = Port::Kind;
  const bool tiles = request.tiles.value_or(false);
  std::vector<Port> all{{"clk", 1, K::clock}};
  if (!tiles && c.columns * c.rows >= 2)
    all.push_back({"frame", bitsFor(c.columns * c.rows), K::input});
  all.push_back({"x", bitsFor(tiles ? c.imageWidth : c.frameWidth), K::input});
  all.push_back({"y", bitsFor(tiles ? c.imageHeight : c.frameHeight), K::input});
  for (const char* colour : {"red", "green", "blue"}) all.push_back({colour, 8, K::output});
  if (request.transparency.value_or(Mode::none) != Mode::none)
    all.push_back({"opaque", 1, K::output});
  if (alphaBits(request.transparency) > 0) all.push_back({"alpha", 8, K::output});
  return all;
}

// Repeating the bits maps 0 to 0 and the field's largest value to 255, which padding with zeros
// wouldn't. Low 11 and width 5 give {pixel_word[15:11], pixel_word[15:13]}, so 10000 becomes
// 10000100, or 132. The width must be at least 1, or the loop would never end; outputs asks for
// alpha only when it has bits.
std::string ImageROMGenerator::bitSlice(std::int64_t low, std::int64_t width) {
  const auto top = low + width - 1;
  if (width >= 8) return fmt::format("pixel_word[{}:{}]", low + 7, low);
  const auto whole =
      width == 1 ? fmt::format("pixel_word[{}]", low) : fmt::format("pixel_word[{}:{}]", top, low);
  std::vector<std::string> pieces;
  std::int64_t left = 8;
  for (; left >= width; left -= width) pieces.push_back(whole);
  if (left == 1) pieces.push_back(fmt::format("pixel_word[{}]", top));
  if (left > 1) pieces.push_back(fmt::format("pixel_word[{}:{}]", top, top - left + 1));
  return "{" + fmt::format("{}", fmt::join(pieces, ", ")) + "}";
}

// The memories and pixel_word are declared before the stages that use them. The palette and map
// are tested just as in memoryFiles, so each $readmemh line has its file. The contents need at
// least one word, as the array's last index is the size less 1.
std::string ImageROMGenerator::moduleText(const ImageROMRequest& request,
                                          const ImageConverter::Contents& c,
                                          const HexPaths& paths) {
  const auto W = c.wordBits;
  std::vector<std::string> declarations;
  for (const auto& port : ports(request, c)) declarations.push_back(declaration(port));
  std::vector<std::string> lines{
      "module " + request.name + " (", fmt::format("{}", fmt::join(declarations, ",\n")), ");",
      fmt::format("    reg [{}:0] pixels [0:{}];", W - 1, c.words.size() - 1)};
  if (c.palette)
    lines.push_back(fmt::format("    reg [23:0] palette [0:{}];", c.palette->size() - 1));
  if (c.map)
    lines.push_back(fmt::format("    reg [{}:0] tile_map [0:{}];", bitsFor(c.tileCount) - 1,
                                c.columns * c.rows - 1));
  lines.push_back("    initial begin");
  lines.push_back(readLine(paths[0], "pixels"));
  if (c.palette) lines.push_back(readLine(paths[1], "palette"));
  if (c.map) lines.push_back(readLine(paths[2], "tile_map"));
  lines.insert(lines.end(),
               {"    end", "", fmt::format("    reg [{}:0] pixel_word = {}'d0;", W - 1, W)});
  const auto address = addressing(request, c);
  lines.insert(lines.end(), address.begin(), address.end());
  lines.insert(lines.end(), {"", "    always @(posedge clk) begin"});
  const auto out = outputs(request, W);
  lines.insert(lines.end(), out.begin(), out.end());
  lines.insert(lines.end(), {"    end", "endmodule"});
  return fmt::format("{}\n", fmt::join(lines, "\n"));
}

}  // namespace quarnel
