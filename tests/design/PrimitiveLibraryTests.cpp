/*
 * Checks the list of vendor primitives per device family, from JSON text to lookups. decode either
 * gives a library or an error with a text, load reads from a folder, and shared holds the list
 * that comes with the program. Lookups with a family give its names, and without one the names of
 * all families together.
 */
#include "design/PrimitiveLibrary.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// Turns the outcome into one string, so that a test can compare it directly: the text of an
// Invalid error, or a fixed word for success and for other errors.
std::string invalidText(std::string_view document) {
  const auto library = PrimitiveLibrary::decode(document);
  if (library) return "decoded";
  const auto* invalid = std::get_if<PrimitiveLibrary::LoadError::Invalid>(&library.error().value);
  return invalid ? invalid->text : "other";
}

TEST(PrimitiveLibrary, DecodesAndRefuses) {
  const auto empty = PrimitiveLibrary::decode(R"({"schema": 1, "source": "s", "families": {}, "extra": 3})");
  ASSERT_TRUE(empty);
  // An unknown family is no error but an empty set, and the unknown key extra is ignored.
  EXPECT_TRUE(empty->primitiveNames("ice40").empty());
  EXPECT_TRUE(PrimitiveLibrary::decode(R"({"schema": 0, "source": "s", "families": {}})"));
  // Schema numbers 0 and 1 are read, while 2 is refused, with the number in the message.
  EXPECT_EQ(invalidText(R"({"schema": 2, "source": "s", "families": {}})"), "schema 2");
  EXPECT_NE(invalidText(R"({"schema": 1, "families": {}})").find("source"), std::string::npos);
  EXPECT_NE(invalidText(R"({"schema": 1, "source": "s", "families": {"a": [1]}})"), "decoded");
  EXPECT_NE(invalidText("{"), "decoded");
}

TEST(PrimitiveLibrary, NamesPerFamilyAndInAll) {
  const auto library =
      PrimitiveLibrary::decode(R"({"schema": 1, "source": "s", "families": {"a": ["X", "Y"], "b": ["Y", "Z"]}})");
  ASSERT_TRUE(library);
  EXPECT_EQ(library->primitiveNames("a"), (std::set<std::string>{"X", "Y"}));
  EXPECT_TRUE(library->primitiveNames("c").empty());
  // Y belongs to both families and appears once in the union.
  EXPECT_EQ(library->primitiveNames(std::nullopt), (std::set<std::string>{"X", "Y", "Z"}));
  // Compares parsed JSON rather than text, so spacing plays no part in the round trip.
  EXPECT_EQ(encodeJson(*library), parseJson(R"({"schema": 1, "source": "s", "families": {"a": ["X", "Y"], "b": ["Y", "Z"]}})").value());
}

TEST(PrimitiveLibrary, ShippedResource) {
  test::TempFolder folder;
  EXPECT_EQ(PrimitiveLibrary::load(folder.path()).error(), PrimitiveLibrary::LoadError{PrimitiveLibrary::LoadError::NotFound{}});
  const auto& builtIn = PrimitiveLibrary::shared();
  ASSERT_TRUE(builtIn);
  EXPECT_TRUE(builtIn->primitiveNames("ice40").contains("SB_IO"));
  EXPECT_TRUE(builtIn->primitiveNames("ecp5").contains("TRELLIS_IO"));
  EXPECT_TRUE(builtIn->primitiveNames("xilinx7").contains("IBUFDS"));
  EXPECT_TRUE(builtIn->primitiveNames("gowin").contains("rPLL"));
  EXPECT_TRUE(builtIn->primitiveNames("gatemate").contains("CC_PLL"));
  EXPECT_TRUE(builtIn->primitiveNames("max10").contains("fiftyfivenm_io_ibuf"));
  EXPECT_TRUE(builtIn->primitiveNames("cycloneive").contains("cycloneive_lcell_comb"));
  EXPECT_TRUE(builtIn->primitiveNames("cyclone10lp").contains("altsyncram"));
  // Names keep their case: SB_IO is in the list, SB_io is not.
  EXPECT_FALSE(builtIn->primitiveNames(std::nullopt).contains("SB_io"));
}

}  // namespace
}  // namespace quarnel
