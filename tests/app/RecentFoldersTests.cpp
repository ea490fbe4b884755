#include "shell/RecentFolders.hpp"

#include "common/TestSupport.hpp"
#include "support/Preferences.hpp"

#include <gtest/gtest.h>

#include <QDir>

namespace quarnel {
namespace {

class RecentFoldersTest : public ::testing::Test {
 protected:
  QString folderNamed(const QString& name) {
    const auto path = folder.path() / name.toStdString();
    std::filesystem::create_directories(path);
    return QString::fromStdString(path.string());
  }
  std::vector<std::string> stored() { return preferences.get<std::vector<std::string>>("recentFolders", {}); }

  test::TempFolder folder;
  Preferences preferences{folder.path() / "settings.json"};
};

TEST_F(RecentFoldersTest, NewestFirstOnceAndAtMostTen) {
  RecentFolders recent(&preferences);
  for (int i = 0; i < 11; ++i) recent.add(folderNamed(QString("p%1").arg(i)));
  EXPECT_EQ(recent.remembered().size(), 10);
  EXPECT_EQ(recent.remembered().front(), folderNamed("p10"));
  EXPECT_FALSE(recent.remembered().contains(folderNamed("p0")));
  EXPECT_EQ(stored().size(), 10u);

  // The same folder spelt with "." and ".." moves to the front and is kept once.
  recent.add(folderNamed("p5") + "/../p5/.");
  EXPECT_EQ(recent.remembered().size(), 10);
  EXPECT_EQ(recent.remembered().count(folderNamed("p5")), 0);
  EXPECT_EQ(recent.remembered().front(), folderNamed("p5") + "/../p5/.");
}

// Open Folder starts beside the last folder used, else in ~/Quarnel, else
// at home, never in the folder the program was started from.
TEST_F(RecentFoldersTest, TheFolderChooserStartsBesideTheLastFolderElseInTheQuarnelFolder) {
  const QString home = folderNamed("home");
  RecentFolders recent(&preferences);
  EXPECT_EQ(recent.panelStart(home), (RecentFolders::PanelStart{home, {}}));
  const QString quarnel = folderNamed("home/Quarnel");
  EXPECT_EQ(recent.panelStart(home), (RecentFolders::PanelStart{quarnel, {}}));
  recent.add(folderNamed("work/blinky"));
  EXPECT_EQ(recent.panelStart(home), (RecentFolders::PanelStart{folderNamed("work"), "blinky"}));
  // A folder that went away is passed over.
  recent.add(folderNamed("gone"));
  std::filesystem::remove(folder.path() / "gone");
  EXPECT_EQ(recent.panelStart(home), (RecentFolders::PanelStart{folderNamed("work"), "blinky"}));
}

TEST_F(RecentFoldersTest, ALongerStoredListLoadsWholeAndIsCutAtTheNextAdd) {
  std::vector<std::string> twelve;
  for (int i = 0; i < 12; ++i) twelve.push_back("/nowhere/" + std::to_string(i));
  preferences.set("recentFolders", twelve);
  RecentFolders recent(&preferences);
  EXPECT_EQ(recent.remembered().size(), 12);
  EXPECT_TRUE(recent.existing().isEmpty());  // gone folders stay listed but are not offered
  recent.add(folderNamed("new"));
  EXPECT_EQ(stored().size(), 10u);
  EXPECT_EQ(recent.existing(), QStringList{folderNamed("new")});
}

TEST_F(RecentFoldersTest, PathsWithBlanksAndNonASCIILettersRoundTrip) {
  const QString odd = folderNamed("Mein Projekt – Ünïcode");
  RecentFolders(&preferences).add(odd);
  EXPECT_EQ(stored(), std::vector<std::string>{odd.toStdString()});
  EXPECT_EQ(RecentFolders(&preferences).remembered(), QStringList{odd});
}

TEST_F(RecentFoldersTest, WithoutAStoreTheListLivesInMemoryOnly) {
  RecentFolders recent(nullptr);
  recent.add(folderNamed("a"));
  EXPECT_EQ(recent.remembered().size(), 1);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "settings.json"));
  // The application's list is in memory only under tests.
  RecentFolders::shared().add(folderNamed("b"));
  EXPECT_EQ(Preferences::shared().store().value("recentFolders"), std::nullopt);
}

}  // namespace
}  // namespace quarnel
