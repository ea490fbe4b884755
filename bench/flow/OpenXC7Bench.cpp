// The openXC7 flow's own work at the sizes of a large board: the plan with
// its XDC merge of 20 files (goal 5 ms), the FASM repair of a 500,000-line
// FASM (goal 300 ms) and the bank check of a 676-ball package with 400
// constrained pins (goal 10 ms).

#include "flow/BankStandards.hpp"
#include "flow/FlowBuilder.hpp"
#include "flow/OpenXC7Repair.hpp"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

namespace {

using namespace quarnel;

// Each file gets 20 pins. The port names carry the file number, so io3_7 occurs once in the whole
// set, while the ball names A0 to A19 recur in every file. The trailing "; # pin" gives the merge
// a comment to deal with on each pin line.
std::string xdcFile(int file) {
  std::string text = "# Pins of connector " + std::to_string(file) + "\n";
  for (int pin = 0; pin < 20; ++pin)
    text += fmt::format("set_property -dict {{PACKAGE_PIN A{} IOSTANDARD LVCMOS33}} [get_ports {{io{}_{}}}] ; # pin\n",
                        pin, file, pin);
  return text;
}

void BM_OpenXC7PlanWithATwentyFileMerge(benchmark::State& state) {
  // auto makes a local object here, so the flag below is set on this benchmark's own database.
  auto database = *DeviceDatabase::shared();
  database.hostRunsOpenXC7 = true;
  FlowBuilder::Inputs in;
  in.project.top = "top";
  in.project.target = {"xilinx7", "XC7A100T", "CSG324", "1"};
  in.project.flow.nextpnr.freqMHz = 100;
  in.constraintsMentionClock = true;
  for (int i = 0; i < 40; ++i) in.sources.push_back(fmt::format("src/module{}.v", i));
  // texts runs parallel to in.constraints: texts[i] is the content of the i-th path. The plan gets
  // the paths and the merge gets the contents, so both must be filled in the same order.
  std::vector<std::string> texts;
  for (int i = 0; i < 20; ++i) {
    in.constraints.push_back(fmt::format("constraints/part{}.xdc", i));
    texts.push_back(xdcFile(i));
  }
  // A period of 10 ns is 100 MHz, the same clock as freqMHz above.
  texts[0] = "create_clock -period 10.000 -name clk [get_ports clk]\n" + texts[0];
  in.partLocation = OpenXC7Install::PartLocation{"xc7a100tcsg324-1", "artix7", std::nullopt, "/opt/prjxray-db/artix7"};
  for (auto _ : state) {
    auto plan = FlowBuilder::plan(in, database);
    if (!plan) return state.SkipWithError(plan.error().message().c_str());
    benchmark::DoNotOptimize(BuildPlan::mergeConstraints(*plan->constraintMerge, texts));
  }
}
BENCHMARK(BM_OpenXC7PlanWithATwentyFileMerge)->Unit(benchmark::kMillisecond);

void BM_RepairOfAHalfMillionLineFASM(benchmark::State& state) {
  std::string fasm;
  fasm.reserve(500000 * 40);
  for (int line = 0; line < 500000; ++line) {
    switch (line % 50) {
      case 0: fasm += fmt::format("RIOB18_X1Y{}.IOB_Y1.LVCMOS33.DRIVE.I24\n", line % 200); break;
      case 1: fasm += fmt::format("RIOI_X43Y{}.IOI_OLOGIC0_T1.X\n", line % 200); break;
      case 2: fasm += fmt::format("RIOB18_X1Y{}.IOB_Y0.LVCMOS18.DRIVE.I8\n", line % 200); break;
      default: fasm += fmt::format("CLBLM_L_X{}Y{}.SLICEL_X0.ALUT.INIT[63:0] = 64'b1010\n", line % 90, line % 150);
    }
  }
  // The key is a case 2 line with the tile's _X1Y location left out. The LVCMOS33 lines of case 0
  // have no key in this set.
  const std::set<std::string> keys{"RIOB18.IOB_Y0.LVCMOS18.DRIVE.I8"};
  std::size_t changes = 0;
  for (auto _ : state) {
    auto result = OpenXC7Repair::apply(fasm, keys, std::string("LVCMOS18"), std::nullopt);
    changes = result.changes();
    benchmark::DoNotOptimize(result.text.data());
  }
  state.counters["changes"] = double(changes);
}
BENCHMARK(BM_RepairOfAHalfMillionLineFASM)->Unit(benchmark::kMillisecond);

void BM_BankCheckOf400PinsOnA676BallPackage(benchmark::State& state) {
  std::vector<PackagePins::Pin> pins;
  const std::string rows = "ABCDEFGHJKLMNPRTUVWYZ";
  // Balls run 26 to a row and 50 to a bank: ball 27 is B2 in bank 12, and ball 399 is T10 in bank
  // 19.
  for (int ball = 0; ball < 676; ++ball)
    pins.push_back({fmt::format("{}{}", rows[ball / 26 % rows.size()], ball % 26 + 1), std::to_string(12 + ball / 50)});
  std::string text;
  // Pin 399 alone asks for LVCMOS18. Its bank 19 also holds pins 350 to 398 at LVCMOS33, so the
  // check meets exactly one bank with two standards.
  for (int i = 0; i < 400; ++i)
    text += fmt::format("set_property -dict {{PACKAGE_PIN {} IOSTANDARD {}}} [get_ports {{data[{}]}}]\n", pins[i].pin,
                        i == 399 ? "LVCMOS18" : "LVCMOS33", i);
  const std::vector<BankStandards::File> files{{"board.xdc", text}};
  for (auto _ : state) benchmark::DoNotOptimize(BankStandards::check(files, ConstraintFormat::xdc, pins, "nextpnr-xilinx"));
}
BENCHMARK(BM_BankCheckOf400PinsOnA676BallPackage)->Unit(benchmark::kMillisecond);

}  // namespace
// The macro defines main, so it has to stand outside the namespace.
BENCHMARK_MAIN();
