// Reading a Makefile as text: typical FPGA project Makefiles read as
// make would expand them, and any text, hostile or not, ends quickly with
// bounded work and memory, or with a refusal naming its line.
#include "project/MakefileText.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace quarnel {
namespace {

using Failure = MakefileText::Failure;
using Strings = std::vector<std::string>;

// A value that must expand.
std::optional<std::string> expandedValue(const MakefileText& makefile, const std::string& name) {
  auto value = makefile.value(name);
  EXPECT_TRUE(value) << value.error().message();
  return value ? *value : std::nullopt;
}

// Written as such projects write them: the icestorm examples', one beside
// an apio project, and a LiteX SoC's.
constexpr std::string_view icestormMakefile = R"mk(# The icestorm examples' shape: one project, its pins and its part.
PROJ = blinky
PIN_DEF = icebreaker.pcf
DEVICE = up5k
PACKAGE = sg48

ADD_SRC = uart.v fifo.v
YOSYS_FLAGS ?= -q

all: $(PROJ).rpt $(PROJ).bin

%.blif: %.v $(ADD_SRC) $(ADD_DEPS)
	yosys $(YOSYS_FLAGS) -p 'synth_ice40 -top top -blif $@' $< $(ADD_SRC)

%.json: %.v $(ADD_SRC) $(ADD_DEPS)
	yosys $(YOSYS_FLAGS) -p 'synth_ice40 -top top -json $@' $< $(ADD_SRC)

%.asc: $(PIN_DEF) %.json
	nextpnr-ice40 --$(DEVICE) --package $(PACKAGE) $(if $(PNR_SEED),--seed $(PNR_SEED)) --json $(filter-out $<,$^) --pcf $< --asc $@

%.bin: %.asc
	icepack $< $@

%.rpt: %.asc
	icetime -d $(DEVICE) -mtr $@ $<

%_tb: %_tb.v %.v
	iverilog -o $@ $^

%_tb.vcd: %_tb
	vvp -N $< +vcd=$@

prog: $(PROJ).bin
	iceprog $<

sudo-prog: $(PROJ).bin
	@echo 'Executing prog as root!!!'
	sudo iceprog $<

clean:
	rm -f $(PROJ).blif $(PROJ).asc $(PROJ).rpt $(PROJ).bin $(PROJ).json

.SECONDARY:
.PHONY: all prog clean
)mk";

constexpr std::string_view apioMakefile = R"mk(# A Makefile beside an apio project: apio builds, make drives it and the
# simulation, the board named by a variable that the command line may set.
BOARD ?= icestick
TOP := blinky
SOURCES := $(wildcard *.v)
TESTBENCH = $(TOP)_tb.v
SIM_SOURCES = $(filter-out $(TESTBENCH),$(SOURCES))
APIO = apio

ifeq ($(BOARD),icestick)
  DEVICE = hx1k
  PACKAGE = tq144
else ifeq ($(BOARD),icebreaker)
  DEVICE = up5k
  PACKAGE = sg48
endif

.PHONY: build upload sim verify clean

build: apio.ini
	$(APIO) build --board $(BOARD) --top-module $(TOP)

upload: build
	$(APIO) upload

apio.ini:
	echo "[env]" > $@ ; echo "board = $(BOARD)" >> $@

sim: $(TOP)_tb.vcd

$(TOP)_tb.vcd: $(TESTBENCH) $(SIM_SOURCES)
	iverilog -g2012 -DSIM -o $(TOP)_tb.out $^
	vvp $(TOP)_tb.out

verify:
	$(APIO) verify --board $(BOARD)

clean:
	$(APIO) clean
	-rm -f *.out *.vcd
)mk";

constexpr std::string_view litexMakefile = R"mk(# The shape of a LiteX SoC's own Makefile: the generated gateware's sources
# gathered from its build folder, a long list of cores, options passed on
# to the generator, and the firmware built beside it.
PLATFORM ?= icebreaker
BUILD_DIR ?= build/$(PLATFORM)
GATEWARE_DIR = $(BUILD_DIR)/gateware
SOFTWARE_DIR = $(BUILD_DIR)/software
TARGET = $(PLATFORM)
SOC_ARGS = --cpu-type=vexriscv --cpu-variant=minimal --sys-clk-freq=24e6 \
           --integrated-rom-size=0x2000 --integrated-sram-size=0x1000 \
           --uart-baudrate=115200
CORES = \
	$(GATEWARE_DIR)/VexRiscv_Min.v \
	$(GATEWARE_DIR)/$(TARGET).v \
	$(GATEWARE_DIR)/$(TARGET).pcf
PYTHON ?= python3
DEVICE = up5k
PACKAGE = sg48
PIN_DEF = $(GATEWARE_DIR)/$(TARGET).pcf

export PATH := $(PATH):$(HOME)/.local/bin

all: $(GATEWARE_DIR)/$(TARGET).bin firmware/firmware.bin

$(GATEWARE_DIR)/$(TARGET).v: soc.py
	$(PYTHON) soc.py --build --no-compile-gateware $(SOC_ARGS) --output-dir $(BUILD_DIR)

$(GATEWARE_DIR)/$(TARGET).json: $(CORES)
	yosys -q -l $(GATEWARE_DIR)/yosys.log -p 'read_verilog -DLITEX -D SYNTHESIS $(filter %.v,$^); synth_ice40 -dsp -top $(TARGET) -json $@'

$(GATEWARE_DIR)/$(TARGET).asc: $(GATEWARE_DIR)/$(TARGET).json $(PIN_DEF)
	nextpnr-ice40 --$(DEVICE) --package $(PACKAGE) --json $< --pcf $(PIN_DEF) --asc $@ --freq 24 --timing-allow-fail

$(GATEWARE_DIR)/$(TARGET).bin: $(GATEWARE_DIR)/$(TARGET).asc
	icepack -s $< $@

firmware/firmware.bin: firmware/main.c $(SOFTWARE_DIR)/include/generated/csr.h
	$(MAKE) -C firmware BUILD_DIR=$(abspath $(BUILD_DIR))

sim: sim/tb.v $(GATEWARE_DIR)/$(TARGET).v
	verilator --cc --exe --build -DSIM_LITEX -Wno-fatal sim/tb.cpp $^ --top-module tb

load: $(GATEWARE_DIR)/$(TARGET).bin
	iceprog $<

clean:
	rm -rf $(BUILD_DIR) firmware/*.o firmware/*.bin

.PHONY: all sim load clean
)mk";

// Each rule as "targets: | recipe line | ...".
Strings rulesOf(const MakefileText& makefile) {
  Strings rules;
  for (const auto& rule : makefile.rules) {
    std::string text;
    for (const auto& target : rule.targets) text += (text.empty() ? "" : " ") + target;
    text += ":";
    for (const auto& line : rule.recipe) text += " | " + line;
    rules.push_back(std::move(text));
  }
  return rules;
}

struct TypicalCase {
  const char* name;
  std::string_view text;
  Strings rules;
  std::vector<std::pair<std::string, std::string>> values;
};

class TypicalMakefiles : public testing::TestWithParam<TypicalCase> {};

// What the reader gave before its limits, but for LiteX's PATH, which
// references itself through ":=" and takes its old value as make does
// (once, where it was repeated sixteen times).
TEST_P(TypicalMakefiles, ReadAsMakeExpandsThemFarWithinTheLimits) {
  const auto& c = GetParam();
  const auto makefile = MakefileText::parse(c.text);
  ASSERT_TRUE(makefile) << makefile.error().message();
  EXPECT_EQ(rulesOf(*makefile), c.rules);
  for (const auto& [name, value] : c.values) EXPECT_EQ(expandedValue(*makefile, name), std::optional(value)) << name;
  EXPECT_LT(makefile->steps, MakefileText::Limits{}.steps / 1000);
}

INSTANTIATE_TEST_SUITE_P(
    Projects, TypicalMakefiles,
    testing::Values(
    TypicalCase{"icestorm", icestormMakefile,
         {"all:",
          "%.blif: | yosys -q -p 'synth_ice40 -top top -blif %.blif' %.v uart.v fifo.v",
          "%.json: | yosys -q -p 'synth_ice40 -top top -json %.json' %.v uart.v fifo.v",
          "%.asc: | nextpnr-ice40 --up5k --package sg48  --json %.json --pcf icebreaker.pcf --asc %.asc",
          "%.bin: | icepack %.asc %.bin",
          "%.rpt: | icetime -d up5k -mtr %.rpt %.asc",
          "%_tb: | iverilog -o %_tb %_tb.v %.v",
          "%_tb.vcd: | vvp -N %_tb +vcd=%_tb.vcd",
          "prog: | iceprog blinky.bin",
          "sudo-prog: | echo 'Executing prog as root!!!' | sudo iceprog blinky.bin",
          "clean: | rm -f blinky.blif blinky.asc blinky.rpt blinky.bin blinky.json",
          ".SECONDARY:",
          ".PHONY:"},
         {{"DEVICE", "up5k"}, {"PACKAGE", "sg48"}, {"PIN_DEF", "icebreaker.pcf"}}},
    TypicalCase{"apio", apioMakefile,
         {".PHONY:",
          "build: | apio build --board icestick --top-module blinky",
          "upload: | apio upload",
          "apio.ini: | echo \"[env]\" > apio.ini ; echo \"board = icestick\" >> apio.ini",
          "sim:",
          // Without the folder to look in, $(wildcard *.v) is what the reader can't know.
          "blinky_tb.vcd: | iverilog -g2012 -DSIM -o blinky_tb.out blinky_tb.v $(filter-out $(TESTBENCH),$(SOURCES)) | vvp blinky_tb.out",
          "verify: | apio verify --board icestick",
          "clean: | apio clean | rm -f *.out *.vcd"},
         {{"SOURCES", "$(wildcard *.v)"}, {"SIM_SOURCES", "$(filter-out $(TESTBENCH),$(SOURCES))"}, {"TOP", "blinky"}}},
    TypicalCase{"litex", litexMakefile,
         {"all:",
          "build/icebreaker/gateware/icebreaker.v: | python3 soc.py --build --no-compile-gateware --cpu-type=vexriscv --cpu-variant=minimal --sys-clk-freq=24e6             --integrated-rom-size=0x2000 --integrated-sram-size=0x1000             --uart-baudrate=115200 --output-dir build/icebreaker",
          "build/icebreaker/gateware/icebreaker.json: | yosys -q -l build/icebreaker/gateware/yosys.log -p 'read_verilog -DLITEX -D SYNTHESIS build/icebreaker/gateware/VexRiscv_Min.v build/icebreaker/gateware/icebreaker.v; synth_ice40 -dsp -top icebreaker -json build/icebreaker/gateware/icebreaker.json'",
          "build/icebreaker/gateware/icebreaker.asc: | nextpnr-ice40 --up5k --package sg48 --json build/icebreaker/gateware/icebreaker.json --pcf build/icebreaker/gateware/icebreaker.pcf --asc build/icebreaker/gateware/icebreaker.asc --freq 24 --timing-allow-fail",
          "build/icebreaker/gateware/icebreaker.bin: | icepack -s build/icebreaker/gateware/icebreaker.asc build/icebreaker/gateware/icebreaker.bin",
          "firmware/firmware.bin: | $(MAKE) -C firmware BUILD_DIR=$(abspath $(BUILD_DIR))",
          "sim: | verilator --cc --exe --build -DSIM_LITEX -Wno-fatal sim/tb.cpp sim/tb.v build/icebreaker/gateware/icebreaker.v --top-module tb",
          "load: | iceprog build/icebreaker/gateware/icebreaker.bin",
          "clean: | rm -rf build/icebreaker firmware/*.o firmware/*.bin",
          ".PHONY:"},
         {{"DEVICE", "up5k"}, {"PACKAGE", "sg48"}, {"PIN_DEF", "build/icebreaker/gateware/icebreaker.pcf"}, {"CORES", "build/icebreaker/gateware/VexRiscv_Min.v  \tbuild/icebreaker/gateware/icebreaker.v  \tbuild/icebreaker/gateware/icebreaker.pcf"}, {"PATH", "$(PATH):$(HOME)/.local/bin"}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The two that hung or crashed the reader: a variable that references
// itself eight times over (a value of 8^16 references), and a rule line of
// 300,000 nested references. Each ends at once with its sentence, its work
// (which also bounds the bytes it wrote) a tiny share of the cap.
TEST(MakefileText, HostileTextsEndAtOnceWithTheLineAndWhy) {
  const auto selfReferencing = MakefileText::parse("A = $(A)$(A)$(A)$(A)$(A)$(A)$(A)$(A)\nall: $(A)\n");
  ASSERT_FALSE(selfReferencing);
  EXPECT_EQ(selfReferencing.error().value, Failure::Case(Failure::SelfReference{"A"}));
  EXPECT_EQ(selfReferencing.error().message(),
            "Makefile can't be read at line 2: Recursive variable 'A' references itself (eventually).");
  EXPECT_LT(selfReferencing.error().steps, 100u);

  std::string nested = "SRC = top.v\n\nall: ";
  for (int i = 0; i < 300'000; ++i) nested += "$(";
  nested += "SRC";
  nested += std::string(300'000, ')');
  const auto deep = MakefileText::parse(nested, "fpga/Makefile");
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().message(), "fpga/Makefile can't be read at line 3: its references nest more than 64 deep.");
  EXPECT_LT(deep.error().steps, 1000u);
}

struct LimitCase {
  const char* name;
  std::string text;
  MakefileText::Limits limits;
  Failure::Case refusal;
  std::int64_t line;
};

class MakefileLimits : public testing::TestWithParam<LimitCase> {};

// Each cap ends a text that would run past it, at the line expanded then,
// whatever else the text holds.
TEST_P(MakefileLimits, RefuseTheLineThatRunsPastThem) {
  const auto& c = GetParam();
  const auto makefile = MakefileText::parse(c.text, "Makefile", {}, c.limits);
  ASSERT_FALSE(makefile);
  EXPECT_EQ(makefile.error().value, c.refusal);
  EXPECT_EQ(makefile.error().line, c.line);
  EXPECT_LE(makefile.error().steps, c.limits.steps + c.limits.bytes);
}

// Four doublings make 16 copies of a 4-byte value.
const std::string doubling = "A0 = abcd\nA1 = $(A0)$(A0)\nA2 = $(A1)$(A1)\nA3 = $(A2)$(A2)\nA4 = $(A3)$(A3)\nall: $(A4)\n";

INSTANTIATE_TEST_SUITE_P(
    Caps, MakefileLimits,
    testing::Values(
        LimitCase{"size", doubling, {.bytes = 40}, Failure::TooLarge{40}, 6},
        LimitCase{"work", doubling, {.steps = 200}, Failure::TooMuchWork{200}, 6},
        // Eight variables each naming the next: as deep as nesting.
        LimitCase{"chainOfVariables", "B1 = $(B2)\nB2 = $(B3)\nB3 = $(B4)\nB4 = $(B5)\nB5 = $(B6)\nB6 = x\nall:\n\techo $(B1)\n",
                  {.depth = 4}, Failure::TooDeep{4}, 8},
        LimitCase{"unclosedNesting", "all: $($($($($($(\n", {.depth = 4}, Failure::TooDeep{4}, 1},
        LimitCase{"eventually", "A = $(B)\nB = x $(C)\nC = $(A)\nall: $(B)\n", {}, Failure::SelfReference{"B"}, 4},
        // A simple assignment expands at once, where it is written.
        LimitCase{"simpleAssignment", "A = $(A) more\nB := $(A)\n", {}, Failure::SelfReference{"A"}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// make's flavours: ":=" takes the value as it is at that line, an append
// to it expands what it adds, a name a conditional assigns stays unknown,
// and a variable that references itself is refused only where it is read.
TEST(MakefileText, SimpleAssignmentsTakeTheValueOfTheirLine) {
  const auto makefile = MakefileText::parse(R"(SRC := top.v
SRC := $(SRC) uart.v
CFLAGS := $(CFLAGS) -O2
N = 1
ONE := $(N)
N = 2
ONE += $(N)
ifeq ($(OS),Windows_NT)
  PINS = icestick.pcf
endif
PCF := $(PINS)
LOOP = $(LOOP) x
)");
  ASSERT_TRUE(makefile) << makefile.error().message();
  EXPECT_EQ(expandedValue(*makefile, "SRC"), std::optional<std::string>("top.v uart.v"));
  EXPECT_EQ(expandedValue(*makefile, "CFLAGS"), std::optional<std::string>("$(CFLAGS) -O2"));
  EXPECT_EQ(expandedValue(*makefile, "ONE"), std::optional<std::string>("1 2"));
  EXPECT_EQ(expandedValue(*makefile, "PCF"), std::optional<std::string>("$(PINS)"));
  EXPECT_EQ(expandedValue(*makefile, "PINS"), std::optional<std::string>());
  const auto loop = makefile->value("LOOP");
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error().message(), "Makefile can't be read at line 12: Recursive variable 'LOOP' references itself (eventually).");
}

// A conditional whose test expands to known text takes its branch, as
// make would, for the variables the text gives or make's command line
// does (which only `override` changes); one that tests what the text
// doesn't know (the environment's OS) reads both, its assignments unknown.
// A define's body is no conditional's, in a branch taken or not.
TEST(MakefileText, ConditionalsTakeTheBranchTheirKnownTestsChoose) {
  constexpr std::string_view text = R"mk(BOARD ?= icebreaker
ifeq ($(BOARD),icebreaker)
  DEVICE = up5k
else ifeq ($(BOARD), icestick)
  DEVICE = hx1k
else
  DEVICE = other
  ifeq ($(BOARD),icestick)
    NEVER = 1
  else
    NEVER = 2
  endif
endif
ifneq "$(BOARD)" 'icestick'
  PLL = pll.sv
endif
ifdef PLL
  CLOCK = pll
endif
ifeq ($(OS),Windows_NT)
  EXE = .exe
endif
EXE += .run
ifeq ($(BOARD),icestick)
icestick.bin: icestick.asc
	icepack $< $@
endif
ifeq ($(BOARD),icestick)
define STICK
else
endef
STICKONLY = 1
endif
override FLAGS = -q
)mk";
  struct Case {
    std::map<std::string, std::string> given;
    std::vector<std::pair<std::string, std::optional<std::string>>> values;
    Strings rules;
  };
  const std::vector<Case> cases{
      {{},
       {{"DEVICE", "up5k"}, {"NEVER", std::nullopt}, {"PLL", "pll.sv"}, {"CLOCK", "pll"}, {"EXE", std::nullopt},
        {"STICKONLY", std::nullopt}},
       {}},
      {{{"BOARD", "icestick"}, {"FLAGS", "-v"}},
       {{"BOARD", "icestick"}, {"DEVICE", "hx1k"}, {"PLL", std::nullopt}, {"CLOCK", std::nullopt}, {"FLAGS", "-q"},
        {"STICKONLY", "1"}},
       {"icestick.bin: | icepack icestick.asc icestick.bin"}},
      {{{"BOARD", "upduino"}}, {{"DEVICE", "other"}, {"NEVER", "2"}, {"PLL", "pll.sv"}}, {}}};
  for (const auto& c : cases) {
    const auto makefile = MakefileText::parse(text, "Makefile", {}, {}, {.given = c.given});
    ASSERT_TRUE(makefile) << makefile.error().message();
    for (const auto& [name, value] : c.values) EXPECT_EQ(expandedValue(*makefile, name), value) << name;
    EXPECT_EQ(rulesOf(*makefile), c.rules);
  }
}

// ifdef and ifndef as make reads them where they stand: a variable no line
// before assigns is undefined (a default given only when none is), one
// with an empty value too, a recursive one defined by its text unexpanded;
// what the reader can't know (a shell's output, an assignment in a branch
// it couldn't decide, the environment's OS) reads both branches.
TEST(MakefileText, IfdefAndIfndefReadAVariableAsMakeDoesWhereTheyStand) {
  constexpr std::string_view text = R"mk(ifndef PLATFORM
PLATFORM = y
endif
ifeq ($(PLATFORM),y)
  TOP = top_y.v
else
  TOP = top_other.v
endif
EMPTY =
UNSET = $(NOTHING)
ifdef EMPTY
  A = defined
else
  A = undefined
endif
ifdef UNSET
  B = defined
endif
ifdef LATER
  C = defined
else
  C = undefined
endif
LATER = 1
STAMP := $(shell date)
ifdef STAMP
  D = defined
endif
ifeq ($(OS),Windows_NT)
  MAYBE = 1
endif
ifdef MAYBE
  E = defined
endif
ifdef HOME
  F = defined
endif
ifdef CC
  G = defined
endif
)mk";
  using Values = std::vector<std::pair<std::string, std::optional<std::string>>>;
  const std::vector<std::pair<std::map<std::string, std::string>, Values>> cases{
      {{},
       {{"PLATFORM", "y"}, {"TOP", "top_y.v"}, {"A", "undefined"}, {"B", "defined"}, {"C", "undefined"},
        {"D", std::nullopt}, {"E", std::nullopt}, {"F", std::nullopt}, {"G", "defined"}}},
      {{{"PLATFORM", "z"}}, {{"PLATFORM", "z"}, {"TOP", "top_other.v"}}},
      // Given empty, it is undefined, and the line that would define it gives way to the command line.
      {{{"PLATFORM", ""}}, {{"PLATFORM", ""}, {"TOP", "top_other.v"}}}};
  for (const auto& [given, values] : cases) {
    const auto makefile = MakefileText::parse(text, "Makefile", {}, {}, {.given = given});
    ASSERT_TRUE(makefile) << makefile.error().message();
    for (const auto& [name, value] : values) EXPECT_EQ(expandedValue(*makefile, name), value) << name;
  }
}

// An include is read in place with the variables known there, so that a
// board's file chooses the arch's and a rule's target written with a
// variable of the Makefile is the file it names; each rule and variable
// says which file holds it. A file that includes itself ends at the cap.
TEST(MakefileText, IncludesAreReadInPlaceWithTheVariablesKnownThere) {
  const std::map<std::string, std::string> folder{
      {"boards/icebreaker.mk", "ARCH = ice40\nFREQ_PLL = 24\n"},
      {"boards/ecp5-evn.mk", "ARCH = ecp5\nFREQ_PLL = 48\n"},
      {"arch/ice40.mk", "$(PLL):\n\ticepll -i 12 -o $(FREQ_PLL) -m -f $@\n"},
      {"arch/ecp5.mk", "$(PLL):\n\tecppll -i 12 -o $(FREQ_PLL) -f $@\n"},
      {"loop.mk", "include loop.mk\n"}};
  const auto include = [&](const std::string& name) -> std::optional<std::string> {
    const auto found = folder.find(name);
    return found == folder.end() ? std::nullopt : std::optional(found->second);
  };
  constexpr std::string_view text = "BOARD ?= icebreaker\nPLL = pll.sv\ninclude boards/$(BOARD).mk\n"
                                    "include arch/$(ARCH).mk\n-include local.mk\n";
  for (const auto& [board, included, recipe] :
       {std::tuple<std::string, Strings, std::string>{"icebreaker", {"boards/icebreaker.mk", "arch/ice40.mk"},
                                                      "icepll -i 12 -o 24 -m -f pll.sv"},
        {"ecp5-evn", {"boards/ecp5-evn.mk", "arch/ecp5.mk"}, "ecppll -i 12 -o 48 -f pll.sv"}}) {
    const auto makefile = MakefileText::parse(text, "Makefile", {}, {}, {.given = {{"BOARD", board}}, .include = include});
    ASSERT_TRUE(makefile) << makefile.error().message();
    EXPECT_EQ(makefile->included, included);
    ASSERT_EQ(makefile->rules.size(), 1u);
    EXPECT_EQ(makefile->rules.front().targets, Strings{"pll.sv"});
    EXPECT_EQ(makefile->rules.front().recipe, Strings{recipe});
    EXPECT_EQ(makefile->rules.front().file, included.back());
    EXPECT_EQ(makefile->rules.front().recipeLines, std::vector<std::int64_t>{2});
    EXPECT_EQ(makefile->variables.at("FREQ_PLL").file, included.front());
  }
  // Without a way to read them, includes are passed over as before.
  EXPECT_TRUE(MakefileText::parse(text)->included.empty());

  const auto loop = MakefileText::parse("include loop.mk\n", "Makefile", {}, {}, {.include = include});
  ASSERT_FALSE(loop);
  EXPECT_EQ(loop.error().message(), "loop.mk can't be read at line 1: it includes more than 64 files.");
  EXPECT_LT(loop.error().steps, 10'000u);
}

// The rules `make` runs with no goal: the first ordinary rule's, then
// its prerequisites', a pattern rule standing for those it matches.
TEST(MakefileText, TheDefaultGoalsRulesComeFirstPrerequisitesAfter) {
  const auto makefile = MakefileText::parse(R"(.PHONY: all
other.asc: other.json
	nextpnr-ice40 --up5k --json other.json
all: top.bin
%.bin: %.asc
	icepack $< $@
top.asc: top.json
	nextpnr-ice40 --hx8k --freq 100 --json top.json
)");
  ASSERT_TRUE(makefile) << makefile.error().message();
  EXPECT_EQ(makefile->defaultGoal, std::optional<std::string>("other.asc"));
  const auto withGoal = MakefileText::parse(R"(.DEFAULT_GOAL := all
other.asc:
	nextpnr-ice40 --up5k
all: top.bin
%.bin: %.asc
	icepack $< $@
top.asc: top.json
	nextpnr-ice40 --hx8k --freq 100
)");
  ASSERT_TRUE(withGoal) << withGoal.error().message();
  Strings goals;
  for (const auto* rule : withGoal->goalRules()) goals.push_back(rule->targets.front());
  EXPECT_EQ(goals, (Strings{"all", "%.bin", "top.asc"}));
}

// What make's functions give, each row a value as make itself prints it
// (checked with GNU make 4.3): the text and file-name functions, if/or/and,
// foreach and call with their bindings, substitution references,
// $(wildcard) over the folder's files, a name no line assigns as empty,
// and what the reader can't know ($(shell), the environment) as written.
TEST(MakefileText, FunctionsGiveWhatMakeGives) {
  constexpr std::string_view text = R"mk(SRC = rtl/a.v rtl/b.sv top.v lib/c.v
EMPTY =
define DOUBLE
$(1)$(1)
endef
reverse = $(2) $(1)
BOARD := $(firstword $(BOARDS) icesugar)
SUBST = $(subst .v,.json,$(SRC))
PATSUBST = $(patsubst rtl/%.v,build/%.o,$(SRC))
REFERENCE = $(SRC:.v=.blif)
PATTERN_REFERENCE = $(SRC:rtl/%=%)
FILTER = $(filter %.v,$(SRC))
FILTER_OUT = $(filter-out top.v %.sv,$(SRC))
SORTED = $(sort c b a b)
WORDS = $(words $(SRC)) $(word 2,$(SRC)) $(wordlist 2,3,$(SRC)) $(lastword $(SRC))
NAMES = $(dir $(SRC)) | $(notdir $(SRC)) | $(basename $(SRC)) | $(suffix $(SRC))
AFFIXES = $(addprefix ../,a b) $(addsuffix .pcf,x y) $(join a b,1 2)
STRIPPED = $(strip   a   b  ) $(findstring b.sv,$(SRC))
CONDITIONS = $(if $(EMPTY),yes,no) $(if $(SRC),yes) $(or $(EMPTY),$(BOARD)) $(and $(SRC),last) [$(and $(EMPTY),x)]
EACH = $(foreach f,$(notdir $(SRC)),<$(f)>)
CALLED = $(call reverse,a,b) $(call DOUBLE,x)
FOUND = $(wildcard rtl/*.v) $(wildcard nothing/*.v)
UNDEFINED = [$(NEVER_ASSIGNED)]
SHELL_OUT = $(shell ls) $(UNDEFINED)
ENVIRONMENT = $(HOME)/bin
DESCRIBED = $(origin SRC) $(origin NEVER_ASSIGNED) $(flavor BOARD) $(flavor SRC)
QUIET = $(info building)$(warning careful)done
)mk";
  const auto wildcard = [](const std::string& pattern) -> std::optional<Strings> {
    if (pattern == "rtl/*.v") return Strings{"rtl/a.v", "rtl/d.v"};
    return Strings{};
  };
  const auto makefile = MakefileText::parse(text, "Makefile", {}, {}, {.wildcard = wildcard});
  ASSERT_TRUE(makefile) << makefile.error().message();
  const std::vector<std::pair<std::string, std::string>> values{
      {"BOARD", "icesugar"},
      {"SUBST", "rtl/a.json rtl/b.sv top.json lib/c.json"},
      {"PATSUBST", "build/a.o rtl/b.sv top.v lib/c.v"},
      {"REFERENCE", "rtl/a.blif rtl/b.sv top.blif lib/c.blif"},
      {"PATTERN_REFERENCE", "a.v b.sv top.v lib/c.v"},
      {"FILTER", "rtl/a.v top.v lib/c.v"},
      {"FILTER_OUT", "rtl/a.v lib/c.v"},
      {"SORTED", "a b c"},
      {"WORDS", "4 rtl/b.sv rtl/b.sv top.v lib/c.v"},
      {"NAMES", "rtl/ rtl/ ./ lib/ | a.v b.sv top.v c.v | rtl/a rtl/b top lib/c | .v .sv .v .v"},
      {"AFFIXES", "../a ../b x.pcf y.pcf a1 b2"},
      {"STRIPPED", "a b b.sv"},
      {"CONDITIONS", "no yes icesugar last []"},
      {"EACH", "<a.v> <b.sv> <top.v> <c.v>"},
      {"CALLED", "b a xx"},
      {"FOUND", "rtl/a.v rtl/d.v "},
      {"UNDEFINED", "[]"},
      {"SHELL_OUT", "$(shell ls) []"},
      {"ENVIRONMENT", "$(HOME)/bin"},
      {"DESCRIBED", "file undefined simple recursive"},
      {"QUIET", "done"}};
  for (const auto& [name, value] : values) {
    const auto expanded = makefile->value(name, {}, {}, nullptr, wildcard);
    ASSERT_TRUE(expanded) << expanded.error().message();
    EXPECT_EQ(*expanded, std::optional(value)) << name;
  }
}

// A rule as make reads it: its targets and prerequisites expanded where
// it is written (a variable assigned after it is no part of them), a
// static pattern rule a rule of each target, "|" parting the order-only
// prerequisites; each recipe sees the automatic variables of its rule.
// The steps for a goal follow every rule that names a target, a pattern
// rule's stem filled in.
TEST(MakefileText, RulesExpandAsMakeReadsThemAndTheirRecipesSeeTheAutomaticVariables) {
  const auto makefile = MakefileText::parse(R"(OBJS = build/a.json build/b.json
all: $(OBJS) top.asc $(LATER)
LATER = never.v
$(OBJS): build/%.json: rtl/%.v defines.vh | build
	yosys -p 'synth -json $@' $< -- $^ -- $* -- $(@D) $(@F) $(<F) -- $|
top.asc: top.json pins.pcf top.json
	nextpnr-ice40 $^ + $+
%.json: %.v
	yosys -p 'synth_ice40 -top $* -json $@' $<
)");
  ASSERT_TRUE(makefile) << makefile.error().message();
  const auto& rules = makefile->rules;
  ASSERT_EQ(rules.size(), 5u);
  EXPECT_EQ(rules[0].prerequisites, (Strings{"build/a.json", "build/b.json", "top.asc"}));
  EXPECT_EQ(rules[2].prerequisites, (Strings{"rtl/b.v", "defines.vh"}));
  EXPECT_EQ(rules[2].orderOnly, Strings{"build"});
  EXPECT_EQ(rules[2].recipe, Strings{"yosys -p 'synth -json build/b.json' rtl/b.v -- rtl/b.v defines.vh -- b -- build "
                                     "b.json b.v -- build"});
  EXPECT_EQ(rules[3].recipe, Strings{"nextpnr-ice40 top.json pins.pcf + top.json pins.pcf top.json"});
  Strings steps;
  for (const auto& step : makefile->goalSteps("all"))
    steps.push_back(step.target + (step.stem.empty() ? "" : " (" + step.stem + ")") + ": " +
                    (step.recipe().empty() ? "" : step.recipe().front()));
  EXPECT_EQ(steps, (Strings{"all: ", "build/a.json: yosys -p 'synth -json build/a.json' rtl/a.v -- rtl/a.v defines.vh -- a -- "
                                     "build a.json a.v -- build",
                            "build/b.json: yosys -p 'synth -json build/b.json' rtl/b.v -- rtl/b.v defines.vh -- b -- "
                            "build b.json b.v -- build",
                            "top.asc: nextpnr-ice40 top.json pins.pcf + top.json pins.pcf top.json",
                            "top.json (top): yosys -p 'synth_ice40 -top top -json top.json' top.v"}));
}

// What the reader can't decide is told with the line that keeps it from
// deciding: a conditional on a shell's output or the environment (one
// within it is that one's), and the variables such a branch or a shell
// assignment leaves unknown. A test of a name no line assigns is decided:
// the name is empty.
TEST(MakefileText, WhatTheReaderCantDecideIsToldWithItsLine) {
  const auto makefile = MakefileText::parse(R"(ifeq ($(shell uname -m),x86_64)
  EXTRA = fast.v
  ifeq ($(OS),Windows_NT)
    NESTED = 1
  endif
else
  EXTRA = small.v
endif
ifeq ($(NEVER_ASSIGNED),)
  DECIDED = yes
endif
STAMP != date
)");
  ASSERT_TRUE(makefile) << makefile.error().message();
  using Undecided = MakefileText::Undecided;
  EXPECT_EQ(makefile->undecided, (std::vector<Undecided>{{"ifeq ($(shell uname -m),x86_64)", "Makefile", 1}}));
  EXPECT_EQ(makefile->unknown, (std::map<std::string, Undecided>{{"EXTRA", {"ifeq ($(shell uname -m),x86_64)", "Makefile", 1}},
                                                                 {"NESTED", {"ifeq ($(OS),Windows_NT)", "Makefile", 3}},
                                                                 {"STAMP", {"STAMP != date", "Makefile", 12}}}));
  EXPECT_EQ(expandedValue(*makefile, "DECIDED"), std::optional<std::string>("yes"));
  EXPECT_EQ(expandedValue(*makefile, "EXTRA"), std::nullopt);
}

// make reads a recipe line's "@", "-" and "+" once the line is expanded,
// as the quiet builds' $(Q) has it.
TEST(MakefileText, ARecipeLinesPrefixesAreReadOnceItIsExpanded) {
  const auto makefile = MakefileText::parse("Q = @\nIGNORE = -\nall:\n\t$(Q)yosys -q top.ys\n\t@ $(IGNORE)rm -f top.json\n");
  ASSERT_TRUE(makefile);
  ASSERT_EQ(makefile->rules.size(), 1u);
  EXPECT_EQ(makefile->rules.front().recipe, (Strings{"yosys -q top.ys", "rm -f top.json"}));
  EXPECT_EQ(makefile->rules.front().written, (Strings{"$(Q)yosys -q top.ys", "$(IGNORE)rm -f top.json"}));
}

// Reads that share a budget draw on it together, their values too: the
// read that runs past it is refused at that line as spent, and a budget
// within another refuses as too much work for itself alone.
TEST(MakefileText, ReadsThatShareABudgetEndWhereItIsSpent) {
  constexpr std::string_view text = "A = abcdefgh\nB = $(A)$(A)$(A)$(A)\nC := $(B)$(B)\nall: $(C)\n\techo $(B)\n";
  MakefileText::Budget folder{.steps = 2000};
  std::size_t reads = 0;
  std::optional<Failure> refusal;
  while (!refusal && reads < 100) {
    const auto before = folder.spent;
    const auto makefile = MakefileText::parse(text, "Makefile", {}, {}, {.budget = &folder});
    if (!makefile) refusal = makefile.error();
    else EXPECT_GT(folder.spent, before + text.size()) << "a read costs more than its characters";
    ++reads;
  }
  ASSERT_TRUE(refusal);
  EXPECT_GT(reads, 1u);
  EXPECT_EQ(refusal->value, Failure::Case(Failure::BudgetSpent{2000}));
  EXPECT_EQ(refusal->message(), "Makefile can't be read at line " + std::to_string(refusal->line) +
                                    ": reading it with the texts before it runs past their budget of 2,000 steps.");
  EXPECT_LT(folder.spent, 2000u + text.size() + 100);

  // A value drawn on a spent budget is refused too; without one it expands.
  const auto makefile = MakefileText::parse(text);
  ASSERT_TRUE(makefile);
  const auto spentValue = makefile->value("B", {}, {}, &folder);
  ASSERT_FALSE(spentValue);
  EXPECT_EQ(spentValue.error().value, Failure::Case(Failure::BudgetSpent{2000}));
  EXPECT_EQ(expandedValue(*makefile, "B"), std::optional<std::string>("abcdefghabcdefghabcdefghabcdefgh"));

  MakefileText::Budget whole{.steps = 1 << 20};
  MakefileText::Budget share{.steps = 100, .within = &whole};
  const auto shared = MakefileText::parse(text, "Makefile", {}, {}, {.budget = &share});
  ASSERT_FALSE(shared);
  EXPECT_EQ(shared.error().value, Failure::Case(Failure::TooMuchWork{100}));
  EXPECT_EQ(whole.spent, share.spent);
}

TEST(MakefileText, AStoppedReadEndsCancelled) {
  std::stop_source stop;
  stop.request_stop();
  const auto makefile = MakefileText::parse("A = x\nall: $(A)\n", "Makefile", stop.get_token());
  ASSERT_FALSE(makefile);
  EXPECT_EQ(makefile.error().value, Failure::Case(Cancelled{}));
  EXPECT_EQ(makefile.error().message(), "The operation was cancelled.");
}

}  // namespace
}  // namespace quarnel
