/*
 * Checks how FolderChanges sorts a batch of file events into the work a project needs, and how it
 * collects the known paths of a FileNode tree. The classification cases share one test body that
 * fixes the known paths and the existing ones, while each table row supplies the events and the
 * expected result. Existence is answered from a set, so nothing is created on disk.
 */
#include "project/FolderChanges.hpp"

#include "project/FolderScanner.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Event = FolderChanges::Event;

struct Batch {
  std::string label;
  // In the rows below the first flag is true where an entry appears or vanishes and false where
  // only content changes; the second is true for folders.
  std::vector<Event> events;
  FolderChanges expected;
};

class FolderChangesClassify : public testing::TestWithParam<Batch> {};

// The tree knows src/top.v, src/ and build/old.bit; build/top.bit and
// src/new.v exist now as well, and src/gone.v no longer does.
TEST_P(FolderChangesClassify, AsksForTheLeastWork) {
  // Paths are relative to the root, while events carry absolute ones. The folder rtl is missing
  // here although a file in it is known, which makes newFolderUnknown a new folder.
  const std::set<std::string> known{"src", "src/top.v", "src/gone.v", "build", "build/old.bit", "p.quarnel",
                                    "rtl/p.quarnel"};
  const std::set<std::string> present{"src", "src/top.v", "build", "build/old.bit", "build/top.bit", "src/new.v",
                                      "p.quarnel", "rtl/p.quarnel", "rtl"};
  const auto exists = [&](const std::string& path) { return present.contains(path); };
  // The root is passed with a trailing slash, yet an event for "/p" must match it and "/pp/x.v"
  // must not.
  EXPECT_EQ(FolderChanges::classify(GetParam().events, "/p/", known, FolderScanner::skippedNames, exists),
            GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Batches, FolderChangesClassify,
    testing::Values(
        Batch{"rootItself", {{"/p", true, true}}, {.reloadsProject = true}},
        Batch{"rootContentOnly", {{"/p", false, true}}, {}},
        Batch{"newBuildOutput", {{"/p/build/top.bit", true, false}}, {.rescansTree = true}},
        Batch{"buildContent", {{"/p/build/old.bit", false, false}}, {}},
        Batch{"newSource", {{"/p/src/new.v", true, false}}, {.reloadsProject = true}},
        Batch{"goneSource", {{"/p/src/gone.v", true, false}}, {.reloadsProject = true}},
        Batch{"editedSource", {{"/p/src/top.v", false, false}}, {.modifiedFiles = {"src/top.v"}}},
        Batch{"caches",
              {{"/p/.git/index", true, false},
               {"/p/.quarnel/x", true, false},
               {"/p/node_modules/a", true, false},
               {"/p/src/__pycache__/b", true, false},
               {"/p/obj_dir/c", true, false}},
              {}},
        Batch{"projectFile", {{"/p/p.quarnel", false, false}}, {.reloadsProject = true}},
        Batch{"projectFileInAFolder", {{"/p/rtl/p.quarnel", false, false}}, {.modifiedFiles = {"rtl/p.quarnel"}}},
        Batch{"newFolderUnknown", {{"/p/rtl", true, true}}, {.reloadsProject = true}},
        Batch{"outside", {{"/other/x.v", true, false}, {"/pp/x.v", true, false}}, {}},
        Batch{"reloadWinsOverRescan",
              {{"/p/build/top.bit", true, false}, {"/p/src/new.v", true, false}, {"/p/src/top.v", false, false}},
              {.reloadsProject = true, .modifiedFiles = {"src/top.v"}}}),
    [](const auto& info) { return info.param.label; });

TEST(FolderChanges, KnownPathsOfATree) {
  const FileNode tree{"/p", true,
                      std::vector<FileNode>{{"/p/src", true, std::vector<FileNode>{{"/p/src/a.v", false, std::nullopt}}},
                                            {"/p/x.quarnel", false, std::nullopt}}};
  std::set<std::string> known;
  // Adds to the set it is given; the root itself yields no entry, and "/p/src/a.v" becomes
  // "src/a.v".
  FolderChanges::knownPaths(tree, "/p", known);
  EXPECT_EQ(known, (std::set<std::string>{"src", "src/a.v", "x.quarnel"}));
}

}  // namespace
}  // namespace quarnel
