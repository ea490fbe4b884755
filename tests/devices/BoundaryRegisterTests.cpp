/*
 * Builds a small made-up chip description and checks the pins that BoundaryRegister::read derives
 * from it. Cells that name the same port bit are gathered into one pin, and the chosen package's
 * map then gives that pin its package pin. byName finds a pin's index by either name.
 */
#include "devices/BoundaryRegister.hpp"

#include "devices/BSDL.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quarnel {
namespace {

using F = BSDL::Cell::Function;

// control is given only for the cells that another cell switches on and off.
BSDL::Cell cell(std::int64_t number, std::optional<std::string> port, F function,
                std::optional<std::int64_t> control = std::nullopt) {
  BSDL::Cell c;
  c.number = number;
  c.type = "BC_1";
  c.port = std::move(port);
  c.function = function;
  c.controlCell = control;
  return c;
}

// D counts down and U up, so the same bit sits at opposite ends of their pin lists. Names differ
// in case on purpose, and B1 is both a port and the package pin of S.
BSDL chip() {
  BSDL bsdl;
  bsdl.ports = {{"D", BSDL::Port::Mode::inout, std::pair{7, 0}},
                {"U", BSDL::Port::Mode::inout, std::pair{0, 7}},
                {"S", BSDL::Port::Mode::input, std::nullopt},
                {"B1", BSDL::Port::Mode::input, std::nullopt}};
  bsdl.pinMaps = {{"QFN", {{"D", {"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8"}},
                           {"u", {"C1", "C2"}}, {"S", {"B1"}}, {"B1", {"A1"}}}},
                  {"BGA", {}}};
  // D(8) lies outside D's range and 2a is no number, so neither finds a package pin. Cell 7 has no
  // port at all.
  bsdl.cells = {cell(0, "d(7)", F::input),     cell(1, "D(0)", F::bidir, 9),  cell(2, "D(0)", F::output3, 8),
                cell(3, "D(0)", F::input),     cell(4, "U(0)", F::observeOnly), cell(5, "D(8)", F::input),
                cell(6, "S(2a)", F::input),    cell(7, std::nullopt, F::internal), cell(8, "CTL", F::control),
                cell(9, "S", F::input),        cell(10, "B1", F::input)};
  bsdl.boundaryLength = 11;
  return bsdl;
}

TEST(BoundaryRegister, PinsFollowTheCellsAndThePackagesPinMap) {
  // The package is matched without regard to case, but the name is kept as it was asked for.
  auto reg = BoundaryRegister::read(chip(), "qfn", BoundaryRegister::ScanOrder::reversed);
  EXPECT_EQ(reg.length, 11);
  EXPECT_EQ(reg.package, "qfn");
  EXPECT_EQ(reg.order, BoundaryRegister::ScanOrder::reversed);
  using P = BoundaryRegister::Pin;
  // After the package pin come the input, output and control cells. D(0) is the eighth bit of 7
  // down to 0, hence A8. Its first cell, the bidirectional 1, serves as input and output with
  // control 9; cells 2 and 3 come later and replace nothing.
  EXPECT_EQ(reg.pins, (std::vector<P>{{"d(7)", "A1", 0, std::nullopt, std::nullopt},
                                      {"D(0)", "A8", 1, 1, 9},
                                      {"U(0)", "C1", 4, std::nullopt, std::nullopt},
                                      {"D(8)", std::nullopt, 5, std::nullopt, std::nullopt},
                                      {"S(2a)", std::nullopt, 6, std::nullopt, std::nullopt},
                                      {"S", "B1", 9, std::nullopt, std::nullopt},
                                      {"B1", "A1", 10, std::nullopt, std::nullopt}}));
  // Port keys win over package pins; the first pin with a package pin wins.
  EXPECT_EQ(reg.byName.at("B1"), 6u);
  // Pins 0 and 6 both sit on A1, and the lower index is kept.
  EXPECT_EQ(reg.byName.at("A1"), 0u);
  EXPECT_EQ(reg.byName.at("A8"), 1u);
  EXPECT_FALSE(reg.byName.contains("CTL"));
}

TEST(BoundaryRegister, PackageChoice) {
  auto bsdl = chip();
  auto none = BoundaryRegister::read(bsdl, std::nullopt, BoundaryRegister::ScanOrder::standard);
  EXPECT_EQ(none.package, std::nullopt);  // two maps and no default
  EXPECT_TRUE(std::ranges::none_of(none.pins, [](const auto& p) { return p.packagePin.has_value(); }));
  // A package without a map is still recorded by name; its pins just have no package pins.
  auto unknown = BoundaryRegister::read(bsdl, "TQFP", BoundaryRegister::ScanOrder::standard);
  EXPECT_EQ(unknown.package, "TQFP");
  EXPECT_TRUE(std::ranges::none_of(unknown.pins, [](const auto& p) { return p.packagePin.has_value(); }));
  // With a single map left, that one becomes the default.
  bsdl.pinMaps.erase("BGA");
  EXPECT_EQ(BoundaryRegister::read(bsdl, std::nullopt, BoundaryRegister::ScanOrder::standard).package, "QFN");
  // White space goes even from inside the name, and letters become upper case.
  EXPECT_EQ(BoundaryRegister::normalizedName(" a 12\t"), "A12");
}

}  // namespace
}  // namespace quarnel
