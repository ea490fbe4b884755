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
  const auto build = FolderBuild::read(*survey);
  ASSERT_TRUE(build);
  EXPECT_EQ(build->mentions({"icebreaker"}, {"icestick"}),
            (std::vector<Mention>{{"top.v", "Makefile", false},
                                  {"rtl/uart.v", "Makefile", false},
                                  {"pll.v", "Makefile", true},
                                  {"icebreaker.defs.v", "Makefile", false}}));
  // The other board's: its branch, its script and its macros.
  EXPECT_EQ(build->mentions({"icestick"}, {"icebreaker"}),
            (std::vector<Mention>{{"nopll.v", "icestick.ys", true},
                                  {"top.v", "Makefile", false},
                                  {"rtl/uart.v", "Makefile", false},
                                  {"nopll.v", "Makefile", true},
                                  {"icestick.defs.v", "Makefile", false}}));
  EXPECT_TRUE(FolderBuild::namesWord("icebreaker-defines", "ICEBREAKER"));
  EXPECT_FALSE(FolderBuild::namesWord("icebreakers", "icebreaker"));
}

// What a Makefile and a yosys script give the tools beyond files: the
// macros on synthesis and simulation lines (not a compiler's), the part
// and pin file nextpnr gets, or the variables such Makefiles pass it, and
// the files its rules make.
TEST(FolderBuild, MacrosThePartThePinsAndTheMadeFilesAreReadWithTheVariablesExpanded) {
  test::TempFolder place;
  place.write("Makefile", R"(PLL = pll.sv
SIM_FLAGS = -D icarus -DDUMP=1
DEVICE = --$(FAMILY_DEVICE)
ifeq ($(BOARD),icestick)
PACKAGE = tq144
endif
FAMILY_DEVICE = hx8k

$(PLL):
	icepll -i 12 -o 30 -m -f $@

fw.elf: fw.c
	riscv64-unknown-elf-gcc -DFIRMWARE -o $@ $<

top.asc: top.json
	nextpnr-ice40 $(DEVICE) --package ct256 --json top.json --pcf ../pins/board.pcf --asc $@

sim:
	iverilog $(SIM_FLAGS) -o tb.vvp tb.v dummy-pll.sv top.v
	@yosys -p 'read_verilog -DSYNTH_ONLY top.v'
)");
  place.write("synth.ys", "read_verilog -DICE40 -sv top.v # -DNOT_THIS\nread -define FAST top.v\n");
  for (const char* file : {"tb.v", "dummy-pll.sv", "top.v"}) place.write(file, "\n");
  const auto survey = FolderSurvey::make(place.path());
  ASSERT_TRUE(survey);
  const auto build = FolderBuild::read(*survey);
  ASSERT_TRUE(build);
  using Define = FolderBuild::Define;
  EXPECT_EQ(build->defines(), (std::vector<Define>{{"icarus", "Makefile", true},
                                                                {"DUMP", "Makefile", true},
                                                                {"SYNTH_ONLY", "Makefile", false},
                                                                {"ICE40", "synth.ys", false},
                                                                {"FAST", "synth.ys", false}}));
  EXPECT_EQ(build->parts(), (std::vector<FolderBuild::Part>{
                                             {"Makefile", {"--hx8k"}, "ct256", std::nullopt,
                                              "../pins/board.pcf"}}));
  EXPECT_EQ(build->madeFiles(),
            (std::vector<FolderBuild::Made>{{"pll.sv", "Makefile", "icepll -i 12 -o 30 -m -f pll.sv"},
                                            {"fw.elf", "Makefile", "riscv64-unknown-elf-gcc -DFIRMWARE -o fw.elf fw.c"},
                                            {"top.asc", "Makefile",
                                             "nextpnr-ice40 --hx8k --package ct256 --json top.json --pcf ../pins/board.pcf "
                                             "--asc top.asc"}}));
  EXPECT_EQ(build->simulated(), (std::vector<std::string>{"tb.v", "dummy-pll.sv", "top.v"}));
}

// A Makefile the reader refuses gives nothing (no part, macro, made file
// or mention) and is told with its line; the folder's other build files
// are read as ever. A stopped read gives nothing at all.
TEST(FolderBuild, ARefusedMakefileGivesNothingAndIsToldWhileTheOthersAreRead) {
  test::TempFolder place;
  for (const char* file : {"top.v", "fpga/pins.pcf", "fpga/pll.v"}) place.write(file, "\n");
  place.write("Makefile", "A = $(A)$(A)$(A)$(A)$(A)$(A)$(A)$(A)\nall: $(A) top.v\n\tyosys -DREFUSED top.v\n");
  place.write("fpga/Makefile", "DEVICE = up5k\nall: ../top.v pll.v\n\tyosys -DICE40 ../top.v pll.v\n\tnextpnr-ice40 --pcf pins.pcf\n");
  const auto survey = FolderSurvey::make(place.path());
  ASSERT_TRUE(survey);
  const auto build = FolderBuild::read(*survey);
  ASSERT_TRUE(build);
  EXPECT_EQ(build->refusals(), (std::vector<FolderBuild::Refusal>{
                                   {"Makefile", 2, "Recursive variable 'A' references itself (eventually)"}}));
  EXPECT_EQ(build->parts(), (std::vector<FolderBuild::Part>{{"fpga/Makefile", {"up5k"}, std::nullopt, std::nullopt,
                                                              "fpga/pins.pcf"}}));
  EXPECT_EQ(build->defines(), (std::vector<FolderBuild::Define>{{"ICE40", "fpga/Makefile", false}}));
  EXPECT_EQ(build->mentions({}, {}), (std::vector<Mention>{{"fpga/pll.v", "fpga/Makefile", false},
                                                           {"fpga/pins.pcf", "fpga/Makefile", false}}));
  // The root Makefile names top.v first, but is refused.
  EXPECT_EQ(build->namedBy("top.v"), std::optional<std::string>("fpga/Makefile"));

  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(FolderBuild::read(*survey, stop.get_token()), std::nullopt);
}

}  // namespace
}  // namespace quarnel
