/*
 * Checks the reading, refusing, writing and comparing of board files. Most tests start from one
 * minimal JSON object, patch it and pass it on as text, so parsing and the schema check run just
 * as they do for a file. Refusals come back as a LoadError, whose variant tells an unsupported
 * schema from an invalid file and whose text names the offending field. A fully populated board
 * serves the round trip, the equality test and the list of named pins.
 */
#include "boards/BoardDefinition.hpp"
#include "support/JsonText.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

// The target leaves out the speed, which therefore reads as nullopt. Callers get a fresh object,
// so patching it can't affect another test.
Json minimalBoard() {
  return Json::parse(R"({"schema": 1, "id": "icebreaker", "name": "iCEBreaker", "vendor": "1BitSquared",
                         "target": {"family": "ice40", "device": "up5k", "package": "sg48"}})");
}

// Dumps to text first because BoardDefinition::load takes text. A test can therefore break a shape
// in the Json object and still go through the real parser.
std::expected<BoardDefinition, BoardDefinition::LoadError> load(const Json& json) {
  return BoardDefinition::load(json.dump());
}

// Fills the optional fields and lists so that the round trip would show a field lost in writing or
// reading. The pin " 10 " keeps its blanks on purpose: later tests expect it back untrimmed.
BoardDefinition fullBoard() {
  BoardDefinition board = load(minimalBoard()).value();
  board.revision = "1.0e";
  board.clocks = {{"clk", "35", 12, "SB_LVCMOS", std::map<std::string, std::string>{{"GLOBAL", "TRUE"}}}};
  // These initialisers are positional, so they depend on the member order of BoardSignal. A new
  // member in the middle would shift the values after it.
  BoardSignal led{"led[0]", "11", "LEDs", "Red LED", true, std::nullopt, BoardSignal::Pull::floating, 8,
                  std::nullopt};
  board.signals = {led, {"btn", " 10 ", "Buttons", std::nullopt, std::nullopt, std::nullopt, BoardSignal::Pull::up,
                         std::nullopt, std::map<std::string, std::string>{{"SLEW", "FAST"}}}};
  board.programmer = ProgrammerSettings{.tool = "iceprog"};
  board.configPinsAsGPIO = {ConfigurationPin::sspi, ConfigurationPin::done};
  board.usb = {{"0x0403", "0x6010", "iCEBreaker V1.0e", std::nullopt}};
  board.uartUSB = {{"0x0403", "0x6010", std::nullopt, "FT1"}};
  board.idcode = "0x12345678";
  board.documentation = "https://example.org/icebreaker";
  board.sources = {"schematic"};
  board.note = "note";
  board.replaces = {"icebreaker-old"};
  board.variantOf = "icebreaker-base";
  return board;
}

TEST(BoardDefinition, MinimalFileReadsWithEmptyListsAndAbsentFields) {
  const auto board = load(minimalBoard());
  ASSERT_TRUE(board) << board.error().text();
  EXPECT_TRUE(board->clocks.empty() && board->signals.empty() && board->configPinsAsGPIO.empty() &&
              board->usb.empty() && board->uartUSB.empty() && board->sources.empty() && board->replaces.empty());
  EXPECT_FALSE(board->revision || board->programmer || board->idcode || board->documentation || board->note ||
               board->variantOf);
  EXPECT_EQ(board->target, (DeviceTarget{"ice40", "up5k", "sg48", std::nullopt}));
}

TEST(BoardDefinition, SchemaProbeComesFirst) {
  // "clocks": 7 is a wrong shape too, yet the answer is the schema error. A file of a newer schema
  // is thus reported as such and not as a broken one.
  EXPECT_EQ(BoardDefinition::load(R"({"schema": 2, "clocks": 7})").error().text(), "unsupportedSchema(2)");
  auto json = minimalBoard();
  // A lower number than the current schema still reads; a missing one or the string "1" is
  // Invalid, not unsupported.
  json["schema"] = 0;
  EXPECT_TRUE(load(json));
  json.erase("schema");
  EXPECT_TRUE(std::holds_alternative<BoardDefinition::LoadError::Invalid>(load(json).error().value));
  json["schema"] = "1";
  EXPECT_TRUE(std::holds_alternative<BoardDefinition::LoadError::Invalid>(load(json).error().value));
  EXPECT_TRUE(std::holds_alternative<BoardDefinition::LoadError::Invalid>(
      BoardDefinition::load("not json").error().value));
}

TEST(BoardDefinition, WrongShapesFailTheWholeRead) {
  // "floating" is the enumerator's name, while the file's word for it is "none", so it fails here;
  // "UP" fails because the case counts. The clock lacks its pin and the USB entry its pid.
  for (const char* patch : {R"({"signals": [{"name": "a", "pin": "1", "pull": "floating"}]})",
                            R"({"signals": [{"name": "a", "pin": "1", "pull": "UP"}]})",
                            R"({"clocks": [{"name": "clk", "frequencyMHz": 12}]})",
                            R"({"configPinsAsGPIO": [1]})", R"({"programmer": "iceprog"})",
                            R"({"usb": [{"vid": "0x0403"}]})"}) {
    auto json = minimalBoard();
    // update replaces whole top-level keys, so the patch's list is the complete list and the rest
    // of the minimal board stays valid. The failure can then come only from the patch.
    json.update(Json::parse(patch));
    const auto result = load(json);
    ASSERT_FALSE(result) << patch;
    EXPECT_TRUE(std::holds_alternative<BoardDefinition::LoadError::Invalid>(result.error().value)) << patch;
  }
}

TEST(BoardDefinition, PullNoneAndConfigurationPinsRead) {
  auto json = minimalBoard();
  json.update(Json::parse(R"({"signals": [{"name": "a", "pin": "1", "pull": "none", "extra": 1}],
                              "configPinsAsGPIO": ["done", "jtag", "bogus", "done"], "unknown": {"x": 1}})"));
  const auto board = load(json).value();
  EXPECT_EQ(board.signals[0].pull, BoardSignal::Pull::floating);
  // The file lists done, jtag, bogus, done. The unknown name is dropped, the repeat collapses and
  // jtag comes before done, so the result follows a fixed order and not the file's.
  EXPECT_EQ(board.configPinsAsGPIO, (std::vector{ConfigurationPin::jtag, ConfigurationPin::done}));
}

TEST(BoardDefinition, WritesSparselyAndReadsBackEqual) {
  const auto minimal = load(minimalBoard()).value();
  const Json written = encodeJson(minimal);
  // Empty lists are written in two ways: these four appear as [], while the ones in the next loop
  // are left out along with the absent optionals. Moving a key from one group to the other changes
  // the files written.
  for (const char* key : {"clocks", "signals", "usb", "sources"}) EXPECT_EQ(written.at(key), Json::array()) << key;
  for (const char* key : {"configPinsAsGPIO", "uartUSB", "replaces", "programmer", "revision", "idcode"})
    EXPECT_FALSE(written.contains(key)) << key;

  const auto full = fullBoard();
  // The search that follows also pins that slashes in the address are written plainly, not as \/.
  const auto text = prettyJSONString(full, DateStrategy::deferredToDate);
  EXPECT_NE(text.find("\"https://example.org/icebreaker\""), std::string::npos);
  const auto reread = BoardDefinition::load(text);
  ASSERT_TRUE(reread) << reread.error().text();
  EXPECT_EQ(*reread, full);
  EXPECT_EQ(encodeJson(full)["signals"][0]["pull"], "none");
}

TEST(BoardDefinition, EqualityFollowsOrderButNotMapOrder) {
  auto a = fullBoard();
  auto b = a;
  std::swap(b.signals[0], b.signals[1]);
  EXPECT_NE(a, b);
  // Both texts differ only in the order of the keys A and B. Attributes live in a std::map, which
  // sorts by key, so that order is gone once read, whereas signals are a vector and keep theirs.
  auto c = load(Json::parse(R"({"schema":1,"id":"x","name":"n","vendor":"v","target":{"family":"f","device":"d"},
      "signals":[{"name":"a","pin":"1","attributes":{"A":"1","B":"2"}}]})")).value();
  auto d = load(Json::parse(R"({"schema":1,"id":"x","name":"n","vendor":"v","target":{"family":"f","device":"d"},
      "signals":[{"name":"a","pin":"1","attributes":{"B":"2","A":"1"}}]})")).value();
  EXPECT_EQ(c, d);
}

TEST(BoardDefinition, NamedPinsListClocksFirst) {
  const auto board = fullBoard();
  // Clocks come first, then signals in board order, with pins as stored. Code that compares pins
  // has to trim " 10 " itself.
  EXPECT_EQ(board.namedPins(), (std::vector<BoardDefinition::NamedPin>{{"clk", "35"}, {"led[0]", "11"}, {"btn", " 10 "}}));
  const auto signal = board.clocks[0].asSignal();
  EXPECT_EQ(signal.group, "Clocks");
  EXPECT_EQ(signal.ioStandard, "SB_LVCMOS");
  EXPECT_EQ(signal.attributes, board.clocks[0].attributes);
  // A clock has no value for these, so they stay absent and aren't filled with defaults such as
  // false.
  EXPECT_FALSE(signal.label || signal.activeLow || signal.pull || signal.drive);
}

TEST(BoardDefinition, IDRule) {
  // Lower-case letters and digits form the parts, joined by a single dot, hyphen or underscore.
  // "a-_b" fails for two separators in a row, "-a" and "a-" for one at an end.
  for (const char* id : {"a", "icebreaker", "tang-nano-9k", "ulx3s_85f", "arty.a7.35", "0"})
    EXPECT_TRUE(BoardDefinition::isValidID(id)) << id;
  for (const char* id : {"", "Icebreaker", "ice breaker", "-a", "a-", ".a", "a..b", "a-_b", "a/b"})
    EXPECT_FALSE(BoardDefinition::isValidID(id)) << id;
}

// Texts that later stand in Tcl and shell scripts are refused at reading,
// with the allowed characters named; harmless mistakes are left to the
// board checks.
TEST(BoardDefinition, TextsThatCouldLeaveAScriptWordAreRefused) {
  // words is the part of the message that tells the user which field was refused; for a pin it
  // includes the signal's name, as in "pin of a".
  struct Case { const char* patch; const char* words; };
  // The variantOf patch needs the raw string delimiter j, because its text contains a closing
  // bracket followed by a quote, which would end a plain raw string early.
  for (const auto& [patch, words] : std::vector<Case>{
           {R"({"id": "a;rm -rf ~"})", "id"},
           {R"({"id": "-board"})", "id"},
           {R"({"replaces": ["x y"]})", "replaced board id"},
           {R"j({"variantOf": "$(id)"})j", "variantOf"},
           {R"({"signals": [{"name": "led[exec ls]", "pin": "1"}]})", "signal name"},
           {R"({"signals": [{"name": "led}", "pin": "1"}]})", "signal name"},
           {R"({"clocks": [{"name": "clk", "pin": "1 2", "frequencyMHz": 12}]})", "pin of clk"},
           {R"({"signals": [{"name": "a", "pin": "[exit]"}]})", "pin of a"},
           {R"({"signals": [{"name": "a", "pin": "-all"}]})", "pin of a"},
           {R"({"signals": [{"name": "a", "pin": "1", "ioStandard": "LVCMOS33\"; exec x"}]})", "I/O standard of a"},
           {R"({"signals": [{"name": "a", "pin": "1", "attributes": {"SLEW": "FAST ] ["}}]})", "attribute SLEW"},
       }) {
    auto json = minimalBoard();
    json.update(Json::parse(patch));
    const auto result = load(json);
    ASSERT_FALSE(result) << patch;
    const auto message = result.error().text();
    EXPECT_NE(message.find(words), std::string::npos) << message;
    EXPECT_NE(message.find("may hold only ASCII letters, digits"), std::string::npos) << message;
    EXPECT_NE(message.find("Tcl and shell"), std::string::npos) << message;
  }
  auto json = minimalBoard();
  // Reading is looser than isValidID: "My_Board" has capitals and loads all the same. An index of
  // digits as in led$a[3] passes where "led[exec ls]" didn't, and empty names and pins or blanks
  // around a pin are no reason to refuse.
  json.update(Json::parse(R"({"id": "My_Board", "signals": [{"name": "led$a[3]", "pin": " IO_EB_B1 "},
      {"name": "", "pin": ""}, {"name": "bad-name", "pin": "PIN_A8", "attributes": {"BANK_VCCIO": "3.3"}}]})"));
  EXPECT_TRUE(load(json)) << load(json).error().text();
}

}  // namespace
}  // namespace quarnel
