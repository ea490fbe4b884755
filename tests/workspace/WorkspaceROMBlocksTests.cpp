// Memories, font ROMs and image ROMs in a project window: default and
// shared ROM names, checks with their contents and estimates, the blocks
// added, reopened and removed (the user's own files always stay), fonts
// drawn from installed ones, and pictures opened for a new image ROM.
#include "workspace/WorkspaceTestSupport.hpp"

#include "generation/images/PNGDecoder.hpp"
#include "generation/images/PNGTesting.hpp"
#include "workspace/GeneratedBlocksModel.hpp"
#include "workspace/MemoriesModel.hpp"
#include "workspace/ProjectCommands.hpp"
#include "workspace/ROMsModel.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// No memories, fonts or images are listed, so a test that loads this project starts without blocks
// and the default names are free.
constexpr std::string_view ice40Project =
    R"({"schema":1,"name":"p","target":{"family":"ice40","device":"up5k"},"top":"top"})";
constexpr std::string_view romTopText = "module top(input clk, output led);\n    assign led = 1'b0;\nendmodule\n";

// Builds a small RGBA picture in memory. The IHDR arguments 8 and 6 are PNG's bit depth and its
// colour type for red, green, blue and alpha, so a pixel takes four bytes. png(16, 8) makes 8 rows
// of 1 + 16 * 4 = 65 bytes, 520 in all before compression.
std::string png(std::uint32_t width, std::uint32_t height) {
  test::PNGBytes raw;
  for (std::uint32_t y = 0; y < height; ++y) {
    // Every PNG row begins with a filter byte, and 0 means that the pixel bytes follow unfiltered.
    // Without it the decoder would take the first red value for a filter.
    raw.push_back(0);
    for (std::uint32_t x = 0; x < width; ++x)
      raw.insert(raw.end(), {std::uint8_t(x * 16), std::uint8_t(y * 16), std::uint8_t((x + y) * 8), 255});
  }
  const auto bytes = test::pngFile({test::ihdr(width, height, 8, 6), test::pngChunk("IDAT", test::zlibStream(raw))});
  return {bytes.begin(), bytes.end()};
}

// The resolver knows no tools, so a check that needs yosys fails in the same way on every machine,
// whether or not yosys is installed there.
WorkspaceModel::Services withoutTools() {
  WorkspaceModel::Services services;
  services.makeResolver = [] { return test::resolverOf({}); };
  return services;
}

// The files are written before load(), so the model opens a folder that already holds a project
// and its top module. A test that writes further project files or sources calls load() again to
// have them seen. The constructor uses EXPECT_TRUE because GoogleTest's ASSERT macros return from
// the function, which a constructor doesn't allow.
struct ROMBlocks : test::WorkspaceFixture {
  explicit ROMBlocks(WorkspaceModel::Services services = withoutTools(), std::string_view projectText = ice40Project)
      : test::WorkspaceFixture(std::move(services)) {
    folder.write("p.quarnel", projectText);
    folder.write("src/top.v", romTopText);
    EXPECT_TRUE(load());
  }
  fs::path at(std::string_view relative) const { return folder.path() / relative; }
  // Needs a loaded project, as the dereference isn't checked.
  const Project& projectNow() const { return model->project.get()->project; }

  /// Runs an asynchronous operation and waits for the value it answers.
  template <class Result>
  Result await(const std::function<void(std::function<void(Result)>)>& operation) {
    // The outer optional only records that the callback ran. Where Result is itself an optional
    // failure, an answer of nullopt still fills the outer one, so success isn't mistaken for no
    // answer yet.
    std::optional<Result> answer;
    operation([&](Result result) { answer = std::move(result); });
    EXPECT_TRUE(test::pumpUntil(main, [&] { return answer.has_value(); }, std::chrono::seconds(60)));
    // After a timeout the optional is empty and value() throws, which ends the test instead of
    // handing it a made-up result.
    return std::move(answer).value();
  }
};

TEST(WorkspaceROMBlocks, AMemoryIsCheckedAddedReopenedAndRemovedKeepingItsInitFile) {
  ROMBlocks blocks;
  blocks.folder.write("src/used.v", "module rom_32x1024; endmodule\n");
  ASSERT_TRUE(blocks.load());
  bool indexed = false;
  // Taken names come from the index, so the test waits for it to finish. Asked earlier, the model
  // might not know of the module in used.v and would offer rom_32x1024 without a suffix.
  blocks.model->reindex([&] { indexed = true; });
  ASSERT_TRUE(test::pumpUntil(blocks.main, [&] { return indexed; }));
  EXPECT_EQ(blocks.model->memories().newMemoryRequest(MemoryRequest::Kind::rom, 32, 1024).name, "rom_32x1024_2");
  EXPECT_TRUE(ProjectCommands::perform(ProjectCommands::Item::addMemory, *blocks.model));
  ASSERT_TRUE(blocks.model->generatedBlocks().memoryEditor.get());
  EXPECT_EQ(blocks.model->generatedBlocks().memoryEditor.get()->width, 32);
  // A RAM, which can be written as it stands; a ROM needs its file first.
  EXPECT_EQ(blocks.model->generatedBlocks().memoryEditor.get()->kind, MemoryRequest::Kind::singlePort);
  // No suffix here: used.v takes only the rom_ name, and the prefix follows the kind.
  EXPECT_EQ(blocks.model->generatedBlocks().memoryEditor.get()->name, "ram_32x1024");

  blocks.folder.write("fw/boot.hex", "12\n34\n56\n");
  auto memory = blocks.model->memories().newMemoryRequest(MemoryRequest::Kind::trueDualPort, 8, 16);
  // The path is relative to the project folder, as it is stored in the request.
  memory.initFile = "fw/boot.hex";
  // With issues (no true dual-port RAM on iCE40) the contents are still
  // read, and nothing is estimated.
  auto check = blocks.await<MemoriesModel::MemoryCheck>([&](auto done) { blocks.model->memories().checkMemory(memory, done); });
  EXPECT_FALSE(check.issues.empty());
  ASSERT_TRUE(check.contents);
  ASSERT_TRUE(*check.contents);
  // Three lines of hex fill three of the 16 words.
  EXPECT_EQ((*check.contents)->used, 3);
  EXPECT_FALSE(check.estimate);
  // A ROM is possible on this device, so the issues go away and the next check gets as far as the
  // estimate. The new name decides the paths of the generated files checked below.
  memory.kind = MemoryRequest::Kind::rom;
  memory.name = "boot";
  check = blocks.await<MemoriesModel::MemoryCheck>([&](auto done) { blocks.model->memories().checkMemory(memory, done); });
  ASSERT_TRUE(check.estimate);
  // An estimate was attempted and holds its failure, unlike the check above, where there was none
  // at all. The missing tool follows from the empty resolver.
  EXPECT_EQ(check.estimate->error(), (MemoryGenerator::EstimateFailure{MemoryGenerator::EstimateFailure::ToolMissing{"yosys"}}));
  const auto again = blocks.await<MemoriesModel::MemoryCheck>([&](auto done) { blocks.model->memories().checkMemory(memory, done); });
  EXPECT_NE(check, again) << "every check is its own";

  const auto added = blocks.await<std::optional<MemoryGenerator::AddFailure>>(
      [&](auto done) { blocks.model->memories().addMemory(memory, done); });
  // nullopt means that the memory was added. The streamed message is evaluated only when the
  // assertion fails, so added is never dereferenced while empty.
  ASSERT_EQ(added, std::nullopt) << added->message();
  // The build folder gets its own hex file, named after the memory and not after the init file. It
  // is this one that a remove deletes, while fw/boot.hex belongs to the user.
  EXPECT_TRUE(fs::exists(blocks.at("build/memories/boot.hex")));
  // A generated module's path leads back to its block's name and kind, which is all that the
  // editor needs to reopen it.
  const auto ref = blocks.model->generatedBlocks().generatedBlockKind(blocks.at("src/memories/boot.v"));
  EXPECT_EQ(ref, (GeneratedBlockReference{"boot", GeneratedBlockKind::memory}));
  blocks.model->generatedBlocks().editGeneratedBlock(*ref);
  // The reopened request equals the one that was added, so no setting is lost on its way through
  // the project file's model.
  EXPECT_EQ(blocks.model->generatedBlocks().memoryEditor.get(), memory);
  // A name that the project doesn't hold empties the editor. If the earlier request stayed there,
  // the user would be editing boot under another name.
  blocks.model->generatedBlocks().editGeneratedMemory("gone");
  EXPECT_EQ(blocks.model->generatedBlocks().memoryEditor.get(), std::nullopt);

  EXPECT_EQ(blocks.await<std::optional<std::string>>([&](auto done) { blocks.model->memories().removeMemory("boot", done); }),
            std::nullopt);
  EXPECT_FALSE(fs::exists(blocks.at("src/memories/boot.v")));
  EXPECT_FALSE(fs::exists(blocks.at("build/memories/boot.hex")));
  EXPECT_EQ(blocks.folder.read("fw/boot.hex"), "12\n34\n56\n");
  // Removing the last memory leaves the list unset, not present and empty.
  EXPECT_FALSE(blocks.projectNow().memories);
}

// The project file changed on disk: the save is refused, so nothing is
// deleted and the project never names a memory without its module.
TEST(WorkspaceROMBlocks, ARefusedRemoveDeletesNothing) {
  ROMBlocks blocks;
  blocks.folder.write("fw/boot.hex", "12\n");
  auto memory = blocks.model->memories().newMemoryRequest(MemoryRequest::Kind::rom, 8, 16);
  memory.initFile = "fw/boot.hex";
  ASSERT_EQ(blocks.await<std::optional<MemoryGenerator::AddFailure>>([&](auto done) { blocks.model->memories().addMemory(memory, done); }),
            std::nullopt);
  // Puts a gap between the save made by addMemory and the write below, so that the two differ in
  // file time as well as in content.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // A trailing newline changes the bytes but not the JSON, so the refusal comes from the file
  // having changed and not from a project that can't be parsed.
  const auto changed = blocks.folder.read("p.quarnel") + "\n";
  blocks.folder.write("p.quarnel", changed);
  const auto refused = blocks.await<std::optional<std::string>>([&](auto done) { blocks.model->memories().removeMemory(memory.name, done); });
  ASSERT_TRUE(refused);
  // Only the start is compared, since the reason after it comes from the refused save.
  EXPECT_TRUE(refused->starts_with("The memory couldn't be written: ")) << *refused;
  // The module and its hex file must both survive: the project on disk still lists the memory, and
  // a build would look for them.
  EXPECT_TRUE(fs::exists(blocks.at("src/memories/rom_8x16.v")));
  EXPECT_TRUE(fs::exists(blocks.at("build/memories/rom_8x16.hex")));
  EXPECT_EQ(blocks.folder.read("fw/boot.hex"), "12\n");
}

TEST(WorkspaceROMBlocks, AnIntelMemoryWithContentsIsCountedNotSynthesised) {
  ROMBlocks blocks(withoutTools(), R"({"schema":1,"name":"p","target":{"family":"max10","device":"x"},"top":"top"})");
  blocks.folder.write("boot.hex", "1\n2\n");
  // An M9K holds 1024 words of 8 bits, so 4096 words take 4096 / 1024 = 4 blocks, the count
  // expected below.
  auto memory = blocks.model->memories().newMemoryRequest(MemoryRequest::Kind::rom, 8, 4096);
  memory.initFile = "boot.hex";
  const auto check = blocks.await<MemoriesModel::MemoryCheck>([&](auto done) { blocks.model->memories().checkMemory(memory, done); });
  // Two layers are checked: the optional says that an estimate was made, and the value inside it
  // that it succeeded. It succeeds without any tool because the blocks are counted from the
  // request.
  ASSERT_TRUE(check.estimate);
  ASSERT_TRUE(*check.estimate);
  EXPECT_TRUE((*check.estimate)->counted);
  EXPECT_EQ((*check.estimate)->cells, (std::map<std::string, std::int64_t>{{"M9K", 4}}));
  // Without contents yosys is asked (and is missing here).
  memory.kind = MemoryRequest::Kind::singlePort;
  memory.initFile.reset();
  const auto ram = blocks.await<MemoriesModel::MemoryCheck>([&](auto done) { blocks.model->memories().checkMemory(memory, done); });
  ASSERT_TRUE(ram.estimate);
  // The estimate is there but holds a failure, so the counted path is not taken for a memory
  // without an init file.
  EXPECT_FALSE(*ram.estimate);
}

TEST(WorkspaceROMBlocks, ROMNamesAreSharedBetweenFontsAndImages) {
  // A file name is lowercased, runs of other characters become one underscore, and a leading digit
  // gets the image_ prefix because a Verilog name can't start with one. A name with nothing usable
  // left, such as "--", falls back to image.
  const std::vector<std::pair<std::string, std::string>> names{
      {"2024 Logo", "image_2024_logo"}, {"--", "image"}, {"Photo 1", "photo_1"}, {"a__b", "a_b"}};
  for (const auto& [file, name] : names) EXPECT_EQ(ROMsModel::moduleNameFromFile(file), name) << file;
  ROMBlocks blocks;
  // The names are crossed on purpose: the image is called font and the font is called image. Each
  // default below is therefore taken only by a block of the other kind, and the suffix shows that
  // both kinds are searched.
  blocks.folder.write("p.quarnel", R"({"schema":1,"name":"p","target":{"family":"ice40","device":"up5k"},"top":"top",)"
                                   R"("images":[{"name":"font","source":"a.png","format":"palette4"}],)"
                                   R"("fonts":[{"name":"image","source":"f.hex","characters":"ascii"}]})");
  ASSERT_TRUE(blocks.load());
  EXPECT_EQ(blocks.model->roms().newFontROMRequest().name, "font_2");
  EXPECT_EQ(blocks.model->roms().newImageROMRequest("", ImageROMRequest::PixelFormat::palette4).name, "image_2");
  // wire is a Verilog keyword and can't name a module, so it gets the prefix although no block
  // uses it.
  EXPECT_EQ(blocks.model->roms().uniqueROMName("wire"), "image_wire");
  EXPECT_EQ(blocks.model->generatedBlocks().instanceClockName(), "clk");
}

TEST(WorkspaceROMBlocks, ABuiltInFontIsReadFromTheApplicationUntilAddedAndThenFromTheProject) {
  ROMBlocks blocks;
  // The source is already written as a project path, though no such file exists in the project
  // yet. Until it does, builtinFontForSource answers for it.
  const auto font = blocks.model->roms().newFontROMRequest();
  EXPECT_EQ(font.name, "font");
  EXPECT_EQ(font.source, "assets/fonts/lat15-vga8.hex");
  ASSERT_TRUE(blocks.model->roms().builtinFontForSource(font.source));
  auto check = blocks.await<ROMsModel::FontCheck>([&](auto done) { blocks.model->roms().checkFontROM(font, done); });
  ASSERT_TRUE(check.contents);
  ASSERT_TRUE(*check.contents) << (*check.contents).error().message();
  EXPECT_EQ((*check.contents)->cellHeight, 8);
  EXPECT_FALSE(fs::exists(blocks.at("assets"))) << "a check copies nothing";

  const auto added = blocks.await<std::optional<FontROMGenerator::AddFailure>>(
      [&](auto done) { blocks.model->roms().addFontROM(font, done); });
  ASSERT_EQ(added, std::nullopt) << added->message();
  EXPECT_TRUE(fs::exists(blocks.at("assets/fonts/lat15-vga8.hex")));
  // Adding the font copied its file into the project. From then on the same source means the
  // project's copy, which the user may change, and no longer the built-in font.
  EXPECT_FALSE(blocks.model->roms().builtinFontForSource(font.source));
  EXPECT_EQ(blocks.model->generatedBlocks().generatedBlockKind(blocks.at("src/fonts/font.v")),
            (GeneratedBlockReference{"font", GeneratedBlockKind::fontROM}));

  auto repeated = font;
  repeated.characters = FontROMRequest::Characters::custom;
  // A is at positions 1 and 3, which gives the single issue. The contents aren't read in this
  // case, unlike those of the memory with issues above.
  repeated.custom = "ABA";
  check = blocks.await<ROMsModel::FontCheck>([&](auto done) { blocks.model->roms().checkFontROM(repeated, done); });
  ASSERT_EQ(check.issues.size(), 1u);
  EXPECT_FALSE(check.contents);
  // For an issue the message is the issue's own text, so neither the name f nor the source s
  // appears in it.
  EXPECT_EQ(ROMsModel::fontWriteProblem({FontROMGenerator::AddFailure::Issue{check.issues.front()}}, "f", "s"),
            "“A” is listed twice.");

  EXPECT_EQ(blocks.await<std::optional<std::string>>([&](auto done) { blocks.model->roms().removeFontROM("font", done); }),
            std::nullopt);
  EXPECT_FALSE(fs::exists(blocks.at("src/fonts/font.v")));
  EXPECT_TRUE(fs::exists(blocks.at("assets/fonts/lat15-vga8.hex"))) << "the font file stays";
}

TEST(WorkspaceROMBlocks, AnInstalledFontIsDrawnIntoTheProject) {
  ROMBlocks blocks;
  // The request supplies the characters to draw; its source still names the built-in font and
  // plays no part until it is set below.
  auto font = blocks.model->roms().newFontROMRequest();
  const auto path = blocks.model->roms().renderSystemFont("DejaVu Sans Mono", 12, font);
  ASSERT_TRUE(path) << path.error();
  // The file name is the family without its spaces, then the size, so the same family and size
  // lead to the same file again.
  EXPECT_EQ(*path, "assets/fonts/DejaVuSansMono-12.bdf");
  const auto first = blocks.folder.read(*path);
  // Drawn again into a kept cell, the file is replaced.
  ASSERT_TRUE(blocks.model->roms().renderSystemFont("DejaVu Sans Mono", 12, font, ROMsModel::KeptCell{8, 16}));
  EXPECT_NE(blocks.folder.read(*path), first);
  // The BDF line gives width, height, x offset and y offset. The search stops at the minus sign: a
  // negative y offset means that the cell reaches below the baseline, but by how much depends on
  // the font.
  EXPECT_NE(blocks.folder.read(*path).find("FONTBOUNDINGBOX 8 16 0 -"), std::string::npos);
  font.source = *path;
  const auto check = blocks.await<ROMsModel::FontCheck>([&](auto done) { blocks.model->roms().checkFontROM(font, done); });
  ASSERT_TRUE(check.contents && *check.contents);
  EXPECT_EQ((*check.contents)->cellWidth, 8);
  // Every character of the requested set was found in the drawn file, so the ROM has no gaps.
  EXPECT_TRUE((*check.contents)->missing.empty());
  // A family can't name a file outside assets/fonts.
  EXPECT_EQ(blocks.model->roms().renderSystemFont("../../x", 12, font), "assets/fonts/______x-12.bdf");
  // Every set but a custom one draws the same characters.
  EXPECT_EQ(ROMsModel::renderedCodes({.characters = FontROMRequest::Characters::ascii}),
            ROMsModel::renderedCodes({.characters = FontROMRequest::Characters::cp437}));
  // A custom set keeps the order in which it was typed and isn't sorted: B comes before A.
  EXPECT_EQ(ROMsModel::renderedCodes({.characters = FontROMRequest::Characters::custom, .custom = "BA"}),
            (std::vector<char32_t>{U'B', U'A'}));
}

TEST(WorkspaceROMBlocks, APictureOpensTheSheetAndBecomesAnImageROM) {
  ROMBlocks blocks;
  blocks.folder.write("assets/images/2024 Logo.png", png(16, 8));
  // The content is never decoded: the file is turned down as a source before that matters.
  blocks.folder.write("photo.jpg", "not read");
  blocks.folder.write("build/hdmi/frame.png", png(4, 4));
  ASSERT_TRUE(blocks.load());

  blocks.model->roms().addImageROMForFile(blocks.at("photo.jpg"));
  ASSERT_TRUE(blocks.model->generatedBlocks().imageEditor.get());
  // The sheet still opens, but with no source, so the user can choose a picture that can be used.
  EXPECT_EQ(blocks.model->generatedBlocks().imageEditor.get()->source, "");
  // A picture in the build folder is copied to assets/images first, since build output can be
  // deleted. The sheet follows once the copy is done, hence the wait. The condition tests the
  // editor before it reads the source.
  blocks.model->roms().addImageROMForFile(blocks.at("build/hdmi/frame.png"));
  ASSERT_TRUE(test::pumpUntil(blocks.main, [&] {
    return blocks.model->generatedBlocks().imageEditor.get() && blocks.model->generatedBlocks().imageEditor.get()->source == "assets/images/frame.png";
  }));
  EXPECT_TRUE(fs::exists(blocks.at("assets/images/frame.png")));

  // This picture is already among the assets, so it is used where it is and the sheet is set by
  // the time the call returns.
  blocks.model->roms().addImageROMForFile(blocks.at("assets/images/2024 Logo.png"));
  // A copy, so that the crop set below doesn't change the request in the open sheet.
  auto image = *blocks.model->generatedBlocks().imageEditor.get();
  EXPECT_EQ(image.name, "image_2024_logo");
  EXPECT_EQ(image.source, "assets/images/2024 Logo.png");
  EXPECT_EQ(image.format, ImageROMRequest::PixelFormat::palette4);
  // Takes the left half of the 16 by 8 picture. Below, the original keeps its width of 16, while
  // the prepared picture and the preview have the crop's 8.
  image.crop = ImageROMRequest::Crop{0, 0, 8, 8};
  const auto check = blocks.await<ROMsModel::ImageCheck>([&](auto done) { blocks.model->roms().checkImageROM(image, done); });
  ASSERT_TRUE(check.original);
  EXPECT_EQ(check.original->width, 16);
  ASSERT_TRUE(check.prepared);
  EXPECT_EQ(check.prepared->width, 8);
  ASSERT_TRUE(check.contents && *check.contents);
  ASSERT_TRUE(check.preview);
  EXPECT_EQ(check.preview->width, 8);
  // Only the presence of an estimate is checked, not its success, because this fixture has no
  // tools.
  ASSERT_TRUE(check.estimate);

  EXPECT_EQ(blocks.await<std::optional<ImageROMGenerator::AddFailure>>([&](auto done) { blocks.model->roms().addImageROM(image, done); }),
            std::nullopt);
  // The lookup takes an absolute path, though the project stores the source relative to its
  // folder.
  ASSERT_EQ(blocks.model->roms().imageROMsUsingFile(blocks.at("assets/images/2024 Logo.png")).size(), 1u);
  EXPECT_EQ(blocks.model->generatedBlocks().generatedBlockKind(blocks.at("src/images/image_2024_logo.v")),
            (GeneratedBlockReference{"image_2024_logo", GeneratedBlockKind::imageROM}));
  EXPECT_EQ(blocks.await<std::optional<std::string>>([&](auto done) { blocks.model->roms().removeImageROM(image.name, done); }),
            std::nullopt);
  EXPECT_FALSE(fs::exists(blocks.at("src/images/image_2024_logo.v")));
  // The picture stays on disk but no image ROM claims it any more, so it can be used for a new
  // one.
  EXPECT_TRUE(fs::exists(blocks.at("assets/images/2024 Logo.png")));
  EXPECT_TRUE(blocks.model->roms().imageROMsUsingFile(blocks.at("assets/images/2024 Logo.png")).empty());
}

TEST(WorkspaceROMBlocks, APictureOutsideTheProjectIsNotRead) {
  test::TempFolder outside;
  // A valid PNG, so the check's failure can't be blamed on its content.
  outside.write("secret.png", png(2, 2));
  ROMBlocks blocks;
  auto image = blocks.model->roms().newImageROMRequest((outside.path() / "secret.png").string(), ImageROMRequest::PixelFormat::rgb565);
  const auto check = blocks.await<ROMsModel::ImageCheck>([&](auto done) { blocks.model->roms().checkImageROM(image, done); });
  EXPECT_FALSE(check.original);
  // The check does answer: its contents are present and hold the failure, so the window has
  // something to show.
  ASSERT_TRUE(check.contents);
  ASSERT_FALSE(*check.contents);
  EXPECT_TRUE(std::holds_alternative<ImageConverter::Problem::Unreadable>(check.contents->error().value));
}

TEST(WorkspaceROMBlocks, WithoutAProjectChecksSaySoAndRemovesDoNothing) {
  test::WorkspaceFixture fixture;
  ASSERT_TRUE(fixture.load());
  std::optional<ROMsModel::ImageCheck> image;
  // There is no pumping here: without a project the callback runs before the call returns, and the
  // next line relies on that.
  fixture.model->roms().checkImageROM({}, [&](auto check) { image = std::move(check); });
  ASSERT_TRUE(image && image->contents && !*image->contents);
  EXPECT_EQ(ROMsModel::imageWriteProblem({ImageROMGenerator::AddFailure::Write{"No project is open."}}, "i", ""),
            "The image couldn't be written: No project is open.");
  // The outer optional tells whether the callback ran, the inner one whether it brought a failure.
  // The assertion below needs both.
  std::optional<std::optional<MemoryGenerator::AddFailure>> memory;
  fixture.model->memories().addMemory({}, [&](auto failure) { memory = std::move(failure); });
  ASSERT_TRUE(memory && *memory);
  EXPECT_EQ(MemoriesModel::memoryWriteProblem(**memory, "m", std::nullopt),
            "The memory couldn't be written: No project is open.");
  std::optional<std::optional<std::string>> removed;
  fixture.model->roms().removeFontROM("font", [&](auto message) { removed = std::move(message); });
  // An outer optional that holds an empty one: the callback ran and had nothing to report.
  // Comparing with a plain nullopt would pass only if it had never run.
  EXPECT_EQ(removed, std::optional<std::optional<std::string>>(std::in_place, std::nullopt));
}

}  // namespace
}  // namespace quarnel
