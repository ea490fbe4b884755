#include "generation/fonts/FontROMGenerator.hpp"

#include "generators/MemoryInitFile.hpp"
#include "generation/memories/GeneratedBlock.hpp"
#include "support/BitWidth.hpp"
#include "support/QuotedName.hpp"
#include "support/Utf8.hpp"

#include <fmt/format.h>

namespace quarnel {
namespace {

constexpr std::string_view fontFolder = "fonts";
constexpr std::size_t listedMissing = 12;

std::int64_t codeBits(const FontROMRequest& request) {
  if (request.characters != FontROMRequest::Characters::custom) return 8;
  return bitsFor(std::int64_t(request.characterCodes().size()));
}

std::string setText(const FontROMRequest& request, std::int64_t count) {
  using C = FontROMRequest::Characters;
  switch (request.characters) {
    case C::ascii: return "ASCII 32–126";
    case C::latin1: return "Latin-1 32–255";
    case C::cp437: return "code page 437, 0–255";
    case C::custom: break;
  }
  return fmt::format("{} characters of its own, codes 0–{}", count, count - 1);
}

std::string missingLine(const std::vector<std::uint32_t>& missing) {
  std::vector<std::string> shown;
  for (std::size_t i = 0; i < missing.size() && i < listedMissing; ++i) {
    const char32_t c = missing[i];
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) continue;
    shown.push_back(Utf8::encode(std::u32string(1, c)));
  }
  auto line = "// Not in the font, left empty: " + fmt::format("{}", fmt::join(shown, " "));
  if (missing.size() > listedMissing) line += fmt::format(" … ({})", missing.size());
  return line + ".\n";
}

}  // namespace

std::vector<FontROMGenerator::Port> FontROMGenerator::ports(const FontROMRequest& request, std::int64_t cellWidth,
                                                            std::int64_t cellHeight) {
  return {{"clk", 1, Port::Kind::clock},
          {"code", codeBits(request), Port::Kind::input},
          {"row", bitsFor(cellHeight), Port::Kind::input},
          {"column", bitsFor(cellWidth), Port::Kind::input},
          {"row_bits", cellWidth, Port::Kind::output},
          {"pixel", 1, Port::Kind::output}};
}

std::string FontROMGenerator::rangeText(std::int64_t width) {
  return width == 1 ? std::string() : fmt::format("[{}:0] ", width - 1);
}

std::string FontROMGenerator::timesConstant(std::string_view value, std::int64_t factor) {
  std::vector<std::pair<bool, int>> digits;  // subtracted, shift; lowest first
  for (int shift = 0; factor != 0; ++shift, factor >>= 1) {
    if ((factor & 1) == 0) continue;
    const bool subtracted = (factor & 3) == 3;
    factor += subtracted ? 1 : -1;
    digits.emplace_back(subtracted, shift);
  }
  std::string text;
  for (auto digit = digits.rbegin(); digit != digits.rend(); ++digit) {
    const auto term = digit->second == 0 ? std::string(value) : fmt::format("({} << {})", value, digit->second);
    text += digit == digits.rbegin() ? term : (digit->first ? " - " : " + ") + term;
  }
  return text;
}

std::string FontROMGenerator::moduleText(const FontROMRequest& request, std::int64_t cellWidth,
                                         std::int64_t cellHeight, std::int64_t firstCode, std::int64_t count,
                                         std::string_view hexPath) {
  const auto words = cellHeight * count;
  const auto columnBits = bitsFor(cellWidth);
  const auto code = firstCode == 0 ? std::string("code") : fmt::format("(code - {})", firstCode);
  const auto R = rangeText;
  const bool registered = request.rowRegister == true;
  const auto reads =
      registered ? fmt::format("    // The multiplexer across the block RAMs takes a clock of its own.\n"
                               "    reg {0}read_row = {1}'d0;\n"
                               "    reg {2}column_d = {3}'d0;\n"
                               "    reg {2}column_q = {3}'d0;\n"
                               "    always @(posedge clk) begin\n"
                               "        read_row <= glyphs[address];\n"
                               "        row_bits <= read_row;\n"
                               "        column_d <= column;\n"
                               "        column_q <= column_d;\n"
                               "    end\n",
                               R(cellWidth), cellWidth, R(columnBits), columnBits)
                 : fmt::format("    reg {0}column_q = {1}'d0;\n"
                               "    always @(posedge clk) begin\n"
                               "        row_bits <= glyphs[address];\n"
                               "        column_q <= column;\n"
                               "    end\n",
                               R(columnBits), columnBits);
  return fmt::format(
      "module {name} (\n"
      "    input  wire clk,\n"
      "    input  wire {codeRange}code,\n"
      "    input  wire {rowRange}row,\n"
      "    input  wire {columnRange}column,\n"
      "    output reg  {wordRange}row_bits = {width}'d0,\n"
      "    output wire pixel\n"
      ");\n"
      "    reg {wordRange}glyphs [0:{last}];\n"
      "    initial $readmemh(\"{hex}\", glyphs);\n"
      "\n"
      "    // Character by character, {height} rows each.\n"
      "    wire {addressRange}address = {product} + row;\n"
      "{reads}"
      "    assign pixel = row_bits[{top} - column_q];\n"
      "endmodule\n",
      fmt::arg("name", request.name), fmt::arg("codeRange", R(codeBits(request))),
      fmt::arg("rowRange", R(bitsFor(cellHeight))), fmt::arg("columnRange", R(columnBits)),
      fmt::arg("wordRange", R(cellWidth)), fmt::arg("width", cellWidth), fmt::arg("last", words - 1),
      fmt::arg("hex", hexPath), fmt::arg("height", cellHeight), fmt::arg("addressRange", R(bitsFor(words))),
      fmt::arg("product", registered ? timesConstant(code, cellHeight) : fmt::format("{} * {}", code, cellHeight)),
      fmt::arg("reads", reads), fmt::arg("top", cellWidth - 1));
}

std::string FontROMGenerator::moduleFileText(const FontROMRequest& request, std::int64_t cellWidth,
                                             std::int64_t cellHeight, std::int64_t firstCode, std::int64_t count,
                                             const std::vector<std::uint32_t>& missing) {
  auto text = GeneratedBlock::headerStart("Fonts", request.name) + fmt::format(
      "{}, {} × {} cells, {}.\n"
      "// Read again from the font file before each build and simulation; edits here are overwritten.\n"
      "// Read latency: {} clock{}. row_bits: bit {} is the leftmost pixel; pixel: the bit at column.\n",
      request.source, cellWidth, cellHeight, setText(request, count), request.readLatency(),
      request.readLatency() == 1 ? "" : "s", cellWidth - 1);
  if (!missing.empty()) text += missingLine(missing);
  return text + "\n" +
         moduleText(request, cellWidth, cellHeight, firstCode, count, "build/fonts/" + request.name + ".hex");
}

std::string FontROMGenerator::instanceText(const FontROMRequest& request, std::int64_t cellWidth,
                                           std::int64_t cellHeight, std::string_view clock) {
  return instanceText(request.name, ports(request, cellWidth, cellHeight), clock);
}

std::string FontROMGenerator::instanceText(std::string_view module, const std::vector<Port>& ports,
                                           std::string_view clock) {
  const std::string name(module);
  std::string text;
  for (const auto& port : ports)
    if (port.kind != Port::Kind::clock) text += "wire " + rangeText(port.bits) + name + "_" + port.name + ";\n";
  text += name + " u_" + name + " (\n";
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const auto net = ports[i].kind == Port::Kind::clock ? std::string(clock) : name + "_" + ports[i].name;
    text += "    ." + ports[i].name + "(" + net + ")" + (i + 1 < ports.size() ? ",\n" : "\n");
  }
  return text + ");";
}

std::expected<std::vector<GeneratedBlock::File>, FontROMGenerator::WriteFailure> FontROMGenerator::filesOf(
    const FontROMRequest& request, const std::filesystem::path& projectFolder) {
  using Problem = FontConverter::Problem;
  const auto contents = FontConverter::convert(request, projectFolder);
  if (!contents) return std::unexpected(WriteFailure{request.name, contents.error()});
  const auto hex = GeneratedBlock::dataFile(projectFolder, fontFolder, request.name, ".hex");
  const auto module = GeneratedBlock::moduleFile(projectFolder, fontFolder, request.name);
  if (!hex || !module)
    return std::unexpected(
        WriteFailure{request.name, Problem{Problem::Unreadable{quotedName(request.name) + " isn't a module name."}}});
  const auto& c = *contents;
  return std::vector<GeneratedBlock::File>{
      {*hex, MemoryInitFile::hexWords(c.rows, c.cellWidth)},
      {*module, moduleFileText(request, c.cellWidth, c.cellHeight, c.firstCode, c.count, c.missing)}};
}

std::optional<FontROMGenerator::WriteFailure> FontROMGenerator::writeFiles(
    const std::vector<FontROMRequest>& requests, const std::filesystem::path& projectFolder) {
  using Problem = FontConverter::Problem;
  for (const auto& request : requests) {
    const auto files = filesOf(request, projectFolder);
    if (!files) return files.error();
    for (const auto& [path, text] : *files)
      if (auto written = GeneratedBlock::writeIfChanged(projectFolder, path, text); !written)
        return WriteFailure{request.name, Problem{Problem::Unreadable{written.error()}}};
  }
  return std::nullopt;
}

std::expected<ProjectFile, FontROMGenerator::AddFailure> FontROMGenerator::add(const FontROMRequest& request,
                                                                              const ProjectFile& project,
                                                                              const std::set<std::string>& modules) {
  return GeneratedBlock::checkWriteAndStore<AddFailure>(project, &Project::fonts, fontFolder, request, modules,
                                                        &FontROMGenerator::filesOf);
}

std::expected<ProjectFile, FontROMGenerator::AddFailure> FontROMGenerator::remove(std::string_view name,
                                                                                 const ProjectFile& project) {
  auto saved = GeneratedBlock::removeAndSave(project, &Project::fonts, fontFolder, name, {".hex"});
  if (!saved) return std::unexpected(AddFailure{AddFailure::Write{saved.error()}});
  return std::move(*saved);
}

}  // namespace quarnel
