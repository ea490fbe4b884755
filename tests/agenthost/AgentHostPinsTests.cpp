// pin_check and pin_assign: the check of a project on disk, the window's
// own pin operations behind pin_assign, and the pins and standards refused
// before they reach a constraint file.
#include "agenthost/AgentHost.hpp"

#include "AgentHostToolsFixture.hpp"
#include "workspace/PinsModel.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

// Works on a design with eight port bits (clk, six of led, and tx) and a made-up board that
// deliberately has fewer LEDs. The tests compare the answer with the constraint file on disk,
// since a refusal must also leave the right lines there.
class AgentHostPins : public test::AgentHostToolsFixture {
 protected:
  std::shared_ptr<const BoardLibrary> boards;

  // withBoard only decides whether the project names the board. The library holds it either way,
  // so a project without a boardId is tested against a library that isn't empty.
  void writePinProject(bool withBoard, std::string constraints = "set_io clk 21\n") {
    folder = temp.path() / "pins";
    temp.write("pins/src/top.v", "module top(input clk, output [5:0] led, output tx);\nendmodule\n");
    temp.write("pins/constraints/top.pcf", constraints);
    temp.write("pins/pins.quarnel",
               std::string(R"({"schema":1,"name":"pins","target":{"family":"ice40","device":"hx1k","package":"tq144"},)") +
                   R"("top":"top","sources":["src/*.v"],"constraints":["constraints/*.pcf"])" +
                   (withBoard ? R"(,"boardId":"stick"})" : "}"));
    BoardLibrary::Entry stick;
    stick.board.id = "stick";
    stick.board.name = "Stick";
    // The board's target equals the project's family, device and package.
    stick.board.target = {"ice40", "hx1k", "tq144", std::nullopt};
    // Pins count down from 99, so led[0] is on 99 and led[3] on 96, each with a pull-up. Two of
    // the design's six bits are left without a pin in the group.
    for (int i = 0; i < 4; ++i)
      stick.board.signals.push_back(
          {.name = "led[" + std::to_string(i) + "]", .pin = std::to_string(99 - i), .group = "LED", .pull = BoardSignal::Pull::up});
    // The signal is called txd and the design's port tx, so the two can only be joined by naming
    // the signal in the call.
    stick.board.signals.push_back({.name = "txd", .pin = "8", .group = "UART"});
    stick.board.clocks.push_back({.name = "clk12", .pin = "21", .frequencyMHz = 12});
    boards = std::make_shared<const BoardLibrary>(BoardLibrary{{stick}, {}});
  }
  std::shared_ptr<AgentHost> pinHost() {
    auto s = services();
    // The host reads the shared database directly through a pointer, without a copy, since no test
    // here changes it.
    s.database = &*DeviceDatabase::shared();
    s.boards = [this] { return boards; };
    return AgentHost::create(s);
  }
  std::shared_ptr<WorkspaceModel> pinWindow() {
    WorkspaceModel::Services s;
    s.boards = [this] { return boards; };
    return openWindow(s);
  }
  // Returns the answer whether the call worked or was refused: a refusal is a plain string and a
  // success is the object pin_check would give.
  JSONValue assign(AgentHost& host, std::string_view arguments) {
    return answer(call(host, request(Op::pinAssign, *JSONValue::parse(arguments))));
  }
  std::string constraints() const { return temp.read("pins/constraints/top.pcf"); }
};

TEST_F(AgentHostPins, PinCheckReadsTheProjectOnDiskWithoutAWindow) {
  // The second line constrains a port the module doesn't have. It must be reported, and its pin 44
  // must still count as taken.
  writePinProject(false, "set_io clk 21\nset_io gone 44\n");
  auto host = pinHost();
  const auto check = answer(call(*host, request(Op::pinCheck)));
  EXPECT_EQ(field(check, "top"), "top");
  EXPECT_EQ(field(check, "board"), "(absent)");
  // Only clk counts as placed; the line for the missing port doesn't.
  EXPECT_EQ(field(check, "placed"), "1");
  const auto problems = check.member("problems")->arrayValue().value();
  ASSERT_EQ(problems.size(), 8u) << "six led bits, tx and the constraint of a port that doesn't exist";
  EXPECT_EQ(field(problems[0], "status"), "unassigned");
  EXPECT_EQ(field(problems.back(), "status"), "noPort");
  // The place is given as file and line, and the stray constraint is on the second line of
  // top.pcf.
  EXPECT_EQ(field(problems.back(), "at"), "constraints/top.pcf:2");
  EXPECT_EQ(field(*check.member("settings"), "pulls"), R"(["up"])");
  // Free pins by bank; a pin used by any line, noPort's too, is not free.
  const auto freePins = check.member("freePins").value();
  // Pin 21 is in bank 3 but is used by clk, while pin 8 in the same bank is still free.
  EXPECT_THAT(freePins.member("3")->encodedData(), testing::Not(testing::HasSubstr("\"21\"")));
  EXPECT_THAT(freePins.member("3")->encodedData(), testing::HasSubstr("\"8\""));
  EXPECT_THAT(freePins.encodedData(), testing::Not(testing::HasSubstr("\"44\"")));

  // With an empty top and a source pattern that matches no file, there is nothing to take a top
  // module from.
  temp.write("pins/pins.quarnel",
             R"({"schema":1,"name":"pins","target":{"family":"ice40","device":"hx1k"},"top":"","sources":["none/*.v"]})");
  EXPECT_EQ(answer(call(*host, request(Op::pinCheck))),
            JSONValue("No top module: set \"top\" in the project or add the design's sources."));
}

// Twenty ports of 65,536 bits hold more than any package has pins: the
// check answers with the note rather than a row per bit, and no pin can be
// given to a bit of them.
TEST_F(AgentHostPins, PortsWiderThanAnyPackageAreANote) {
  writePinProject(false);
  std::string top = "module top(input clk";
  // 20 ports of 65,536 bits make 1,310,720, and clk adds one more: the 1310721 of the sentence.
  for (int i = 1; i <= 20; ++i) top += ", output [65535:0] bus" + std::to_string(i);
  temp.write("pins/src/top.v", top + ");\nendmodule\n");
  auto host = pinHost();
  const auto check = answer(call(*host, request(Op::pinCheck)));
  // The narrow port is still checked: clk keeps its row and its pin while the wide ports are left
  // out.
  EXPECT_EQ(field(check, "placed"), "1");
  EXPECT_EQ(field(check, "problems"), "[]");
  // Three of the twenty ports are named and the other 17 are only counted, which keeps the
  // sentence short.
  const std::string sentence =
      "The ports of top hold 1310721 bits, more than any package has pins: bus1, bus2, bus3, and 17 other ports are "
      "left out of the pin rows.";
  EXPECT_EQ(field(check, "notes"), "[\"" + sentence + "\"]");
  auto window = pinWindow();
  // The refusal repeats the note as its reason, and the constraint file must stay as it was.
  EXPECT_EQ(assign(*host, R"({"assignments":[{"port":"bus1[0]","pin":"8"}]})"),
            JSONValue("No pin can be given to bus1[0] here: " + sentence));
  EXPECT_EQ(constraints(), "set_io clk 21\n");
}

TEST_F(AgentHostPins, PinAssignNeedsTheWindow) {
  writePinProject(true);
  auto host = pinHost();
  EXPECT_EQ(assign(*host, R"({"assignments":[{"port":"tx","pin":"8"}]})"),
            JSONValue("Open the project in Quarnel first: pins are assigned through its Pins table, where the user sees "
                      "them."));
  // The refusal comes before any writing, so the file still has just its first line.
  EXPECT_EQ(constraints(), "set_io clk 21\n");
}

TEST_F(AgentHostPins, ABusAndSignalsGoThroughTheWindowsOperations) {
  writePinProject(true);
  auto host = pinHost();
  auto window = pinWindow();
  // The bus is handled first, then the list in order. For tx the signal wins over the pin given
  // with it, and the spaces around 112 are dropped.
  const auto check = assign(*host, R"({"bus":"led","group":"LED","assignments":[
      {"port":"tx","signal":"txd","pin":"ignored"},
      {"port":"led[4]","pin":" 112 ","pull":"none"},
      {"port":"clk","signal":"clk12"}]})");
  // The note speaks of the bus step alone: four pins for six bits leave led[4] and led[5],
  // although the list then puts led[4] on 112.
  EXPECT_EQ(field(check, "notes"), R"(["LED has 4 pins: led[4], led[5] still need one."])");
  // The board's pull-up turns into -pullup yes for the four LEDs. The tx signal has no pull, and
  // led[4] asks for none, so their lines go without it. The clk line is unchanged because clk12 is
  // on pin 21 already.
  EXPECT_EQ(constraints(),
            "set_io clk 21\nset_io -pullup yes -nowarn led[0] 99\nset_io -pullup yes -nowarn led[1] 98\nset_io -pullup yes -nowarn led[2] 97\n"
            "set_io -pullup yes -nowarn led[3] 96\nset_io -nowarn tx 8\nset_io -nowarn led[4] 112\n");
  // The six are clk, tx and led[0] to led[3]; led[5] has no pin at all.
  EXPECT_EQ(field(check, "placed"), "6") << "led[4] is on a pin the board doesn't have";
  EXPECT_EQ(field(check.member("problems")->arrayValue()->at(0), "name"), "led[5]");
  ASSERT_TRUE(window->pins().pinReport.get());
  // One row for each port bit: clk, six of led, and tx.
  EXPECT_EQ(window->pins().pinReport.get()->rows.size(), 8u) << "the window's report is the answer's";
}

// A port, signal or pin that doesn't exist is found before anything is
// written. A setting is checked on its step, after the pins before it are
// written: the first failure ends the call, nothing after it is written.
TEST_F(AgentHostPins, RefusalsNameThePortAndStopThere) {
  writePinProject(true);
  auto host = pinHost();
  auto window = pinWindow();
  // Each element is placed between two good assignments, led[0] before it and led[1] after it,
  // which shows how far the call got before it stopped.
  struct Case {
    std::string element;
    std::string message;
    // True where the failure is only found at the settings step, when led[0] is already in the
    // file; false where checking the names stops the call before any writing.
    bool earlierWritten;
  };
  // A pin is looked up as the whole text given, so "8; set_io x 1" is an unknown pin and not pin 8
  // followed by something else.
  const std::vector<Case> cases{
      {R"({"port":"tx","pin":"8; set_io x 1"})", "tx: the package has no pin 8; set_io x 1 (pin_check's freePins lists them by bank).", false},
      {R"({"port":"tx","pin":"A13"})", "tx: the package has no pin A13 (pin_check's freePins lists them by bank).", false},
      {R"({"port":"tx","pin":"8","pull":"sideways"})", "tx: pull must be up, down, keeper, none or default.", true},
      {R"({"port":"led[5]","drive":null})", "led[5] has no pin yet: give signal or pin first.", true},
      {R"({"port":"tx","pin":"8","ioStandard":"LVCMOS33"})",
       "tx: this family's constraints can't set ioStandard (pin_check's settings list what they can).", true},
      {R"({"port":"nope","pin":"8"})", "The top module has no port bit nope (pin_check lists them).", false},
      {R"({"pin":"8"})", "Each assignment needs \"port\": a port bit as pin_check names it (led[0]).", false},
      {R"({"port":"tx","signal":"nosuch"})", "The board has no signal nosuch (pin_check's freeSignals lists the free ones).", false},
  };
  for (const auto& [element, message, earlierWritten] : cases) {
    // The file is put back in each round, because a case that stops late leaves its led[0] line
    // behind and would spoil the next one.
    temp.write("pins/constraints/top.pcf", "set_io clk 21\n");
    EXPECT_EQ(assign(*host, R"({"assignments":[{"port":"led[0]","pin":"99"},)" + element + R"(,{"port":"led[1]","pin":"98"}]})"),
              JSONValue(message))
        << element;
    const auto written = constraints();
    EXPECT_EQ(written.find("led[0] 99") != std::string::npos, earlierWritten) << element;
    // The assignment after the failing one must be absent in each case, whether the failure came
    // early or late.
    EXPECT_THAT(written, testing::Not(testing::HasSubstr("led[1]"))) << element;
  }
  EXPECT_EQ(assign(*host, R"({"bus":"led","group":"NOPE"})"), JSONValue("The board has no group NOPE."));
  // A bus without a group is refused with a hint at where the groups are listed, a different
  // sentence from the one for an unknown group.
  EXPECT_EQ(assign(*host, R"({"bus":"led"})"), JSONValue("\"bus\" needs \"group\": a board group from pin_check's freeSignals."));
}

// A window closed while the call waits on its index or its report ends
// the call with a sentence; nothing waits for ever.
TEST_F(AgentHostPins, AWindowClosedDuringTheCallEndsIt) {
  writePinProject(true);
  auto host = pinHost();
  auto window = pinWindow();
  // The number of turns the main loop gets before the window closes, so that the call is cut off
  // at different stages; with 0 the window closes before any turn.
  for (int spins : {0, 1, 3}) {
    auto slot = start(*host, request(Op::pinAssign, *JSONValue::parse(R"({"assignments":[{"port":"tx","pin":"8"}]})")));
    for (int i = 0; i < spins; ++i) main->runPending();
    window->close();
    // The time limit turns a call that never ends into a failure that prints the number of turns.
    ASSERT_TRUE(pump([&] { return slot->has_value(); }, std::chrono::seconds(10))) << spins;
    // A closed window can't take the next call, so each round ends by opening a new one on the
    // same project.
    window = pinWindow();
  }
}

TEST_F(AgentHostPins, WithoutABoardClosePinsAreNamed) {
  writePinProject(false);
  auto host = pinHost();
  auto window = pinWindow();
  // Without a board the package still decides which pins exist, so 999 is refused just as it is
  // with one.
  EXPECT_EQ(assign(*host, R"({"assignments":[{"port":"tx","pin":"999"}]})"),
            JSONValue("tx: the package has no pin 999 (pin_check's freePins lists them by bank)."));
  EXPECT_EQ(assign(*host, R"({"assignments":[{"port":"tx","signal":"txd"}]})"),
            JSONValue("tx: the project has no board, so it has no signal txd; give a package pin instead "
                      "(pin_check's freePins lists them by bank)."));
  // An empty pin takes the bit's line out.
  EXPECT_EQ(field(assign(*host, R"({"assignments":[{"port":"tx","pin":"8"}]})"), "placed"), "2");
  // The count goes from 2 back to 1, as only clk is left, and the file ends up exactly as it
  // started.
  EXPECT_EQ(field(assign(*host, R"({"assignments":[{"port":"tx","pin":""}]})"), "placed"), "1");
  EXPECT_EQ(constraints(), "set_io clk 21\n");
}

}  // namespace
}  // namespace quarnel
