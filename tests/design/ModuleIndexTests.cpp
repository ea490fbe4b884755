#include "design/ModuleIndex.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(ModuleIndex, IndexesReadableFilesOnly) {
  test::TempFolder folder;
  const auto good = folder.write("src/good.v", "module good(input a); endmodule");
  const auto enc = folder.write("src/ip.vp", "`pragma protect begin_protected\nmodule ip; endmodule");
  const auto binary = folder.write("src/bin.v", std::string("module x;\0", 10));
  const auto index = ModuleIndex::indexFile({folder.path() / "missing.v", good, enc, binary});
  EXPECT_EQ(index.files.size(), 2u);
  EXPECT_TRUE(index.files.contains(good));
  const auto inputs = index.declarationsByFileName({"SB_IO"});
  EXPECT_EQ(inputs.encryptedFiles, (std::map<std::string, std::filesystem::path>{{"ip", enc}}));
  EXPECT_EQ(inputs.primitiveNames, (std::set<std::string>{"SB_IO"}));
  EXPECT_EQ(inputs.declarations.size(), 2u);
}

TEST(ModuleIndex, IncompleteScansNeverReplaceCompleteOnes) {
  ModuleIndex index;
  index.update("a.v", u"module a; endmodule");
  index.update("a.v", u"module a; wire");
  EXPECT_TRUE(index.files.at("a.v").isComplete);
  EXPECT_EQ(index.files.at("a.v").modules.size(), 1u);
  index.update("a.v", u"module b; endmodule");
  EXPECT_EQ(index.files.at("a.v").modules.at(0).name, "b");
  index.update("n.v", u"module n;");
  index.update("n.v", u"module n2;");
  EXPECT_EQ(index.files.at("n.v").modules.at(0).name, "n2");
}

TEST(ModuleIndex, DeclarationsAndPortsFollowPathOrder) {
  ModuleIndex index;
  index.update("/p/b.v", u"module m(input x); endmodule");
  index.update("/p/a.v", u"module m(input y, z); endmodule module m(); endmodule module other; endmodule");
  const auto declarations = index.declarationsByModule();
  const auto& m = declarations.at("m");
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m[0].file, "/p/a.v");
  EXPECT_EQ(m[1].file, "/p/a.v");
  EXPECT_EQ(m[2].file, "/p/b.v");
  EXPECT_EQ(index.ports("m")->size(), 2u);
  EXPECT_EQ(index.ports("nope"), std::nullopt);
  EXPECT_EQ(index.ports("M"), std::nullopt);
}

TEST(ModuleIndex, InstantiationTemplate) {
  EXPECT_EQ(ModuleIndex::instantiationTemplate("uart_rx", {"clk", "rx"}, "u_rx", "top.v"),
            "// uart_rx: created by Quarnel from the instance u_rx in top.v.\n"
            "// Check each port's direction and width.\n"
            "\n"
            "module uart_rx (\n"
            "    input wire clk,\n"
            "    input wire rx\n"
            ");\n"
            "\n"
            "endmodule\n");
  EXPECT_EQ(ModuleIndex::instantiationTemplate("e", {}, "u", "t.v"),
            "// e: created by Quarnel from the instance u in t.v.\n// Check each port's direction and width.\n\n"
            "module e (\n);\n\nendmodule\n");
}

}  // namespace
}  // namespace quarnel
