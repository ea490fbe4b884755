#include "workspace/NetlistDocument.hpp"

#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

constexpr std::string_view netlist = R"({"creator":"Yosys","modules":{"top":{"attributes":{"top":"00000000000000000000000000000001"},
  "ports":{"a":{"direction":"input","bits":[2]},"y":{"direction":"output","bits":[2]}},
  "cells":{},"netnames":{"a":{"hide_name":0,"bits":[2]},"y":{"hide_name":0,"bits":[2]}}}}})";

struct Loading {
  test::TempFolder folder;
  ManualExecutor main;
  std::shared_ptr<NetlistDocument> document = std::make_shared<NetlistDocument>(folder.path() / "top.json");
  std::optional<bool> load() {
    std::optional<bool> answer;
    document->load(main, [&](bool isNetlist) { answer = isNetlist; });
    test::pumpUntil(main, [&] { return answer.has_value(); });
    return answer;
  }
};

TEST(NetlistDocument, AFileThatIsNoNetlistOpensAsTextOnlyBeforeTheFirstDiagram) {
  Loading d;
  d.folder.write("top.json", R"({"settings": true})");
  EXPECT_EQ(d.load(), false);
  EXPECT_FALSE(d.document->error());

  d.folder.write("top.json", netlist);
  int told = 0;
  const auto subscription = d.document->observe([&] { ++told; });
  EXPECT_EQ(d.load(), true);
  EXPECT_EQ(told, 2);  // the start and the outcome
  ASSERT_EQ(d.document->drawings().size(), 1u);

  // yosys rewrites its JSON in place: a reload that meets half a file keeps
  // the diagram and reports a failed reload rather than a text file.
  d.folder.write("top.json", R"({"creator":"Yosys","mod)");
  EXPECT_EQ(d.load(), true);
  EXPECT_EQ(d.document->drawings().size(), 1u);
  EXPECT_EQ(d.document->error(), "The data is not a yosys netlist.");
  d.folder.write("top.json", netlist);
  EXPECT_EQ(d.load(), true);
  EXPECT_FALSE(d.document->error());
}

}  // namespace
}  // namespace quarnel
