/*
 * Collects what the FASM repair and the clock routing check need from the build folder and hands
 * it to OpenXC7Repair and XilinxClockRouting, which work on text. Inputs that can't be read mostly
 * narrow the work instead of stopping it; only the FASM file itself is indispensable. The repair
 * rewrites the FASM file in place, so a clock check made afterwards on the same file sees the
 * repaired text.
 */
#include "flow/OpenXC7AfterPlacement.hpp"

#include "flow/OpenXC7Repair.hpp"
#include "flow/PlanFiles.hpp"
#include "support/FolderBoundary.hpp"
#include "flow/XilinxClockRouting.hpp"
#include "support/Files.hpp"
#include "support/Utf8.hpp"

namespace quarnel {

std::string OpenXC7AfterPlacement::segbitsUnreadable(const std::filesystem::path& segbits) {
  return "The segbits database " + segbits.string() +
         " couldn't be read, so the HP-bank drive features were left as nextpnr-xilinx wrote them instead of "
         "being checked; packing may refuse a drive setting the database doesn't know.";
}

std::filesystem::path OpenXC7AfterPlacement::unrepairedPath(const std::filesystem::path& fasm) {
  auto path = fasm;
  // replace_extension takes the old extension off, so it is put back after ".unrepaired".
  return path.replace_extension(".unrepaired" + fasm.extension().string());
}

OpenXC7AfterPlacement::Repair OpenXC7AfterPlacement::repairFASM(const BuildPlan& plan, std::string_view fasm,
                                                                const std::filesystem::path& segbits,
                                                                const std::filesystem::path& folder) {
  auto fasmFile = PlanFiles::resolve(folder, fasm);
  auto text = PlanFiles::readText(folder, fasm);
  if (!fasmFile || !text) return {};

  Repair repair;
  // Absent keys and an empty set mean different things to apply: absent keeps every drive line,
  // while an empty set would drop each HP-bank one.
  std::optional<std::set<std::string>> keys;
  if (auto database = readFile(segbits); database && Utf8::isValid(*database))
    keys = OpenXC7Repair::segbitsKeys(*database);
  else
    repair.warning = segbitsUnreadable(segbits);

  // A constraint file that can't be read is skipped, so the input standard is judged from the
  // others.
  std::vector<std::string> constraints;
  if (plan.constraintMerge)
    for (const auto& path : plan.constraintMerge->inputs)
      if (auto constraint = PlanFiles::readText(folder, path)) constraints.push_back(std::move(*constraint));

  std::optional<std::string> qpll;
  // The netlist is read only when the FASM holds a QPLL line to correct. apply puts one value on
  // all such lines, so two distinct values in the netlist leave `qpll` unset and those lines
  // untouched.
  if (text->find("GTXE2_COMMON.QPLL_CFG") != std::string::npos)
    if (auto netlist = PlanFiles::readBytes(folder, plan.artifacts.netlist))
      if (auto values = OpenXC7Repair::qpllConfigs(*netlist); values.size() == 1) qpll = *values.begin();

  auto result = OpenXC7Repair::apply(*text, keys, OpenXC7Repair::inputStandard(constraints), qpll);
  // A segbits warning set above still reaches the caller when nothing changed.
  if (result.changes() == 0) return repair;
  // The router's own file is kept beside the repaired one, and each is
  // written whole, so frames are never made from a half-written FASM.
  const FolderBoundary boundary(folder);
  // The copy comes first: if it fails, the FASM file is not overwritten and the router's text
  // isn't lost.
  if (!boundary.writeFile(unrepairedPath(*fasmFile), *text)) {
    repair.warning = "The FASM file couldn't be kept beside its repair, so it was left as nextpnr-xilinx wrote it.";
    return repair;
  }
  // The summary is set only after the write succeeded, so it never reports a repair that isn't on
  // disk.
  if (boundary.writeFile(*fasmFile, result.text)) repair.summary = result.summary();
  return repair;
}

std::optional<BuildDiagnostic> OpenXC7AfterPlacement::checkClockRouting(const BuildReport& report,
                                                                        const BuildPlan& plan,
                                                                        const std::filesystem::path& folder,
                                                                        std::string_view tool) {
  if (report.status != BuildReport::Status::succeeded || !plan.openXC7Part) return std::nullopt;
  auto fasm = PlanFiles::readText(folder, plan.artifacts.placed);
  if (!fasm) return std::nullopt;
  // Without a readable routed.json the check still runs, with `pips` absent.
  std::optional<XilinxClockRouting::NetPips> pips;
  if (auto routed = PlanFiles::readBytes(folder, plan.artifacts.folder + "/routed.json"))
    pips = XilinxClockRouting::clockPins(*routed);
  return XilinxClockRouting::check(*fasm, pips, tool);
}

}  // namespace quarnel
