#include "jtag/BSDLParser.hpp"

#include "jtag/simulated/RemoteBitbangPeer.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// The least a file needs, so each case shows only what it is about.
std::string minimal(std::string_view extra, std::string_view cells = "\"0 (BC_1, A, input, X)\"",
                    std::string_view boundaryLength = "1") {
  return "entity CHIP is\nend;\n"
         "attribute INSTRUCTION_LENGTH of CHIP: entity is 4;\n"
         "attribute BOUNDARY_LENGTH of CHIP: entity is " + std::string(boundaryLength) + ";\n"
         "attribute BOUNDARY_REGISTER of CHIP: entity is " + std::string(cells) + ";\n" + std::string(extra);
}

TEST(BSDLParser, ReadsTheGeneratedFileOfTheSimulatedChip) {
  RemoteBitbangPeer peer(SimulatedTAP(0x13631093, 6, 0x09), 0x01, 12);
  auto bsdl = BSDLParser::parse(peer.bsdl());
  ASSERT_TRUE(bsdl) << bsdl.error().description();
  EXPECT_EQ(bsdl->entity, "SIMULATED");
  EXPECT_EQ(bsdl->defaultPackage, "PKG");
  EXPECT_EQ(bsdl->instructionLength, 6);
  // The peer's 0x01 written out in the six bits of the instruction length. Lookup works with the
  // name in lower case.
  EXPECT_EQ(bsdl->opcode("sample"), "000001");
  // 0x13631093 in binary, highest bit first: 0001 0011 0110 0011 and so on.
  EXPECT_EQ(bsdl->idcode, "00010011011000110001000010010011");
  ASSERT_EQ(bsdl->cells.size(), 12u);
  EXPECT_EQ(bsdl->cells[3].port, "P(3)");
  EXPECT_EQ(bsdl->ports.back(), (BSDL::Port{"P", BSDL::Port::Mode::inout, std::pair{11, 0}}));
  EXPECT_EQ(bsdl->pinMaps.at("PKG").at("P").front(), "A12");
}

TEST(BSDLParser, StatementsFollowStringsParenthesesCommentsAndLines) {
  auto statements = BSDLParser::statements(
      "-- a comment; still\r\n"
      "port (a: in bit; -- note\n b: out bit);\n"
      "attribute X of Y: entity is \"a;b -- c\" & \"open\n;"
      "last");
  EXPECT_EQ(statements, (std::vector<BSDLParser::Statement>{
                            {"port (a: in bit;   b: out bit)", 2},
                            {"attribute X of Y: entity is \"a;b -- c\" & \"open", 4},
                            {"last", 5}}));
}

TEST(BSDLParser, ReadsPortsPinMapsOpcodesAndCells) {
  // Names listed before one colon share its mode and range, and a plain bit has no range.
  auto ports = BSDLParser::parsePorts("A, B: in bit_vector(3 downto 0); C: inout bit", 1);
  EXPECT_EQ(ports, (std::vector<BSDL::Port>{{"A", BSDL::Port::Mode::input, std::pair{3, 0}},
                                            {"B", BSDL::Port::Mode::input, std::pair{3, 0}},
                                            {"C", BSDL::Port::Mode::inout, std::nullopt}}));
  EXPECT_EQ(BSDLParser::parsePinMap("TDI:A1, D:(B1, B2)", 1),
            (BSDL::PinMap{{"TDI", {"A1"}}, {"D", {"B1", "B2"}}}));
  // Opcode patterns are put in upper case (11x1 becomes 11X1), while instruction names keep their
  // spelling.
  EXPECT_EQ(BSDLParser::parseOpcodes("BYPASS (1111), sample (0001, 11x1)", 1),
            (std::map<std::string, std::vector<std::string>>{{"BYPASS", {"1111"}}, {"sample", {"0001", "11X1"}}}));
  // Cell type, safe value and disable result are put in upper case, and the blank in IO (2) is
  // dropped so that it matches the port's usual form. The last three fields are the control cell,
  // its disabling value and the resulting state.
  auto cells = BSDLParser::parseCells("3 (bc_1, IO (2), output3, x, 2, 0, z)", 1);
  ASSERT_TRUE(cells);
  EXPECT_EQ(cells->front(), (BSDL::Cell{3, "BC_1", "IO(2)", BSDL::Cell::Function::output3, 'X', 2, 0, "Z"}));
}

TEST(BSDLParser, ProblemsAreReportedWithTheStatementsLine) {
  struct Case {
    std::string text;
    std::string description;
  };
  // Messages with a line come from reading a single statement; those without one come from checks
  // on the file as a whole. The duplicate and gap cases pass a boundary length equal to the number
  // of listed cells, 3 and 2, so the count check can't fail in their place. String literals are
  // split after \x9C where the next letter is a hex digit, which would otherwise become part of
  // the escape.
  const std::vector<Case> cases{
      {"", "The file has no entity: is it a BSDL file?"},
      {"-- only\n-- comments\n", "The file has no entity: is it a BSDL file?"},
      {"\n\nentity Foo;", "Line 3: The entity declaration can't be read."},
      {"entity X is;\nport (a: bidirectional bit);", "Line 2: Port \xE2\x80\x9C" "a\xE2\x80\x9D has an unknown mode."},
      {"entity X is;\nport (a: out bit_vector);", "Line 2: Port \xE2\x80\x9C" "a\xE2\x80\x9D has a range that can't be read."},
      {"entity X is;\nport (a);", "Line 2: Port declaration \xE2\x80\x9C" "a\xE2\x80\x9D has no type."},
      {"entity X is;\nattribute INSTRUCTION_LENGTH of X: entity is four;", "Line 2: INSTRUCTION_LENGTH isn't a number."},
      {"entity X is;\nattribute IDCODE_REGISTER of X: entity is \"0101\";",
       "Line 2: IDCODE_REGISTER isn't 32 bits of 0, 1 and X."},
      {minimal("", "\"0 (BC_1, A, input, X, 0)\""), "Line 5: Boundary cell 0 has 5 fields (4 or 7 expected)."},
      {minimal("", "\"0 (BC_1, A, sideways, X)\""),
       "Line 5: Boundary cell 0 has the unknown function \xE2\x80\x9Csideways\xE2\x80\x9D."},
      {minimal("", "\"0 (BC_1, A, input, 01)\""), "Line 5: Boundary cell 0 has the safe value \xE2\x80\x9C" "01\xE2\x80\x9D."},
      {minimal("", "\"0 (BC_1, A, output3, X, 0, 2, Z)\""),
       "Line 5: Boundary cell 0 has a control cell that can't be read."},
      {"entity X is;\nattribute INSTRUCTION_LENGTH of X: entity is 4;", "BOUNDARY_LENGTH is missing."},
      {minimal("attribute INSTRUCTION_OPCODE of CHIP: entity is \"BYPASS (11111)\";"),
       "Opcode 11111 of BYPASS isn't 4 bits long."},
      {minimal("", "\"0 (BC_1, A, input, X), 1 (BC_1, B, input, X), 1 (BC_1, C, input, X)\"", "3"),
       "Boundary cell 1 is listed twice."},
      {minimal("", "\"0 (BC_1, A, input, X), 2 (BC_1, B, input, X)\"", "2"), "Boundary cell 1 is missing."},
      {minimal("", "\"0 (BC_1, A, input, X)\"", "12"), "BOUNDARY_LENGTH is 12, but the register lists 1 cells."},
      {minimal("", "\"0 (BC_1, A, output3, X, 1, 0, Z)\""),
       "Boundary cell 0 names control cell 1, which doesn't exist."},
      {minimal("generic (PHYSICAL_PIN_MAP : string := \"QFN\");\nconstant BGA: PIN_MAP_STRING := \"A:1\";"),
       "The default package QFN has no pin map."},
  };
  for (const auto& c : cases) {
    auto parsed = BSDLParser::parse(c.text);
    ASSERT_FALSE(parsed) << c.text;
    EXPECT_EQ(parsed.error().description(), c.description) << c.text;
  }
  // One byte over the limit. Blank text would otherwise fail for having no entity, so this also
  // shows that the size is checked first.
  EXPECT_EQ(BSDLParser::parse(std::string(BSDLParser::maximumSize + 1, ' ')).error().description(),
            "The file is too large to be a BSDL file.");
}

TEST(BSDLParser, LaterStatementsWinAndUnusedOnesAreSkipped) {
  auto parsed = BSDLParser::parse(minimal(
      "attribute INSTRUCTION_LENGTH of CHIP: entity is 2;\n"
      "attribute IDCODE_REGISTER of CHIP: entity is IDCODE_CONSTANT;\n"
      "port(a: in bit);\n"
      "use STD_1149_1_2001.all"));
  ASSERT_TRUE(parsed) << parsed.error().description();
  // minimal() already set 4; the later statement replaces it.
  EXPECT_EQ(parsed->instructionLength, 2);
  // A constant's name instead of a quoted string leaves the idcode unset, whereas a quoted string
  // of the wrong length is an error.
  EXPECT_EQ(parsed->idcode, std::nullopt);
  EXPECT_TRUE(parsed->ports.empty());
}

}  // namespace
}  // namespace quarnel
