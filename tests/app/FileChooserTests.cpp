#include "generators/ProjectFileChooser.hpp"
#include "navigator/AddFilesSheet.hpp"
#include "support/FileChooser.hpp"
#include "support/Preferences.hpp"

#include "app/WaitFor.hpp"
#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QTest>
#include <QTreeView>

#include <unistd.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

fs::path chooserFolder(const QFileDialog& dialog) { return dialog.directory().absolutePath().toStdString(); }

// Each test starts in a working folder of its own that no chooser may open
// in, with no folder remembered from Add Files.
struct FileChooserTest : testing::Test {
  FileChooserTest() {
    fs::create_directories(startedIn);
    previous = fs::current_path();
    fs::current_path(startedIn);
    Preferences::shared().remove(FileChooser::addedFolderKey);
  }
  ~FileChooserTest() override {
    fs::current_path(previous);
    FileChooser::shown = nullptr;
    Preferences::shared().remove(FileChooser::addedFolderKey);
  }

  test::TempFolder folder;
  fs::path startedIn = folder.path() / "started-here";
  fs::path previous;
};

// The generator sheets' chooser, as a user sees it: in the project's folder,
// its long message whole above the list under the short title, and the
// list's four columns within the list.
TEST_F(FileChooserTest, AProjectFileChooserOpensInTheProjectShowingItsMessageAndFourColumns) {
  const auto root = folder.path() / "blinky";
  folder.write("blinky/src/top.v", "module top; endmodule\n");
  const QString message = "Choose the file to fill the memory with: hex, binary, Intel HEX, COE or MIF.";
  bool seen = false;
  FileChooser::shown = [&](QFileDialog& dialog) {
    seen = true;
    EXPECT_EQ(chooserFolder(dialog), root);
    EXPECT_NE(chooserFolder(dialog), startedIn);
    EXPECT_TRUE(dialog.testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog.windowTitle(), "Choose the Contents");
    dialog.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    auto* label = dialog.findChild<QLabel*>("chooserMessage");
    auto* tree = dialog.findChild<QTreeView*>("treeView");
    EXPECT_TRUE(label && tree);
    if (!label || !tree) return false;
    EXPECT_EQ(label->text(), message);
    EXPECT_TRUE(label->isVisible());
    EXPECT_TRUE(tree->isVisible()) << "the detail list, with its columns";
    EXPECT_LE(label->mapTo(&dialog, QPoint(0, label->height())).y(), tree->mapTo(&dialog, QPoint(0, 0)).y());
    EXPECT_GE(label->height(), label->heightForWidth(label->width())) << "the message is cut off";
    const auto* header = tree->header();
    EXPECT_GE(header->count(), 4);
    const int last = header->logicalIndex(3);
    EXPECT_LE(header->sectionViewportPosition(last) + header->sectionSize(last), tree->viewport()->width())
        << "the date column is cut off";
    return false;
  };
  EXPECT_FALSE(ProjectFileChooser::choose(nullptr, "Choose the Contents", message, {}, root));
  EXPECT_TRUE(seen);
}

// A chooser given no folder, or one that isn't there, opens where Add Files
// last took files from, else at home: never where the program was started.
TEST_F(FileChooserTest, WithoutAFolderItOpensWhereAddFilesLastTookFilesElseAtHome) {
  const auto home = fs::path(QDir::homePath().toStdString());
  for (const auto& wanted : {fs::path(), fs::path("."), fs::path("src"), folder.path() / "gone"}) {
    EXPECT_EQ(FileChooser::startFolder(wanted), home) << wanted;
    EXPECT_EQ(chooserFolder(*FileChooser::make(nullptr, {.title = "Import Pins", .folder = wanted})), home) << wanted;
  }

  const auto file = folder.write("downloads/uart.v", "module uart; endmodule\n");
  FileChooser::shown = [&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Add Files");
    EXPECT_EQ(chooserFolder(dialog), home);
    dialog.setDirectory(QString::fromStdString(file.parent_path().string()));
    dialog.selectFile(QString::fromStdString(file.string()));
    return true;
  };
  EXPECT_EQ(AddFilesSheet::chooseSources(nullptr), std::vector{file});
  EXPECT_EQ(FileChooser::lastAddedFolder(), file.parent_path());
  EXPECT_EQ(chooserFolder(*AddFilesSheet::sourcesDialog(nullptr)), file.parent_path());
  EXPECT_EQ(FileChooser::startFolder("src"), file.parent_path());
  // A project's own folder comes first.
  EXPECT_EQ(FileChooser::startFolder(folder.path()), folder.path());
  // A remembered folder since removed is passed over.
  fs::remove_all(file.parent_path());
  EXPECT_EQ(FileChooser::startFolder(), home);
}

}  // namespace
}  // namespace quarnel
