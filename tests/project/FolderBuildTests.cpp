// The files a folder's Makefile and yosys scripts name for one board.
#include "project/FolderBuild.hpp"

#include "common/TestSupport.hpp"
#include "project/FolderSurvey.hpp"

#include <gtest/gtest.h>

namespace quarnel {

void PrintTo(const FolderBuild::Mention& mention, std::ostream* out) {
  *out << mention.path << " by " << mention.by << (mention.forBoard ? " for the board" : "");
}

namespace {

using Mention = FolderBuild::Mention;

TEST(FolderBuild, ABoardsBranchesAndFilesCountForItAloneAndSimulationNotAtAll) {
  test::TempFolder place;
  for (const char* file : {"top.v", "pll.v", "nopll.v", "icebreaker.defs.v", "icestick.defs.v", "tb.v", "rtl/uart.v"})
    place.write(file, "\n");
  place.write("Makefile", R"(BOARD ?= icebreaker
SOURCES = top.v rtl/uart.v   # the design
ifneq ($(BOARD),icestick)
  SOURCES += pll.v
else
  SOURCES += nopll.v
endif
sim:
	iverilog -o sim tb.v nopll.v $(SOURCES)
synth:
	yosys -p 'read_verilog $(BOARD).defs.v $(SOURCES)'
)");
  place.write("icestick.ys", "read_verilog nopll.v\n");
  const auto survey = FolderSurvey::make(place.path());
  ASSERT_TRUE(survey);
  EXPECT_EQ(FolderBuild::mentions(*survey, {"icebreaker"}, {"icestick"}),
            (std::vector<Mention>{{"top.v", "Makefile", false},
                                  {"rtl/uart.v", "Makefile", false},
                                  {"pll.v", "Makefile", true},
                                  {"icebreaker.defs.v", "Makefile", false}}));
  // The other board's: its branch, its script and its macros.
  EXPECT_EQ(FolderBuild::mentions(*survey, {"icestick"}, {"icebreaker"}),
            (std::vector<Mention>{{"nopll.v", "icestick.ys", true},
                                  {"top.v", "Makefile", false},
                                  {"rtl/uart.v", "Makefile", false},
                                  {"nopll.v", "Makefile", true},
                                  {"icestick.defs.v", "Makefile", false}}));
  EXPECT_TRUE(FolderBuild::namesWord("icebreaker-defines", "ICEBREAKER"));
  EXPECT_FALSE(FolderBuild::namesWord("icebreakers", "icebreaker"));
}

}  // namespace
}  // namespace quarnel
