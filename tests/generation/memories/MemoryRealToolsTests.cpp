// Generated memories through the installed tools: every kind reads back in
// Icarus what its data file holds, yosys maps them to block RAMs in the
// numbers the block shapes allow, Verilator lints them, and init files
// written by objcopy and srec_cat are placed where their addresses say.

#include "generation/memories/MemoryGenerator.hpp"

#include "generation/GeneratorTesting.hpp"
#include "generation/ToolRun.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace quarnel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using K = MemoryRequest::Kind;

// Each test gets a fixture of its own, and with it an empty folder.
class MemoryRealTools : public ::testing::Test {
 protected:
  void SetUp() override {
    // The four tools are asked for before each test, whichever of them it goes on to use.
    QUARNEL_NEEDS_PROGRAMS("iverilog", "vvp", "yosys", "verilator");
  }
  test::TempFolder folder;
};

// Every request names init.hex, so a test that adds a memory to a project has to write that file
// first.
MemoryRequest memory(std::string name, K kind, std::int64_t width, std::int64_t depth, bool outputRegister) {
  MemoryRequest request;
  request.name = std::move(name);
  request.kind = kind;
  request.width = width;
  request.depth = depth;
  request.outputRegister = outputRegister;
  request.initFile = "init.hex";
  return request;
}

/// Reads every word through the memory's (first) read port, waiting out the
/// read latency, and checks it against the expected words.
std::string readBackBench(const MemoryRequest& request, const std::vector<std::uint64_t>& words) {
  // An output register delays the data by one more clock edge, and the bench has to wait for it.
  const bool reg = request.outputRegister.value_or(false);
  const auto bits = std::to_string(request.addressBits());
  std::string clocks, address, data;
  // The ports are connected by kind, so one bench serves all the memories. Clocks get clk and
  // addresses get addr, while write data and all other inputs are held at zero, so that nothing is
  // written during the reading. Only the first dout is watched, and a second one stays open.
  for (const auto& port : MemoryGenerator::portNames(request)) {
    if (port.kind == MemoryGenerator::Port::Kind::clock) clocks += "." + port.name + "(clk), ";
    else if (port.kind == MemoryGenerator::Port::Kind::address) address += "." + port.name + "(addr), ";
    else if (port.kind == MemoryGenerator::Port::Kind::data && port.name.starts_with("dout")) {
      // data has no comma at its end, unlike clocks and address, so it must come last in the port
      // list.
      if (data.empty()) data = "." + port.name + "(dout)";
      else data += ", ." + port.name + "()";
    } else if (port.kind != MemoryGenerator::Port::Kind::data) clocks += "." + port.name + "(1'b0), ";
    else clocks += "." + port.name + "(" + std::to_string(request.width) + "'d0), ";
  }
  // The expected words are written into the bench as decimal numbers of the memory's width, so the
  // comparison doesn't rely on the data file under test.
  std::string expected;
  for (std::size_t i = 0; i < words.size(); ++i)
    expected += "        expected[" + std::to_string(i) + "] = " + std::to_string(request.width) + "'d" +
                std::to_string(words[i]) + ";\n";
  // The address changes on the falling edge and is steady when the rising edge reads it. The wait
  // of one time unit lets the new output settle before the check. !== also counts unknown bits as
  // a difference, so a memory that was never filled can't pass.
  return "`timescale 1ns/1ns\nmodule tb;\n    reg clk = 0;\n    reg [" + bits + "-1:0] addr = 0;\n    wire [" +
         std::to_string(request.width) + "-1:0] dout;\n    reg [" + std::to_string(request.width) +
         "-1:0] expected [0:" + std::to_string(words.size() - 1) + "];\n    integer k, errors = 0;\n    " +
         request.name + " dut (" + clocks + address + data + ");\n    always #5 clk = ~clk;\n" +
         "    initial begin\n" + expected + "        for (k = 0; k < " + std::to_string(words.size()) +
         "; k = k + 1) begin\n            @(negedge clk) addr = k;\n" + (reg ? "            @(posedge clk);\n" : "") +
         "            @(posedge clk) #1;\n            if (dout !== expected[k]) begin errors = errors + 1; "
         "$display(\"FAIL %0d: %h\", k, dout); end\n        end\n"
         "        if (errors == 0) $display(\"PASS\");\n        $finish;\n    end\nendmodule\n";
}

TEST_F(MemoryRealTools, EveryKindReadsBackItsDataFile) {
  test::ProjectOnDisk disk("ecp5", "25k");
  // The widths 12, 16 and 9 differ from the usual 8, and two of the memories have an output
  // register.
  const std::vector<MemoryRequest> requests{memory("rom_a", K::rom, 12, 40, false),
                                            memory("ram_b", K::singlePort, 8, 32, true),
                                            memory("sdp_c", K::simpleDualPort, 16, 20, false),
                                            memory("dp_d", K::trueDualPort, 9, 16, true)};
  for (auto request : requests) {
    // The words are a multiplied index plus 7, cut to the width. At 8 bits they start 0x07, 0xB8.
    // The shift in the mask needs a width below 64.
    std::vector<std::uint64_t> words(std::size_t(request.depth));
    for (std::size_t i = 0; i < words.size(); ++i)
      words[i] = (i * 2654435761u + 7) & ((std::uint64_t(1) << request.width) - 1);
    std::string init;
    for (const auto word : words) init += MemoryInitFile::hexWords({word}, request.width);
    // All four memories share this init file, and each turn overwrites it before its memory is
    // added.
    disk.folder.write("init.hex", init);
    auto added = MemoryGenerator::add(request, disk.file, {});
    ASSERT_TRUE(added) << request.name << ": " << added.error().message();
    // The next memory has to be added to the project file as just saved, not to the one from the
    // start.
    disk.file = *added;
    disk.folder.write("tb.v", readBackBench(request, words));
    const auto module = "src/memories/" + request.name + ".v";
    // The simulation runs in the project folder because the module names its data file relative to
    // it, as build/memories/…
    const auto compiled = test::runTool("iverilog", {"-g2012", "-o", "sim", "tb.v", module}, disk.folder.path());
    ASSERT_EQ(compiled.status, 0) << compiled.text;
    const auto output = test::runTool("vvp", {"-n", "sim"}, disk.folder.path()).text;
    EXPECT_THAT(output, HasSubstr("PASS")) << request.name << "\n" << output;
    // The bench goes on after a wrong word, so a FAIL line is looked for as well as PASS.
    EXPECT_THAT(output, Not(HasSubstr("FAIL")));
    // -Wall makes verilator end with an error on a warning, apart from the one for unused signals
    // that is switched off.
    const auto lint = test::runTool("verilator", {"--lint-only", "-Wall", "-Wno-UNUSEDSIGNAL", module}, disk.folder.path());
    EXPECT_EQ(lint.status, 0) << request.name << "\n" << lint.text;
  }
  // The data files follow the init file at the next refresh.
  disk.folder.write("init.hex", "1");
  ASSERT_FALSE(MemoryGenerator::writeInitFile(*disk.file.project.memories, disk.folder.path()));
  // At 9 bits a word takes three digits, so the single value 1 becomes 001 and the rest zeros.
  EXPECT_TRUE(disk.folder.read("build/memories/dp_d.hex").starts_with("001\n000\n"));
}

/// Blocks of the best shape: the least count of ceil(depth / d) × ceil(width / w).
std::int64_t bestFit(std::int64_t width, std::int64_t depth, const std::vector<std::pair<int, int>>& shapes) {
  // Both divisions round up. For 32 × 2048 with 18 × 1024 blocks that is 2 × 2 = 4, while 4 × 4096
  // blocks would take 1 × 8. An empty list of shapes would leave INT64_MAX.
  std::int64_t best = INT64_MAX;
  for (const auto& [w, d] : shapes) best = std::min(best, ((depth + d - 1) / d) * ((width + w - 1) / w));
  return best;
}

TEST_F(MemoryRealTools, EstimatesCountTheBlocksTheShapesNeed) {
  // The shapes are pairs of width and depth, the order in which bestFit takes them apart.
  struct Family {
    std::string pass;
    std::string cell;
    std::vector<std::pair<int, int>> shapes;
  };
  const std::vector<Family> families{
      {"synth_ice40", "SB_RAM40_4K", {{16, 256}, {8, 512}, {4, 1024}, {2, 2048}}},
      {"synth_ecp5", "DP16KD", {{1, 16384}, {2, 8192}, {4, 4096}, {9, 2048}, {18, 1024}, {36, 512}}},
  };
  for (const auto& family : families)
    for (const auto& [width, depth] : std::vector<std::pair<int, int>>{{8, 512}, {16, 1024}, {32, 2048}}) {
      auto request = memory("m", K::simpleDualPort, width, depth, false);
      // The path to yosys is given outright, since a request without one is answered with
      // ToolMissing.
      MemoryGenerator::EstimateRequest estimate{
          {{"m.v", MemoryGenerator::verilog(request, std::nullopt)}}, "m", {family.pass}, {}, "/usr/bin/yosys"};
      const auto statistics = MemoryGenerator::runEstimate(estimate);
      ASSERT_TRUE(statistics) << statistics.error().message();
      const auto counted = MemoryGenerator::cellCounts(*statistics);
      // The whole map is compared, so a second kind of block RAM fails the test even when the
      // count is right.
      EXPECT_EQ(counted.cells, (std::map<std::string, std::int64_t>{
                                   {family.cell, bestFit(width, depth, family.shapes)}}))
          << family.pass << " " << width << "x" << depth;
    }
  // A ROM with its contents goes into block RAM too, and 7-series RAM maps
  // to RAMB18E1/RAMB36E1.
  std::vector<std::uint64_t> contents(1024);
  // The factor is odd, so the 1024 words all differ at 16 bits and synthesis can't fold the ROM
  // into a constant.
  for (std::size_t i = 0; i < contents.size(); ++i) contents[i] = (i * 40503u) & 0xFFFF;
  folder.write("contents.hex", MemoryInitFile::hexWords(contents, 16));
  auto rom = memory("r", K::rom, 16, 1024, false);
  // The data file travels with the module under the name the Verilog reads, because the run
  // happens in a folder of its own.
  MemoryGenerator::EstimateRequest romEstimate{{{"r.v", MemoryGenerator::verilog(rom, "contents.hex")},
                                                {"contents.hex", folder.read("contents.hex")}},
                                               "r", {"synth_ice40"}, {}, "/usr/bin/yosys"};
  const auto romStatistics = MemoryGenerator::runEstimate(romEstimate);
  ASSERT_TRUE(romStatistics) << romStatistics.error().message();
  // Four blocks of 16 × 256 make up 1024 words.
  EXPECT_EQ(MemoryGenerator::cellCounts(*romStatistics).cells,
            (std::map<std::string, std::int64_t>{{"SB_RAM40_4K", 4}}));
  auto wide = memory("x", K::trueDualPort, 32, 1024, false);
  MemoryGenerator::EstimateRequest xilinx{
      {{"x.v", MemoryGenerator::verilog(wide, std::nullopt)}}, "x", {"synth_xilinx"}, {}, "/usr/bin/yosys"};
  const auto xilinxStatistics = MemoryGenerator::runEstimate(xilinx);
  ASSERT_TRUE(xilinxStatistics) << xilinxStatistics.error().message();
  // blocks is compared instead of the cells, so one RAMB36E1 and two RAMB18E1 are both right.
  EXPECT_EQ(MemoryGenerator::cellCounts(*xilinxStatistics).blocks, 1);
}

TEST_F(MemoryRealTools, IntelHexFromObjcopyAndSrecCatLandsAtItsAddresses) {
  std::string bytes;
  // The values pass 127 at the 19th step and wrap beyond 255, so bytes with the high bit set are
  // covered.
  for (int i = 0; i < 300; ++i) bytes.push_back(char(i * 7));
  folder.write("fw.bin", bytes);
  auto request = memory("m", K::rom, 16, 256, false);
  // The base is the address both tools are told to use, so the first byte lands in word 0. It lies
  // above 0xFFFF, which a plain Intel HEX record can't express without an extended address record.
  request.baseAddress = 0x18000;
  request.byteOrder = MemoryInitFile::ByteOrder::big;
  std::vector<std::uint64_t> expected(256, 0);
  // In big-endian order the first byte is the high half: bytes 0 and 7 make 0x0007, then 14 and 21
  // make 0x0E15. Without the unsigned casts a byte such as 133 could become negative and fill the
  // upper bits. Words 150 to 255 stay zero.
  for (std::size_t i = 0; i < bytes.size(); i += 2)
    expected[i / 2] = std::uint64_t(static_cast<unsigned char>(bytes[i])) << 8 |
                      static_cast<unsigned char>(i + 1 < bytes.size() ? bytes[i + 1] : 0);
  // objcopy writes extended segment records below 1 MiB, srec_cat linear
  // ones and a start address.
  std::vector<std::pair<std::string, std::vector<std::string>>> makers{
      {"objcopy", {"-I", "binary", "-O", "ihex", "--change-addresses", "0x18000", "fw.bin", "fw.ihex"}}};
  // srec_cat is optional, and without it the test covers objcopy alone.
  if (test::hasProgramForPart("srec_cat")) {
    makers.push_back({"srec_cat", {"fw.bin", "-binary", "-offset", "0x18000", "-o", "fw.ihex", "-intel",
                                   "-execution-start-address=0x18000"}});
  }
  // Both tools write fw.ihex, so each file has to be loaded before the next tool runs.
  for (const auto& [tool, arguments] : makers) {
    const auto made = test::runTool(tool, arguments, folder.path());
    ASSERT_EQ(made.status, 0) << made.text;
    request.initFile = "fw.ihex";
    const auto image = MemoryInitFile::load(request, folder.path());
    // The result has two layers: the load may fail, or it may succeed without an image. Both are
    // checked before the words are read.
    ASSERT_TRUE(image && *image) << tool << ": " << (image ? "" : image.error().message());
    EXPECT_EQ((*image)->format, MemoryInitFile::Format::intelHex);
    EXPECT_EQ((*image)->words, expected) << tool << "\n" << folder.read("fw.ihex").substr(0, 200);
    // 300 bytes fill 150 words of two bytes, and the zeros that pad the memory are not counted as
    // used.
    EXPECT_EQ((*image)->used, 150);
  }
}

}  // namespace
}  // namespace quarnel
