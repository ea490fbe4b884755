// The memory, font ROM and image ROM sheets: opened from the Project menu,
// creating, reopening and removing their blocks; the crop editor and the
// pixel preview under the mouse and at the pixel; the image file view and
// the Blocks tab's sections.
#include "build/ProjectMenu.hpp"
#include "shell/AppearanceSettings.hpp"
#include "common/TestSupport.hpp"
#include "editor/GeneratedFileBar.hpp"
#include "generators/BlockSettingsSection.hpp"
#include "generators/CheckResultView.hpp"
#include "generators/CropEditor.hpp"
#include "generators/FontROMSheet.hpp"
#include "generators/GeneratorFields.hpp"
#include "generators/GeneratorSheets.hpp"
#include "generators/ImageFileView.hpp"
#include "generators/ImageROMSheet.hpp"
#include "generators/InstancePanel.hpp"
#include "generators/MemorySheet.hpp"
#include "generators/PixelPreview.hpp"
#include "generators/ProjectFileChooser.hpp"
#include "generation/images/ImageImport.hpp"
#include "navigator/FileActionsMenu.hpp"
#include "support/QtMainExecutor.hpp"
#include "workspace/MemoriesModel.hpp"
#include "workspace/ProjectCommands.hpp"
#include "app/ReviewImage.hpp"
#include "app/WaitFor.hpp"

#include <gtest/gtest.h>


#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// The smallest project the tests need: an iCE40 target and a top module, with no blocks yet, so
// the first one created gets its default name.
constexpr std::string_view romProject =
    R"({"schema":1,"name":"p","target":{"family":"ice40","device":"up5k"},"top":"top"})";

/// A picture of `width` × `height` pixels, red rising to the right, written as a PNG.
std::string gradientPNG(int width, int height) {
  // Blue stays at 200 across the picture, which the crop editor and FPGA preview checks below rely
  // on. Red stops short of 255: at width 64 the last column has 63 * 255 / 64 = 251.
  RGBAImage image{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.pixels.insert(image.pixels.end(), {std::uint8_t(x * 255 / width), 40, 200, 255});
  return ImageImport::encodePNG(image).value();
}

/// The sheet for review in the light and the dark palette.
void reviewLightAndDark(QWidget* sheet, const QString& name) {
  test::saveForReview(sheet, name);
  // A copy of the palette, put back at the end so that the rest of the test goes on with the sheet
  // as it was.
  const QPalette light = sheet->palette();
  sheet->setPalette(AppearanceSettings::palette(AppearanceSettings::Mode::dark));
  test::saveForReview(sheet, name + "-dark");
  sheet->setPalette(light);
}

/// Presses at the first point, moves with the button held through the
/// others and lets go (QTest's own mouseMove only moves the cursor here).
void drag(QWidget* widget, const std::vector<QPoint>& points) {
  // `points` must not be empty. The first point is pressed and then also sent as a move, which
  // goes nowhere.
  QTest::mousePress(widget, Qt::LeftButton, {}, points.front());
  for (const auto& point : points) {
    // A move event names no button as its cause and lists the held one separately. Without
    // LeftButton in that second place the widget would see a plain hover.
    QMouseEvent move(QEvent::MouseMove, point, widget->mapToGlobal(point), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent returns once the widget has handled the event, so an event on the stack is fine
    // and the moves arrive in order.
    QApplication::sendEvent(widget, &move);
  }
  QTest::mouseRelease(widget, Qt::LeftButton, {}, points.back());
}

// Fixture with a tiny project and no tools, so sheets, files and project entries can be tested the
// same way on machines with and without yosys.
struct ROMSheetsTest : testing::Test {
  test::TempFolder folder;
  std::shared_ptr<WorkspaceModel> model;
  QWidget window;
  GeneratorSheets* sheets = nullptr;

  void SetUp() override {
    folder.write("p.quarnel", romProject);
    folder.write("src/top.v", "module top(input clk, output led);\n    assign led = 1'b0;\nendmodule\n");
    WorkspaceModel::Services services;
    // No yosys: the checks answer at once, saying the cost is unknown.
    services.makeResolver = [] {
      ToolResolver resolver;
      // Both folder lists are emptied. Leaving one filled could find an installed yosys and change
      // the texts the tests wait for.
      resolver.wellKnownFolders = {};
      resolver.pathFolders = {};
      return resolver;
    };
    model = WorkspaceModel::create(folder.path(), QtMainExecutor::shared(), services);
    bool loaded = false;
    model->reloadTree([&] { loaded = true; });
    // The callback writes to a local of SetUp, so the wait must finish before it returns.
    ASSERT_TRUE(waitFor([&] { return loaded; }));
    window.resize(1000, 800);
    sheets = new GeneratorSheets(model, model->generatedBlocks(), model->clocks(), model->memories(), model->filters(),
                                 model->roms(), model->projectBoard(), &window);
    // Answers yes to the question asked before a block is removed, so the Remove buttons work
    // without a dialog.
    GeneratorFields::removalAnswer = [](const std::string&) { return true; };
  }
  void TearDown() override {
    // These answers outlive the fixture, and the file chooser's lambdas refer to locals of the
    // finished test, so both are cleared.
    GeneratorFields::removalAnswer = nullptr;
    ProjectFileChooser::answer = nullptr;
    model->close();
  }
  // Returns a reference into the model's present project. Call it again after a change instead of
  // keeping the result.
  const Project& project() const { return model->project.get()->project; }
};

TEST_F(ROMSheetsTest, TheProjectMenuOffersTheThreeSheets) {
  QMenuBar bar;
  ProjectMenu menu(&bar, &window);
  menu.setModel(model);
  for (const char* title : {"Add Memory…", "Add Image ROM…", "Add Font ROM…"}) {
    // findChild looks for the object name, so the actions must carry their title as object name as
    // well as text.
    auto* action = bar.findChild<QAction*>(title);
    ASSERT_TRUE(action) << title;
    // The menu may need a turn of the event loop to follow the model it was just given.
    EXPECT_TRUE(waitFor([&] { return action->isEnabled(); })) << title;
    EXPECT_TRUE(action->toolTip().isEmpty() || !action->toolTip().contains("isn't part")) << title;
  }
  // The menu is not handed `sheets`; they share the model and the window. Triggering the action
  // thus tests the way from the menu to the sheet, which the other tests shorten with
  // ProjectCommands.
  bar.findChild<QAction*>("Add Font ROM…")->trigger();
  ASSERT_TRUE(sheets->fontSheet());
  // Closes the font sheet before the next one is asked for.
  sheets->fontSheet()->reject();
  bar.findChild<QAction*>("Add Image ROM…")->trigger();
  ASSERT_TRUE(sheets->imageSheet());
}

TEST_F(ROMSheetsTest, TheMemorySheetFollowsItsShapeCreatesReopensAndRemoves) {
  ASSERT_TRUE(ProjectCommands::perform(ProjectCommands::Item::addMemory, *model));
  auto* sheet = sheets->memorySheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->windowTitle(), "Add Memory");
  EXPECT_EQ(sheet->kindField()->currentText(), "Single-Port RAM") << "a RAM, which needs no file";
  // The name is made from kind, width and depth, and follows them as long as nobody types one: 32
  // bits by 1024 words here, 16 by 1024 after the change below.
  EXPECT_EQ(sheet->nameField()->text(), "ram_32x1024");
  sheet->widthField()->setValue(16);
  EXPECT_EQ(sheet->nameField()->text(), "ram_16x1024");
  // A RAM without an init file needs no check to be written: the estimate
  // (yosys, a second and more) follows in the place held for it.
  EXPECT_TRUE(sheet->createButton()->isEnabled()) << "at once";
  // The missing tool is reported as a result and not as an error, which is why the button has to
  // be enabled after it too.
  ASSERT_TRUE(waitFor([&] { return sheet->result()->text().contains("yosys wasn't found"); }))
      << sheet->result()->text().toStdString();
  EXPECT_TRUE(waitFor([&] { return sheet->createButton()->isEnabled(); }));
  EXPECT_TRUE(sheet->instance()->textLabel()->text().contains("ram_16x1024 u_ram_16x1024"));
  QTest::mouseClick(sheet->copyButton(), Qt::LeftButton);
  EXPECT_EQ(sheet->copyButton()->text(), "Copied");
  EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("u_ram_16x1024"));
  EXPECT_EQ(QGuiApplication::clipboard()->text(), sheet->instance()->textLabel()->text() + "\n")
      << "whole lines: what is pasted after it starts below";

  // An init file from outside the project is copied in: builds read only the project.
  test::TempFolder outside;
  // Two words for a depth of 1024: a file shorter than the memory is accepted and the result
  // counts what it filled.
  const auto firmware = outside.write("boot.hex", "0001\n0002\n");
  ProjectFileChooser::answer = [&](const QString&) { return std::optional(firmware); };
  QTest::mouseClick(sheet->chooseButton(), Qt::LeftButton);
  // Read without waiting: the copy into assets/memories is made while the click is handled.
  EXPECT_EQ(sheet->initFileLabel()->text(), "assets/memories/boot.hex");
  ASSERT_TRUE(waitFor([&] { return sheet->result()->text().contains("2 of 1024 words filled · Hex Words"); }))
      << sheet->result()->text().toStdString();
  // A dollar sign marks hexadecimal: E000 is 14 * 4096 = 57344.
  sheet->baseField()->setText("$E000");
  EXPECT_EQ(sheet->request().baseAddress, 57344);
  // Emptied again so the memory created below has no base address.
  sheet->baseField()->clear();
  reviewLightAndDark(sheet, "memory-sheet");
  // With an init file the contents have to be checked before anything is written, so the button is
  // waited for here, unlike for the plain RAM above.
  ASSERT_TRUE(waitFor([&] { return sheet->createButton()->isEnabled(); }));
  QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return sheet->isCreated(); })) << sheet->failureLabel()->text().toStdString();
  EXPECT_EQ(sheet->statusLabel()->text(), "Wrote src/memories/ram_16x1024.v. Instantiate it in your design.");
  // Once the block is written the form is locked and Create disappears, but the instance can still
  // be copied because that is the user's next step.
  EXPECT_FALSE(sheet->formArea()->isEnabled());
  EXPECT_TRUE(sheet->copyButton()->isEnabled());
  EXPECT_FALSE(sheet->createButton()->isVisible());
  QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !sheets->memorySheet(); }));
  EXPECT_TRUE(fs::exists(folder.path() / "src/memories/ram_16x1024.v"));
  // The module's words go to a file of their own under build, separate from the init file in
  // assets.
  EXPECT_TRUE(fs::exists(folder.path() / "build/memories/ram_16x1024.hex"));

  // The generated file's bar and the file menu reopen it.
  const auto generated = folder.path() / "src/memories/ram_16x1024.v";
  QMenu menu;
  FileActionsMenu::fill(menu, {*model, model->files(), model->generatedBlocks(), model->simulation()}, generated);
  const auto items = menu.actions();
  // Searches by the action's text through a projection. The iterator points into `items`, which
  // must therefore stay alive while `edit` is used.
  const auto edit = std::ranges::find(items, QString("Edit Memory…"), &QAction::text);
  ASSERT_NE(edit, items.end());
  EXPECT_TRUE((*edit)->isEnabled());
  // The bar shows the block of the selected file, so the file is selected before the bar is built
  // and waited for.
  model->select(generated);
  GeneratedFileBar bar(model, model->generatedBlocks(), &window);
  ASSERT_TRUE(waitFor([&] { return bar.block().has_value(); }));
  EXPECT_EQ(bar.editButton()->text(), "Edit Memory…");
  ASSERT_TRUE(bar.editButton()->isEnabled());
  QTest::mouseClick(bar.editButton(), Qt::LeftButton);
  ASSERT_TRUE(sheets->memorySheet());
  EXPECT_EQ(sheets->memorySheet()->windowTitle(), "Edit Memory");
  EXPECT_EQ(sheets->memorySheet()->createButton()->text(), "Regenerate");
  // The name is fixed when editing, as the generated file's path is made from it.
  EXPECT_FALSE(sheets->memorySheet()->nameField()->isEnabled());
  // Goes through the removal question, which SetUp answers with yes.
  QTest::mouseClick(sheets->memorySheet()->removeButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !sheets->memorySheet(); }));
  // Removing deletes what was generated and spares what the user brought in.
  EXPECT_FALSE(fs::exists(folder.path() / "src/memories/ram_16x1024.v"));
  EXPECT_TRUE(fs::exists(folder.path() / "assets/memories/boot.hex")) << "the user's init file stays";
}

TEST_F(ROMSheetsTest, TheFontSheetPreviewsTheBuiltInFontRendersAnInstalledOneAndCreates) {
  ASSERT_TRUE(ProjectCommands::perform(ProjectCommands::Item::addFontROM, *model));
  auto* sheet = sheets->fontSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->fontField()->currentText(), "Lat15-VGA8 8 × 8 — Public Domain");
  EXPECT_TRUE(sheet->licenceLabel()->text().contains("free to use in any design"));
  // The first preview arrives through the event loop, so the result's text is read after it.
  ASSERT_TRUE(waitFor([&] { return sheet->preview()->hasImage(); }));
  EXPECT_TRUE(sheet->result()->text().contains("Glyphs: 95 characters, 8 × 8 cells")) << sheet->result()->text().toStdString();
  // 95 glyphs at 16 to a row need 6 rows. Cells of 8 plus a 1-pixel line, with one closing line,
  // give 16 * 9 + 1 = 145 by 6 * 9 + 1 = 55. Doubled that is 290 wide; tripled it would be 435 and
  // exceed 420.
  EXPECT_EQ(sheet->preview()->sizeHint(), QSize(145 * 2, 55 * 2)) << "16 × 6 cells of 9 × 9, doubled to fit 420";
  // The glyph sheet: its corner is the grid grey, and 'A' (glyph 33) has lit pixels.
  const QImage shot = sheet->preview()->grab().toImage();
  // At double size the grid line covers pixels 0 and 1, so (1, 1) still lies on it.
  EXPECT_EQ(QColor(shot.pixel(1, 1)).red(), 110);

  sheet->fontField()->setCurrentIndex(1);
  // Setting the index from code doesn't emit `activated`, the signal for a user's choice, so it is
  // sent by hand.
  Q_EMIT sheet->fontField()->activated(1);
  EXPECT_EQ(sheet->request().source, "assets/fonts/unifont-8x16.hex");
  EXPECT_TRUE(sheet->licenceLabel()->text().contains("GPL-2+"));
  sheet->familyField()->setCurrentText("DejaVu Sans Mono");
  sheet->sizeField()->setValue(14);
  QTest::mouseClick(sheet->renderButton(), Qt::LeftButton);
  // The file is named after the family without its spaces and the size. It exists as soon as the
  // click returns, so nothing is waited for.
  EXPECT_EQ(sheet->request().source, "assets/fonts/DejaVuSansMono-14.bdf");
  EXPECT_TRUE(sheet->licenceLabel()->text().contains("An installed font's licence"));
  EXPECT_TRUE(fs::exists(folder.path() / "assets/fonts/DejaVuSansMono-14.bdf"));
  // Entry 3 is the user's own list of characters, which the custom field then takes.
  sheet->charactersField()->setCurrentIndex(3);
  QTest::keyClicks(sheet->customField(), "0123456789");
  EXPECT_EQ(sheet->request().custom, "0123456789");
  // The button alone could still reflect the previous check. The count of 10 shows that the result
  // belongs to the digits just typed.
  ASSERT_TRUE(waitFor([&] { return sheet->createButton()->isEnabled() && sheet->result()->text().contains("10 characters"); }))
      << sheet->result()->text().toStdString();
  reviewLightAndDark(sheet, "font-sheet");
  QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return sheet->isCreated(); })) << sheet->failureLabel()->text().toStdString();
  EXPECT_EQ(sheet->statusLabel()->text(), "Wrote src/fonts/font.v. Instantiate it in your design.");
  EXPECT_FALSE(sheet->formArea()->isEnabled());
  EXPECT_TRUE(sheet->copyButton()->isEnabled());
  EXPECT_FALSE(sheet->createButton()->isVisible());
  QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !sheets->fontSheet(); }));
  EXPECT_TRUE(fs::exists(folder.path() / "src/fonts/font.v"));
  ASSERT_TRUE(project().fonts);
  // The project records the rendered font file, not the installed font, so the block can be
  // regenerated from the project's own files.
  EXPECT_EQ(project().fonts->front().source, "assets/fonts/DejaVuSansMono-14.bdf");
}

// Without glyphs the preview says why instead of standing as an empty box.
TEST_F(ROMSheetsTest, TheFontPreviewSaysWhyItHasNoGlyphs) {
  ASSERT_TRUE(ProjectCommands::perform(ProjectCommands::Item::addFontROM, *model));
  auto* sheet = sheets->fontSheet();
  ASSERT_TRUE(sheet);
  // Starts from a preview that has glyphs. Otherwise the missing image below could just mean that
  // nothing had arrived yet.
  ASSERT_TRUE(waitFor([&] { return sheet->preview()->hasImage(); }));
  // A valid BDF header followed by a line that starts no glyph: the file is recognised as a font
  // but yields nothing to draw.
  folder.write("assets/fonts/broken.bdf",
               "STARTFONT 2.1\nFONT broken\nSIZE 8 75 75\nFONTBOUNDINGBOX 8 16 0 -4\nnot a glyph\n");
  ProjectFileChooser::answer = [&](const QString&) { return std::optional(folder.path() / "assets/fonts/broken.bdf"); };
  QTest::mouseClick(sheet->chooseButton(), Qt::LeftButton);
  // Both conditions are needed: no image could also mean a check still running, while a row in the
  // result shows that it has answered.
  ASSERT_TRUE(waitFor([&] { return !sheet->preview()->hasImage() && !sheet->result()->rows().empty(); }));
  EXPECT_EQ(sheet->preview()->message().toStdString(), "Font “font”: assets/fonts/broken.bdf holds no glyphs.");
  // isVisibleTo asks whether the label would show if the sheet did, so the answer doesn't depend
  // on the sheet being on screen.
  EXPECT_FALSE(sheet->licenceLabel()->isVisibleTo(sheet)) << "the user's own file, not one drawn from an installed font";
  EXPECT_FALSE(sheet->createButton()->isEnabled());

  // A list of characters left empty is said there too.
  sheet->fontField()->setCurrentIndex(0);
  Q_EMIT sheet->fontField()->activated(0);
  // Chooses the user's own list while its field is still empty.
  sheet->charactersField()->setCurrentIndex(3);
  ASSERT_TRUE(waitFor([&] { return sheet->preview()->message() == "List the characters to keep."; }))
      << sheet->preview()->message().toStdString();
  EXPECT_FALSE(sheet->preview()->hasImage());
}

TEST_F(ROMSheetsTest, TheImageSheetCropsScalesPreviewsAndCreatesFromAPictureOfTheProject) {
  folder.write("assets/images/logo.png", gradientPNG(64, 32));
  // The picture was written after SetUp loaded the tree, so the tree is loaded again for the model
  // to list it.
  ASSERT_TRUE(waitFor([&] {
    bool done = false;
    model->reloadTree([&] { done = true; });
    return waitFor([&] { return done; });
  }));
  ImageFileView view(*model, model->generatedBlocks(), model->roms(), folder.path() / "assets/images/logo.png",
                     &window);
  ASSERT_TRUE(waitFor([&] { return view.hasPicture(); }));
  EXPECT_EQ(view.sizeLabel()->text(), "64 × 32 pixels");
  EXPECT_EQ(view.addButton()->text(), "Add Image ROM…");
  QTest::mouseClick(view.addButton(), Qt::LeftButton);
  auto* sheet = sheets->imageSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->request().source, "assets/images/logo.png");
  EXPECT_EQ(sheet->nameField()->text(), "logo");
  // The crop editor draws the original picture, so the test waits until the check has delivered
  // it.
  ASSERT_TRUE(waitFor([&] { return sheet->check() && sheet->check()->original; }));

  sheet->partToggle()->setChecked(true);
  // Switching to a part begins with the whole picture, so nothing is cut off before the user
  // chooses.
  EXPECT_EQ(sheet->request().crop, (ImageROMRequest::Crop{0, 0, 64, 32}));
  sheet->sizeField()->setCurrentIndex(1);  // Half
  EXPECT_EQ(sheet->request().scaledWidth, 32);
  EXPECT_EQ(sheet->inROMLabel()->text(), "32 × 16 pixels");
  // The area's fields correct what is typed at once.
  sheet->cropWidthField()->setValue(500);
  // 500 is cut back to the picture's width of 64, which leaves the part unchanged.
  EXPECT_EQ(sheet->request().crop, (ImageROMRequest::Crop{0, 0, 64, 32}));
  sheet->cropWidthField()->setValue(16);
  EXPECT_EQ(sheet->request().crop, (ImageROMRequest::Crop{0, 0, 16, 32}));
  // A drag from outside the part draws a new one on the 8-pixel grid; one
  // from inside moves it.
  auto* editor = sheet->cropEditor();
  const double s = editor->scale();
  // A 520 × 300 box would allow 520 / 64 = 8.125, so the limit of 8 decides.
  EXPECT_DOUBLE_EQ(s, 8) << "enlarged at most eight times";
  // The mouse positions below are computed from the scale, so the layout must have given the
  // editor its final size first.
  ASSERT_TRUE(waitFor([&] { return editor->isVisible() && editor->size() == editor->sizeHint(); }));
  // Turns picture coordinates into widget coordinates: (20.5, 12.5) at scale 8 becomes (164, 100).
  const auto at = [&](double x, double y) { return QPoint(int(x * s), int(y * s)); };
  // The press at x = 40 lies outside the present part, 16 wide, so a new one is drawn. Its corners
  // widen to the grid: 20.5 to 40 becomes 16 to 40, and 12.5 to 20 becomes 8 to 24.
  drag(editor, {at(40, 20), at(39, 19), at(20.5, 12.5)});
  EXPECT_EQ(sheet->request().crop, (ImageROMRequest::Crop{16, 8, 24, 16}));
  EXPECT_EQ(sheet->request().scaledWidth, 12) << "half follows the part";
  // Starts inside the part and moves it by 9.5 pixels: 16 + 9.5 = 25.5, and the nearest grid line
  // is 24. The size stays.
  drag(editor, {at(20, 10), at(21, 10), at(29.5, 10)});
  EXPECT_EQ(sheet->request().crop, (ImageROMRequest::Crop{24, 8, 24, 16}));
  // Outside the part the picture is dimmed, inside it is not.
  const QImage drawn = editor->grab().toImage();
  // With the part now at x 24 to 48 and y 8 to 24, (30, 12) lies in it and (10, 28) doesn't. The
  // source's blue is 200, so the two limits tell dimmed from plain.
  const QColor inside = drawn.pixelColor(at(30, 12));
  const QColor outside = drawn.pixelColor(at(10, 28));
  EXPECT_GT(inside.blue(), 150);
  EXPECT_LT(outside.blue(), 120);

  sheet->formatField()->setCurrentIndex(sheet->formatField()->findText("RGB 5-6-5 (16 Bits)"));
  EXPECT_EQ(sheet->transparencyField()->count(), 5);
  // A preview from before the crop may still be there; its width of 12 shows that this one belongs
  // to the present part at half size.
  ASSERT_TRUE(waitFor([&] {
    return sheet->check()->preview && sheet->check()->preview->width == 12 && sheet->createButton()->isEnabled();
  }));
  // The 24 × 16 part at half size is 12 × 8, which makes 96 words of 16 bits.
  EXPECT_TRUE(sheet->result()->text().contains("Pixels: 96 × 16 bits")) << sheet->result()->text().toStdString();
  // The FPGA preview is drawn from the converted words: blue stays blue.
  const QImage fpga = sheet->fpgaPreview()->grab().toImage();
  EXPECT_GT(fpga.pixelColor(fpga.width() / 2, fpga.height() / 2).blue(), 180);
  reviewLightAndDark(sheet, "image-sheet");
  QTest::mouseClick(sheet->createButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return sheet->isCreated(); })) << sheet->failureLabel()->text().toStdString();
  EXPECT_EQ(sheet->statusLabel()->text(), "Wrote src/images/logo.v. Instantiate it in your design.");
  EXPECT_FALSE(sheet->formArea()->isEnabled());
  EXPECT_TRUE(sheet->copyButton()->isEnabled());
  EXPECT_FALSE(sheet->createButton()->isVisible());
  QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return !sheets->imageSheet(); }));
  EXPECT_TRUE(fs::exists(folder.path() / "src/images/logo.v"));
  // The view was opened before the ROM existed and must pick it up from the project without being
  // rebuilt.
  ASSERT_TRUE(waitFor([&] { return view.editButtons().size() == 1; }));
  EXPECT_EQ(view.editButtons().front()->text(), "Edit Image ROM “logo”…");
  EXPECT_EQ(view.addButton()->text(), "Add Another Image ROM…");
  QTest::mouseClick(view.editButtons().front(), Qt::LeftButton);
  ASSERT_TRUE(sheets->imageSheet());
  EXPECT_EQ(sheets->imageSheet()->createButton()->text(), "Regenerate");
}

TEST_F(ROMSheetsTest, TheImageViewDrawsSharpAndExportsACopy) {
  // 300 / 16 would allow more than 18, yet the picture grows to eight times its size at most: 128
  // pixels, centred at (400 - 128) / 2 = 136 and (300 - 128) / 2 = 86.
  EXPECT_EQ(ImageFileView::placement({16, 16}, {400, 300}), QRect(136, 86, 128, 128));
  // Too large a picture shrinks to fit: half size gives 500 × 250, with (500 - 250) / 2 = 125
  // above it.
  EXPECT_EQ(ImageFileView::placement({1000, 500}, {500, 500}), QRect(0, 125, 500, 250));
  const auto picture = folder.write("assets/images/logo.png", gradientPNG(4, 4));
  folder.write("notes.png", "not a picture");
  ImageFileView broken(*model, model->generatedBlocks(), model->roms(), folder.path() / "notes.png", &window);
  bool loaded = false;
  QObject::connect(&broken, &ImageFileView::pictureLoaded, [&] { loaded = true; });
  // hasPicture is false before loading as well, so the test waits for the signal, which also comes
  // when the file can't be read.
  ASSERT_TRUE(waitFor([&] { return loaded; }));
  EXPECT_FALSE(broken.hasPicture());
  EXPECT_TRUE(broken.sizeLabel()->text().isEmpty());
  EXPECT_EQ(broken.addButton()->text(), "Add Image ROM…");

  ImageFileView view(*model, model->generatedBlocks(), model->roms(), picture, &window);
  test::TempFolder outside;
  outside.write("old.png", "old");
  ImageFileView::exportAnswer = [&](const fs::path&) { return std::optional(outside.path() / "old.png"); };
  QString alert;
  ImageFileView::alertShown = [&](const QString& message) { alert = message; };
  QTest::mouseClick(view.exportButton(), Qt::LeftButton);
  // The export copies the file's bytes unchanged, so the result equals the same PNG encoded
  // afresh.
  EXPECT_EQ(outside.read("old.png"), gradientPNG(4, 4)) << "an existing file is replaced";
  EXPECT_TRUE(alert.isEmpty());
  // No value means no failure. Copying a file onto itself must leave it as it is.
  EXPECT_EQ(ImageFileView::copyPicture(picture, picture), std::nullopt) << "onto itself: nothing";
  // The target's folder doesn't exist, so the copy fails and the user is told.
  ImageFileView::exportAnswer = [&](const fs::path&) { return std::optional(outside.path() / "no/such/folder.png"); };
  QTest::mouseClick(view.exportButton(), Qt::LeftButton);
  EXPECT_FALSE(alert.isEmpty());
  // Both hooks refer to locals of this test and the fixture's TearDown doesn't clear them, so it
  // is done here.
  ImageFileView::exportAnswer = nullptr;
  ImageFileView::alertShown = nullptr;
}

TEST(CropEditor, DrawsAndMovesPartsOnTheGrid) {
  using Crop = ImageROMRequest::Crop;
  // The tighter side decides: 520 / 100 = 5.2 against 300 / 50 = 6. The next picture would allow
  // 26 and is held at 8, and the third shrinks to 520 / 2000 = 0.26.
  EXPECT_DOUBLE_EQ(CropEditor::scaleFor(100, 50, {520, 300}), 5.2);
  EXPECT_DOUBLE_EQ(CropEditor::scaleFor(20, 10, {520, 300}), 8);
  EXPECT_DOUBLE_EQ(CropEditor::scaleFor(2000, 1000, {520, 300}), 0.26);
  // The corners move outward to the grid, so what was dragged over stays inside: x 3.2 to 20.1
  // becomes 0 to 24, y 4.7 to 9.9 becomes 0 to 16.
  EXPECT_EQ(CropEditor::drawn({3.2, 4.7}, {20.1, 9.9}, 8, 100, 50), (Crop{0, 0, 24, 16}));
  EXPECT_EQ(CropEditor::drawn({5.2, 5.2}, {5.6, 5.8}, 1, 100, 50), (Crop{5, 5, 1, 1}));
  // A drag straight down a grid line has no width and still gives one grid step, so a part is
  // never empty.
  EXPECT_EQ(CropEditor::drawn({16, 4}, {16, 9}, 8, 100, 50).width, 8);
  EXPECT_EQ(CropEditor::drawn({90, 0}, {100, 10}, 1, 100, 50), (Crop{90, 0, 10, 10}));
  // The picture's edge wins over the grid: 90 goes down to 88, 100 would go up to 104 but stops at
  // 100, leaving a width of 12.
  EXPECT_EQ(CropEditor::drawn({90, 0}, {100, 10}, 8, 100, 50), (Crop{88, 0, 12, 16}));
  EXPECT_EQ(CropEditor::drawn({99.5, 0}, {100, 10}, 8, 100, 50), (Crop{96, 0, 4, 16}));
  const Crop part{16, 16, 32, 32};
  // A move rounds to the nearest grid line: 16 + 5 = 21 goes to 24, while 16 + 3 = 19 on the next
  // line goes back to 16.
  EXPECT_EQ(CropEditor::moved(part, {20, 20}, {25, 20}, 8, 100, 50), (Crop{24, 16, 32, 32}));
  EXPECT_EQ(CropEditor::moved(part, {20, 20}, {23, 20}, 8, 100, 50), (Crop{16, 16, 32, 32}));
  // The position is rounded and not the distance, so a part that began off the grid lands on it:
  // 13 + 0.2 goes to 16.
  EXPECT_EQ(CropEditor::moved({13, 0, 8, 8}, {14, 1}, {14.2, 1}, 8, 100, 50).x, 16);
  // A part pushed past the edge keeps its size and stops at 100 - 32 = 68.
  EXPECT_EQ(CropEditor::moved(part, {20, 20}, {200, 20}, 1, 100, 50).x, 68);
  // Typed values are brought into range: x stops at the last column, 319, a negative y becomes 0
  // and a width of 0 becomes 1.
  EXPECT_EQ(ImageROMSheet::clampedCrop({500, -5, 0, 10}, 320, 240), (Crop{319, 0, 1, 10}));
}

TEST(ImageROMSheetRules, SizeFormatAndLayoutChoices) {
  using S = ImageROMSheet::SizeChoice;
  ImageROMRequest request;
  request.crop = ImageROMRequest::Crop{0, 0, 20, 7};
  // The fraction is taken from the 20 × 7 part, not from the 320 × 240 picture. 20 / 8 = 2.5 gives
  // 2, and 7 / 8 gives 1 because a side of 0 would hold no pixels.
  ImageROMSheet::applySize(request, S::eighth, 320, 240);
  EXPECT_EQ(request.scaledWidth, 2);
  EXPECT_EQ(request.scaledHeight, 1);
  ImageROMSheet::applySize(request, S::custom, 320, 240);
  EXPECT_EQ(request.scaledWidth, 2) << "custom keeps what a fraction made";
  // Original size is stored as no size at all, so the three fields are emptied instead of being
  // set to the part's own measures.
  ImageROMSheet::applySize(request, S::asIs, 320, 240);
  EXPECT_FALSE(request.scaledWidth || request.scaledHeight || request.scaling);

  request.format = ImageROMRequest::PixelFormat::rgb565;
  request.transparency = ImageROMRequest::Transparency::mask;
  // A palette format marks transparency by an index and a direct colour format by a mask, so
  // switching translates the choice instead of dropping it.
  ImageROMSheet::applyFormat(request, ImageROMRequest::PixelFormat::palette4);
  EXPECT_EQ(request.transparency, ImageROMRequest::Transparency::index0);
  request.dither = true;
  ImageROMSheet::applyFormat(request, ImageROMRequest::PixelFormat::rgb444);
  EXPECT_EQ(request.transparency, ImageROMRequest::Transparency::mask);
  // Dithering is unset, not set to false, when the new format doesn't offer it.
  EXPECT_EQ(request.dither, std::nullopt);

  using L = ImageROMSheet::Layout;
  ImageROMSheet::applyLayout(request, L::frames);
  // Frames begin 16 wide. Going on to tiles keeps a width that is already there, so it is still 16
  // below.
  EXPECT_EQ(request.frameWidth, 16);
  ImageROMSheet::applyLayout(request, L::tiles);
  EXPECT_EQ(request.frameWidth, 16);
  EXPECT_EQ(ImageROMSheet::layoutOf(request), L::tiles);
  ImageROMSheet::applyLayout(request, L::whole);
  EXPECT_FALSE(request.frameWidth || request.tiles);
  ImageROMSheet::applyLayout(request, L::tiles);
  // Choosing the whole picture cleared the width, so tiles now start from their own default of 8.
  EXPECT_EQ(request.frameWidth, 8);
}

TEST(PixelPreview, EnlargesByWholeNumbersOverACheckerboard) {
  // 220 / 64 is 3.4 and is rounded down to 3, which draws each source pixel as a square of whole
  // screen pixels. Pictures wider than the limit may shrink by a fraction instead.
  EXPECT_EQ(PixelPreview::factor(64, 32, 220), 3);
  EXPECT_EQ(PixelPreview::factor(220, 100, 220), 1);
  EXPECT_EQ(PixelPreview::factor(440, 100, 220), 0.5);
  EXPECT_EQ(PixelPreview::factor(1, 1, 220), 220);
  PixelPreview preview(220, nullptr);
  // Without a picture the preview still claims some room, at a ratio of 4 to 3.
  EXPECT_EQ(preview.sizeHint(), QSize(132, 99));
  // One transparent and one opaque red pixel: the checkerboard shows through the first.
  preview.setImage(RGBAImage{2, 1, {0, 0, 0, 0, 255, 0, 0, 255}});
  // Two pixels across 220 make a factor of 110, so the first pixel covers x below 110 and the
  // second the rest.
  EXPECT_EQ(preview.sizeHint(), QSize(220, 110));
  preview.resize(preview.sizeHint());
  const QImage shot = preview.grab().toImage();
  // (3, 3) and (9, 3) both lie in the transparent pixel but on neighbouring squares of the
  // checkerboard, hence the two greys. x = 150 lies in the opaque one.
  EXPECT_EQ(shot.pixel(3, 3), qRgb(166, 166, 166));
  EXPECT_EQ(shot.pixel(9, 3), qRgb(217, 217, 217));
  EXPECT_EQ(shot.pixel(150, 50), qRgb(255, 0, 0));
}

TEST_F(ROMSheetsTest, TheBlocksTabListsEditsAndRemovesMemories) {
  folder.write("fw/boot.hex", "1\n2\n");
  auto memory = model->memories().newMemoryRequest(MemoryRequest::Kind::rom, 8, 16);
  memory.initFile = "fw/boot.hex";
  // The outer optional says that the callback has come, the inner one carries a failure if there
  // was one. One level alone couldn't tell success from still waiting.
  std::optional<std::optional<MemoryGenerator::AddFailure>> added;
  model->memories().addMemory(memory, [&](auto failure) { added = std::move(failure); });
  ASSERT_TRUE(waitFor([&] { return added.has_value(); }));
  auto* section = BlockSettingsSection::memories(model, model->generatedBlocks(), model->memories(),
                                                 model->projectBoard(), &window);
  // The new memory must appear in the list, which also shows that adding it didn't fail.
  ASSERT_EQ(section->rowNames(), std::vector<std::string>{"rom_8x16"});
  QTest::mouseClick(section->rowButton("rom_8x16", "Copy Instance"), Qt::LeftButton);
  EXPECT_TRUE(QGuiApplication::clipboard()->text().contains("rom_8x16 u_rom_8x16"));
  QTest::mouseClick(section->rowButton("rom_8x16", "Edit…"), Qt::LeftButton);
  ASSERT_TRUE(section->openSheet());
  EXPECT_EQ(section->openSheet()->windowTitle(), "Edit Memory");
  // Closes the sheet without saving, so the row is unchanged when it is removed.
  section->openSheet()->reject();
  QTest::mouseClick(section->rowButton("rom_8x16", "Remove"), Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return section->rowNames().empty(); }));
  // The init file is the user's own and outlives the block that used it.
  EXPECT_TRUE(fs::exists(folder.path() / "fw/boot.hex"));
  auto* images = BlockSettingsSection::images(model, model->generatedBlocks(), model->roms(), &window);
  EXPECT_TRUE(images->rowNames().empty());
  auto* fonts = BlockSettingsSection::fonts(model, model->generatedBlocks(), model->roms(), &window);
  QTest::mouseClick(fonts->addButton(), Qt::LeftButton);
  ASSERT_TRUE(fonts->openSheet());
  EXPECT_EQ(fonts->openSheet()->windowTitle(), "Add Font ROM");
}

// The cells around a block RAM are counted in the note under its estimate.
TEST(MemorySheetWords, TheFabricNoteCountsItsCells) {
  // Zero cells give no note, one cell takes the singular, and larger counts the plural.
  const std::pair<std::int64_t, QString> cases[] = {{0, ""},
                                                    {1, "Plus 1 logic cell around the block RAM."},
                                                    {37, "Plus 37 logic cells around the block RAM."}};
  for (const auto& [cells, expected] : cases) {
    MemoriesModel::MemoryCheck check{.issues = {}, .contents = std::nullopt, .estimate = {}, .id = 1};
    // The cell count alone changes between the cases, so a different note can't come from another
    // value.
    check.estimate = MemoryGenerator::EstimateResult(
        MemoryGenerator::Estimate{.blocks = 2, .available = 16, .cells = {}, .fabricCells = cells, .counted = false});
    QString note;
    // The note is found by how it begins. Where no row matches, `note` stays empty, which is what
    // the case with 0 cells expects.
    for (const auto& row : MemorySheet::rowsFor(check, MemoryRequest{}, std::nullopt))
      if (row.text.startsWith("Plus ")) note = row.text;
    // Compared as standard strings, which gtest prints as readable text when they differ.
    EXPECT_EQ(note.toStdString(), expected.toStdString()) << cells;
  }
}

}  // namespace
}  // namespace quarnel
