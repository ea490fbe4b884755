/*
 * Checks the tree groupedTree builds from files in the order a build reads them, with and without
 * a top file. outline flattens each tree into indented lines, so one comparison covers order,
 * nesting and the folder mark. Paths are relative to the temporary folder, which keeps the
 * expected text independent of where it lies.
 */
#include "project/FileNode.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// Depth first, a node before its children: uart.v at depth 1 becomes "  src/io/uart.v", directly
// below "src/io/".
std::vector<std::string> outline(const std::vector<FileNode>& nodes, const fs::path& base, int depth = 0) {
  std::vector<std::string> lines;
  for (const auto& node : nodes) {
    lines.push_back(std::string(std::size_t(depth) * 2, ' ') + node.url.lexically_relative(base).string() +
                    (node.isDirectory ? "/" : ""));
    if (node.children)
      for (auto& line : outline(*node.children, base, depth + 1)) lines.push_back(std::move(line));
  }
  return lines;
}

TEST(FileNodeGroupedTree, GroupsBelowTheSharedFolderInReadingOrderAndTheTopFileFirst) {
  test::TempFolder folder;
  const fs::path root = folder.path();
  const auto a = folder.write("src/alu.v", "");
  const auto top = folder.write("src/zz_top.v", "");
  const auto uart = folder.write("src/io/uart.v", "");
  const auto spi = folder.write("src/io/spi.sv", "");
  const auto core = folder.write("src/core.sv", "");
  // Read second below but expected last, and it doesn't bring src back as a node.
  const fs::path outside = "/elsewhere/lib.v";
  // As the build reads them: the .v files, then the .sv files.
  EXPECT_EQ(outline(FileNode::groupedTree({uart, a, top, spi, core}, root, std::nullopt), root),
            (std::vector<std::string>{"src/io/", "  src/io/uart.v", "  src/io/spi.sv", "src/alu.v", "src/zz_top.v",
                                      "src/core.sv"}))
      << "src, shared by all, is no node";
  // A file that defines a macro read before those that use it; a folder
  // comes where its first file does.
  EXPECT_EQ(outline(FileNode::groupedTree({top, outside, uart, a, spi}, root, std::nullopt), root),
            (std::vector<std::string>{"src/zz_top.v", "src/io/", "  src/io/uart.v", "  src/io/spi.sv", "src/alu.v",
                                      outside.lexically_relative(root).string()}));
  // The top file leads although it was read second.
  EXPECT_EQ(outline(FileNode::groupedTree({a, top}, root, top), root),
            (std::vector<std::string>{"src/zz_top.v", "src/alu.v"}));
  // A top file inside a folder stays there; the folder moves ahead of alu.v instead.
  EXPECT_EQ(outline(FileNode::groupedTree({a, uart}, root, uart), root),
            (std::vector<std::string>{"src/io/", "  src/io/uart.v", "src/alu.v"}));
  EXPECT_TRUE(FileNode::groupedTree({}, root, std::nullopt).empty());
  EXPECT_EQ(outline(FileNode::groupedTree({a}, root, std::nullopt), root), (std::vector<std::string>{"src/alu.v"}));
}

}  // namespace
}  // namespace quarnel
