// Every agent tool that reads a file by a path it is given refuses the same
// hostile paths with the same sentence, at once: links out, devices, FIFOs,
// huge files, folders and names that can't be files. Only
// schematic_netlist may read outside the project, and it too takes regular
// files of a sensible size only.
#include "AgentHostToolsFixture.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Lays out a project with hostile files beside good ones and asks each tool for them. Everything
// lies under the temporary folder: the project in blinky, the files it must not reach in outside.
class AgentHostFileArguments : public test::AgentHostToolsFixture {
 protected:
  void SetUp() override {
    writeProject();
    // The fake verilator reports a version and otherwise succeeds silently, so a refusal seen in
    // the lint and simulate cases doesn't come from a missing program.
    tool("verilator", "if [ \"$1\" = --version ]; then echo 'Verilator 5.006 2023-01-22'; exit 0; fi\n");
    // A small readable waveform: waveformCompare needs two files, and with this one as the good
    // side only the hostile side can be refused.
    temp.write("blinky/sim/a.vcd", "$timescale 1ns $end\n$scope module tb $end\n$var wire 1 ! s $end\n$upscope $end\n"
                                   "$enddefinitions $end\n#0\n0!\n#1\n");
    fs::create_directories(folder / "hostile");
    // The link may dangle at first; makeHostileFiles puts files behind it later. It tests a path
    // whose last part is a plain file but whose folder leads out.
    fs::create_directory_symlink(temp.path() / "outside", folder / "hostile" / "linkdir");
  }

  // The hostile files for one extension; `fifo` is the FIFO among them.
  fs::path makeHostileFiles(const std::string& extension) {
    // The word secret marks the contents, so that a test can tell if an answer leaks them.
    temp.write("outside/x" + extension, "secret\n");
    fs::create_symlink(temp.path() / "outside" / ("x" + extension), folder / "hostile" / ("link" + extension));
    fs::create_directories(folder / "hostile" / ("folder" + extension));
    const auto big = temp.write("blinky/hostile/big" + extension, "");
    // The cast matters: 2 << 30 is 2147483648, one more than a 32-bit int holds.
    fs::resize_file(big, std::uintmax_t{2} << 30);  // sparse: 2 GB that cost nothing
    // Opening a FIFO to read blocks until someone writes, so a tool that opens before it checks
    // the file's type would hang here.
    return test::makeFifo(temp, "blinky/hostile/fifo" + extension);
  }

  struct Case {
    std::string argument;
    std::string sentence;  ///< a prefix for the sizes, which differ by tool
  };
  // The paths each confined tool must refuse, with the sentence expected for each. The NUL case
  // passes its length, 9 + 1 + 15 = 25, because a plain literal would end at the NUL and leave the
  // valid sim/a.vcd.
  std::vector<Case> hostileCases(const std::string& extension) const {
    const auto outside = [](const std::string& path) { return Case{path, path + " is outside the project."}; };
    const std::string absolute = (temp.path() / "outside" / ("x" + extension)).string();
    return {
        outside("../outside/x" + extension),
        outside("../outside/none" + extension),  // the same answer whether the file exists or not
        outside(absolute),
        outside("hostile/link" + extension),
        outside("hostile/linkdir/x" + extension),
        outside("/dev/zero"),
        outside("/proc/self/environ"),
        outside("/etc/passwd"),
        outside("~/outside/x" + extension),
        {"hostile/fifo" + extension, "hostile/fifo" + extension + " isn't a regular file."},
        {"hostile/folder" + extension, "hostile/folder" + extension + " isn't a regular file."},
        {"hostile/big" + extension, "hostile/big" + extension + " is larger than "},
        {"hostile/missing" + extension, "hostile/missing" + extension + " doesn't exist."},
        {std::string("sim/a.vcd\0../../outside/x", 25) + extension, "A file name can't hold a NUL character."},
    };
  }

  // One call; its answer as a sentence.
  std::string refusal(AgentHost& host, Op operation, JSONValue arguments) {
    // The editor's answer is taken as plain text, the others are read as JSON. A result that isn't
    // a string is returned encoded, so a call that was wrongly accepted shows up in the failed
    // comparison.
    if (operation == Op::openInEditor) {
      const auto result = call(host, request(operation, std::move(arguments)), 20s);
      return result ? result->text : result.error().message();
    }
    const auto result = answer(call(host, request(operation, std::move(arguments)), 20s));
    return result.stringValue() ? *result.stringValue() : result.encodedData();
  }
};

TEST_F(AgentHostFileArguments, EveryConfinedToolRefusesEachHostilePathTheSameWay) {
  struct Tool {
    Op operation;
    std::string extension;
    std::function<JSONValue(const std::string&)> arguments;
  };
  // Builds a function that puts the hostile path under one key beside the tool's other arguments.
  // It copies rest on each call, so no path carries over to the next.
  const auto with = [](std::string key, JSONValue rest = JSONValue::object()) {
    return [key, rest](const std::string& path) {
      auto arguments = rest;
      arguments.set(key, JSONValue(path));
      return arguments;
    };
  };
  // waveformCompare stands here twice, since each of its two paths needs its own check.
  const Tool tools[] = {
      {Op::waveformQuery, ".vcd", with("vcd")},
      {Op::waveformCompare, ".vcd", with("a", JSONValue::object({{"b", JSONValue("sim/a.vcd")}}))},
      {Op::waveformCompare, ".vcd", with("b", JSONValue::object({{"a", JSONValue("sim/a.vcd")}}))},
      {Op::lint, ".v", with("testbench")},
      {Op::simulate, ".v", with("testbench")},
      {Op::openInEditor, ".v", with("file")},
      {Op::memorySetup, ".hex",
       with("initFile", JSONValue::object({{"kind", JSONValue("rom")}, {"width", JSONValue(8)}, {"depth", JSONValue(16)}}))},
      {Op::imageROM, ".png", with("source")},
      {Op::fontROM, ".bdf", with("font")},
  };
  // Several tools share an extension, and making the same links twice would throw, so each set is
  // made once and its FIFO kept for the loop below.
  std::map<std::string, fs::path> fifos;
  for (const auto& tool : tools)
    if (!fifos.contains(tool.extension)) fifos[tool.extension] = makeHostileFiles(tool.extension);
  auto s = services();
  s.makeResolver = [this] { return resolver(); };
  s.database = &*DeviceDatabase::shared();
  // With this home, ~/outside/x names a file that exists, so the refusal can't be put down to a
  // missing file.
  s.home = temp.path();
  auto host = AgentHost::create(s);
  openWindow();
  for (const auto& tool : tools)
    for (const auto& c : hostileCases(tool.extension)) {
      std::string sentence;
      ASSERT_TRUE(test::returnsWithoutWaitingOn(fifos[tool.extension], [&] {
        sentence = refusal(*host, tool.operation, tool.arguments(c.argument));
      })) << int(tool.operation) << " " << c.argument;
      EXPECT_TRUE(sentence.starts_with(c.sentence)) << int(tool.operation) << " " << c.argument << ": " << sentence;
      EXPECT_FALSE(sentence.contains("secret")) << sentence;
    }
  // The ROM tools write into these folders; a refusal has to come before they create anything.
  EXPECT_FALSE(fs::exists(folder / "src/memories"));
  EXPECT_FALSE(fs::exists(folder / "assets"));
}

// A schematic may lie anywhere, but only a regular file of a sensible size
// reaches kicad-cli.
TEST_F(AgentHostFileArguments, ASchematicMayLieOutsideButMustBeARegularFile) {
  const auto fifo = makeHostileFiles(".kicad_sch");
  std::vector<fs::path> exported;
  auto s = services();
  s.home = temp.path();
  // Stands in for the export and fails with a known word, so the answer "exported" proves that a
  // path passed the checks.
  s.exportSchematic = [&](const fs::path& schematic, const fs::path&, std::stop_token) -> std::expected<void, std::string> {
    exported.push_back(schematic);
    return std::unexpected(std::string("exported"));
  };
  auto host = AgentHost::create(s);
  // The first three paths are ones the confined tools refuse. The NUL case again counts its
  // length: 11 + 1 + 9 = 21.
  const Case cases[] = {
      {"../outside/x.kicad_sch", "exported"},
      {"hostile/link.kicad_sch", "exported"},
      {"~/outside/x.kicad_sch", "exported"},
      {"hostile/fifo.kicad_sch", "hostile/fifo.kicad_sch isn't a regular file."},
      {"hostile/folder.kicad_sch", "hostile/folder.kicad_sch isn't a regular file."},
      {"hostile/big.kicad_sch", "hostile/big.kicad_sch is larger than "},
      {"hostile/missing.kicad_sch", "hostile/missing.kicad_sch doesn't exist."},
      {std::string("x.kicad_sch\0/dev/zero", 21), "A file name can't hold a NUL character."},
  };
  // A link is followed and its target judged: link.kicad_sch leads to a regular file and passes,
  // this one leads to a device and is refused.
  fs::create_symlink("/dev/zero", folder / "hostile" / "zero.kicad_sch");
  for (const auto& c : cases) {
    std::string sentence;
    ASSERT_TRUE(test::returnsWithoutWaitingOn(fifo, [&] {
      sentence = refusal(*host, Op::schematicNetlist, JSONValue::object({{"path", JSONValue(c.argument)}}));
    })) << c.argument;
    EXPECT_TRUE(sentence.starts_with(c.sentence)) << c.argument << ": " << sentence;
  }
  EXPECT_EQ(refusal(*host, Op::schematicNetlist, JSONValue::object({{"path", JSONValue("hostile/zero.kicad_sch")}})),
            "hostile/zero.kicad_sch isn't a regular file.");
  // Only the three accepted paths reached the export; the refused ones stopped before it.
  EXPECT_EQ(exported.size(), 3u);
}

}  // namespace
}  // namespace quarnel
