#include "jtag/OpenOCD.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Args = std::vector<std::string>;

JTAGProbe ftdi() {
  return {"ft2232", 0x0403, 0x6010, 1, 0x0008, 0x000b, 6000, false, {JTAGProbe::Driver::FTDI{}}};
}

TEST(OpenOCD, ProgramArgumentsInBothDialects) {
  const auto target = *OpenOCD::pldTarget("xilinx7");
  EXPECT_EQ(target, (OpenOCD::PLDTarget{"cpld/xilinx-xc7.cfg", "xc7.pld"}));
  EXPECT_FALSE(OpenOCD::pldTarget("gowin"));
  const Args tail{"-c", "transport select jtag", "-c", "reset_config none", "-c", "gdb_port disabled", "-c",
                  "telnet_port disabled", "-c", "tcl_port disabled", "-f", "cpld/xilinx-xc7.cfg", "-c", "init"};
  Args expected{"-c", "adapter driver ftdi", "-c", "ftdi vid_pid 0x0403 0x6010", "-c", "ftdi channel 1", "-c",
                "ftdi layout_init 0x0008 0x000b", "-c", "adapter serial FT\\ 1", "-c", "adapter speed 6000"};
  expected.insert(expected.end(), tail.begin(), tail.end());
  expected.insert(expected.end(), {"-c", "pld load xc7.pld top.bit", "-c", "shutdown"});
  EXPECT_EQ(OpenOCD::programArguments(ftdi(), "FT 1", target, "top.bit", {}), expected);

  const JTAGProbe dap{"cmsis-dap", 0x0d28, 0x0204, 0, 0, 0, 1000, false, {JTAGProbe::Driver::CMSISDAP{}}};
  const auto old = OpenOCD::dialectFromVersion("Open On-Chip Debugger 0.12.0\nLicensed under GNU GPL v2\n");
  EXPECT_TRUE(old.numberedPLDs);
  auto args = OpenOCD::programArguments(dap, std::nullopt, target, "top.bit", old);
  EXPECT_EQ(Args(args.begin(), args.begin() + 6),
            (Args{"-c", "adapter driver cmsis-dap", "-c", "cmsis_dap_vid_pid 0x0d28 0x0204", "-c", "adapter speed 1000"}));
  EXPECT_EQ(args[args.size() - 3], "pld load 0 top.bit");
  EXPECT_FALSE(OpenOCD::dialectFromVersion("Open On-Chip Debugger 0.13.0+dev").numberedPLDs);
}

TEST(OpenOCD, TclWordsKeepEveryCharacterAndAddNoCommand) {
  for (auto [value, word] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"", "{}"},
           {"plain/path.bit", "plain/path.bit"},
           {R"(a\{b\\c)", R"(a\\\{b\\\\c)"},
           {"x]; exit [y", R"(x\]\;\ exit\ \[y)"},
           {"$env(HOME) \"q\" #c", R"(\$env(HOME)\ \"q\"\ \#c)"},
           {"l1\nl2\t", R"(l1\nl2\t)"}})
    EXPECT_EQ(OpenOCD::quoted(value), word) << value;
}

TEST(OpenOCD, PackBitsLeastSignificantFirst) {
  EXPECT_TRUE(OpenOCD::packBits({}).empty());
  EXPECT_EQ(OpenOCD::packBits({true, false, false, false, false, false, false, false, false, true}),
            (std::vector<std::uint8_t>{0x01, 0x02}));
}

}  // namespace
}  // namespace quarnel
