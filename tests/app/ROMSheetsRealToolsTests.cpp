// Blocks added through their sheets and read back by the real tools: a
// memory filled from an Intel HEX file synthesised into block RAM by yosys
// and nextpnr-ice40, and memory, image ROM (a PNG, and a JPEG through Qt's
// reader) and font ROM (the shipped Unifont, an installed font) words read
// back by an Icarus testbench and compared with the converter's.
#include "common/TestSupport.hpp"
#include "generators/FontROMSheet.hpp"
#include "generators/GeneratorSheets.hpp"
#include "generators/ImageROMSheet.hpp"
#include "generators/MemorySheet.hpp"
#include "generators/ProjectFileChooser.hpp"
#include "generation/ROMReadBack.hpp"
#include "generation/ToolRun.hpp"
#include "generation/images/ImageImport.hpp"
#include "support/QtMainExecutor.hpp"
#include "support/QtPictureReader.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/ProjectCommands.hpp"
#include "app/WaitFor.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Fixture that works on a copy of the example project, so builds and generated files leave the
// original alone. `window` is declared after `model` and so is destroyed before it.
struct ROMSheetsRealTools : testing::Test {
  test::TempFolder temp;
  fs::path folder;
  std::shared_ptr<WorkspaceModel> model;
  QWidget window;
  GeneratorSheets* sheets = nullptr;

  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("yosys", "nextpnr-ice40", "icepack", "iverilog", "vvp");
    folder = temp.path() / "blinky";
    fs::copy(fs::path(QUARNEL_EXAMPLES) / "ice40-blinky", folder, fs::copy_options::recursive);
    WorkspaceModel::Services services;
    services.makeResolver = [] {
      ToolResolver resolver;
      resolver.pathFolders = {"/usr/bin", "/usr/local/bin"};
      return resolver;
    };
    services.pictureReader = std::make_shared<QtPictureReader>();
    model = WorkspaceModel::create(folder, QtMainExecutor::shared(), services);
    bool loaded = false;
    model->reloadTree([&] { loaded = true; });
    // The callback sets a local by reference, so SetUp has to stay here until it has run. A failed
    // ASSERT in SetUp also keeps the test body from running with `sheets` still null.
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    sheets = new GeneratorSheets(model, model->generatedBlocks(), model->clocks(), model->memories(), model->filters(),
                                 model->roms(), model->projectBoard(), &window);
  }
  void TearDown() override {
    // The answer is shared by the whole program and the tests' lambdas capture their locals by
    // reference, so it is cleared before another test could call it.
    ProjectFileChooser::answer = nullptr;
    // gtest runs TearDown even when SetUp ended early, so the model can still be null here.
    if (model) model->close();
  }
  // Paths are relative to the project copy, which is `blinky` inside the temporary folder.
  void write(const std::string& relative, std::string_view text) const { temp.write("blinky/" + relative, text); }
  /// Compiles the testbench with the module and says whether it passed.
  std::string simulate(const std::string& module) const {
    // Runs in the project folder, where tb.v and the word files it compares with are written, so
    // plain relative names are enough.
    const auto compiled = test::runTool("iverilog", {"-g2012", "-o", "readback.vvp", "tb.v", module}, folder);
    // A failed compile returns the compiler's own text. It fails the caller's match on PASS and
    // shows up in the failure message.
    if (compiled.status != 0) return compiled.text;
    // With -n a $stop ends the simulation instead of waiting at a prompt for input.
    return test::runTool("vvp", {"-n", "readback.vvp"}, folder).text;
  }
  template <class Sheet>
  void create(Sheet* sheet) {
    // Real tools answer the check, hence the long limit. A failed ASSERT leaves this helper but
    // not the calling test, so the callers go on to assert that the sheet is gone.
    ASSERT_TRUE(waitFor([&] { return sheet->createButton()->isEnabled(); }, std::chrono::seconds(120)));
    QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sheet->isCreated(); }, std::chrono::seconds(60)))
        << sheet->failureLabel()->text().toStdString();
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
  }
};

TEST_F(ROMSheetsRealTools, AMemoryFromIntelHEXBuildsIntoBlockRAMAndReadsBackItsWords) {
  // 256 bytes at 0x0000, sixteen to a record.
  std::vector<std::uint64_t> bytes;
  // A data record is a colon, the byte count (10 hex), a four-digit address, the type 00, the data
  // and a checksum.
  std::string ihex;
  for (int record = 0; record < 16; ++record) {
    std::string line = fmt::format(":10{:04X}00", record * 16);
    // The checksum covers the count and both address bytes as well as the data, so the sum starts
    // with them. The type byte adds 0.
    int sum = 0x10 + (record * 16 >> 8) + (record * 16 & 0xFF);
    for (int i = 0; i < 16; ++i) {
      // 37 is odd, so multiplying by it modulo 256 gives 256 different bytes. A swapped or shifted
      // address therefore reads a wrong value instead of an equal one.
      const int value = (record * 16 + i) * 37 % 256;
      bytes.push_back(std::uint64_t(value));
      line += fmt::format("{:02X}", value);
      sum += value;
    }
    // Two's complement of the sum: the first record adds up to 1640, 1640 % 256 is 104, and 256 -
    // 104 = 152 is written as 98. The outer % 256 turns 256 into 00 when the sum is a multiple of
    // 256.
    ihex += line + fmt::format("{:02X}\n", (256 - sum % 256) % 256);
  }
  // The end-of-file record has no data and type 01, so its checksum is FF.
  ihex += ":00000001FF\n";
  write("fw/table.ihex", ihex);

  ASSERT_TRUE(ProjectCommands::perform(ProjectCommands::Item::addMemory, *model));
  auto* sheet = sheets->memorySheet();
  ASSERT_TRUE(sheet);
  // Kind, width and depth together give the name rom_8x256 that the paths and ports below rely on.
  sheet->kindField()->setCurrentIndex(sheet->kindField()->findText("ROM"));
  sheet->widthField()->setValue(8);
  sheet->depthField()->setValue(256);
  // Answers in place of the file dialog, which would otherwise wait for a user.
  ProjectFileChooser::answer = [&](const QString&) { return std::optional(folder / "fw/table.ihex"); };
  QTest::mouseClick(sheet->chooseButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return sheet->result()->text().contains("256 of 256 words filled · Intel HEX"); },
                      std::chrono::seconds(120)))
      << sheet->result()->text().toStdString();
  // The block RAM's cell name comes from the estimate, which may arrive after the fill count. 256
  // words of 8 bits are 2048 bits and fit one 4-kbit block.
  EXPECT_TRUE(waitFor([&] { return sheet->result()->text().contains("SB_RAM40_4K"); }, std::chrono::seconds(120)))
      << sheet->result()->text().toStdString();
  create(sheet);
  ASSERT_TRUE(waitFor([&] { return !sheets->memorySheet(); }));
  ASSERT_TRUE(fs::exists(folder / "src/memories/rom_8x256.v"));

  // The expected words are the bytes computed above, not what the sheet read, so a mistake in
  // parsing the file shows up too.
  write("want.hex", MemoryInitFile::hexWords(bytes, 8));
  const auto memory = model->project.get()->project.memories->front();
  write("tb.v", test::memoryTestbench(memory, bytes.size()));
  EXPECT_THAT(simulate("src/memories/rom_8x256.v"), HasSubstr("PASS"));

  // The LEDs show the table's words, so synthesis keeps the memory.
  write("src/blinky.v", R"(module blinky (input wire clk, output wire [4:0] led);
  reg [23:0] count = 0;
  always @(posedge clk) count <= count + 1'b1;
)" + MemoryGenerator::instanceSnippet(memory, "clk") + R"(
  assign rom_8x256_addr = count[23:16];
  assign led = rom_8x256_dout[4:0];
endmodule
)");
  // The top module written above addresses the memory with count[23:16], eight bits that reach
  // each of the 256 words.
  ASSERT_TRUE(model->builds().build());
  ASSERT_TRUE(waitFor([&] { return !model->isBuilding.get(); }, std::chrono::seconds(300)));
  ASSERT_TRUE(model->lastRun.get());
  const auto console = model->console.buffer().plainText();
  EXPECT_EQ(model->lastRun.get()->status(), BuildReport::Status::succeeded) << console;
  // The cell name in the build's log shows that the memory went into block RAM and not into logic
  // cells.
  EXPECT_THAT(console, HasSubstr("SB_RAM40_4K"));
}

TEST_F(ROMSheetsRealTools, ImageROMsFromAPNGAndAJPEGReadBackEveryPixel) {
  // Red steps by 16 per column and green by 32 per row, coarser than the steps of 8 and 4 that
  // 5-6-5 can hold, so a pixel read from the wrong place differs.
  RGBAImage art{16, 8, {}};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) art.pixels.insert(art.pixels.end(), {std::uint8_t(x * 16), std::uint8_t(y * 32), 90, 255});
  test::TempFolder outside;
  const auto png = outside.write("art.png", ImageImport::encodePNG(art).value());
  QImage photo(16, 8, QImage::Format_RGB32);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x) photo.setPixelColor(x, y, QColor(x * 16, 255 - y * 30, 40));
  const auto jpeg = outside.path() / "photo.jpg";
  ASSERT_TRUE(photo.save(QString::fromStdString(jpeg.string()), "JPEG", 95));

  // The order matters to the end of the loop body: the ROM just created is taken from the back of
  // the project's list.
  for (const auto& [file, name] : std::vector<std::pair<fs::path, std::string>>{{png, "art"}, {jpeg, "photo"}}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(ProjectCommands::perform(ProjectCommands::Item::addImageROM, *model));
    auto* sheet = sheets->imageSheet();
    ASSERT_TRUE(sheet);
    ProjectFileChooser::answer = [&](const QString&) { return std::optional(file); };
    QTest::mouseClick(sheet->chooseButton(), Qt::LeftButton);
    // Both pictures arrive in the project as a PNG, the JPEG included, so the expected path ends
    // in .png for both.
    ASSERT_TRUE(waitFor([&] { return sheet->request().source == "assets/images/" + name + ".png"; }));
    sheet->formatField()->setCurrentIndex(sheet->formatField()->findText("RGB 5-6-5 (16 Bits)"));
    create(sheet);
    ASSERT_TRUE(waitFor([&] { return !sheets->imageSheet(); }));
    const auto request = model->project.get()->project.images->back();
    EXPECT_EQ(request.name, name);
    // JPEG is lossy, so the drawn colours can't serve as the expected ones. The picture is loaded
    // again through the converter and the simulated module is held against that.
    const auto contents = ImageConverter::load(request, folder);
    ASSERT_TRUE(contents);
    const auto want = test::expectedPixels(*contents, request);
    write("stimulus.hex", MemoryInitFile::hexWords(want.inputs, 32));
    write("outputs.hex", MemoryInitFile::hexWords(want.outputs, 32));
    write("tb.v", test::imageTestbench(request, *contents, want.inputs.size()));
    EXPECT_THAT(simulate("src/images/" + name + ".v"), HasSubstr("PASS"));
  }
}

TEST_F(ROMSheetsRealTools, FontROMsFromUnifontAndAnInstalledFontReadBackEveryRow) {
  for (const std::string way : {"unifont", "installed"}) {
    SCOPED_TRACE(way);
    ASSERT_TRUE(ProjectCommands::perform(ProjectCommands::Item::addFontROM, *model));
    auto* sheet = sheets->fontSheet();
    ASSERT_TRUE(sheet);
    if (way == "unifont") {
      sheet->fontField()->setCurrentIndex(1);
      // QComboBox emits `activated` for a user's choice and not for setCurrentIndex, so the test
      // sends it itself.
      Q_EMIT sheet->fontField()->activated(1);
    } else {
      sheet->familyField()->setCurrentText("DejaVu Sans Mono");
      sheet->sizeField()->setValue(12);
      QTest::mouseClick(sheet->renderButton(), Qt::LeftButton);
    }
    create(sheet);
    ASSERT_TRUE(waitFor([&] { return !sheets->fontSheet(); }));
    const auto request = model->project.get()->project.fonts->back();
    const auto contents = FontConverter::convert(request, folder);
    ASSERT_TRUE(contents);
    // Glyph rows are written as 64-bit words, whatever the width of the font's cells.
    write("want.hex", MemoryInitFile::hexWords(contents->rows, 64));
    write("tb.v", test::fontTestbench(request, *contents));
    EXPECT_THAT(simulate("src/fonts/" + request.name + ".v"), HasSubstr("PASS"));
  }
}

}  // namespace
}  // namespace quarnel
