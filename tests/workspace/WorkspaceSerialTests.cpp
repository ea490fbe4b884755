// The window's serial port: the ports offered for the project, what a
// choice resolves to (and that a typed path opens only a terminal), the
// refusals while programming or the analyzer holds the board, the agent's
// exchanges, and the keyboard and mouse forwarding over the same port.

#include "workspace/WorkspaceModel.hpp"

#include "common/PseudoTerminal.hpp"
#include "common/SerialBoardPeer.hpp"
#include "common/TestSupport.hpp"
#include "workspace/HIDInputModel.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/SerialModel.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using Choice = SerialSession::Choice;
using Unavailable = SerialUnavailable;
using Source = SerialLog::Source;

// A location ties a serial port to the USB device it belongs to. The tests give ports and devices
// the same value where they are one piece of hardware.
constexpr std::uint32_t boardLocation = 0x01100000;
constexpr std::uint32_t adapterLocation = 0x01200000;

USBDevice usbDevice(std::uint32_t location, std::uint16_t vendor, std::uint16_t product,
                    std::optional<std::string> name) {
  USBDevice device;
  device.locationID = location;
  device.vendorID = vendor;
  device.productID = product;
  device.product = std::move(name);
  return device;
}

// Every entry has the same USB match, so one plugged-in device fits both boards and the project's
// board id decides between them. An empty uart list means that the UART is on the board's own
// device.
BoardLibrary::Entry boardEntry(std::string id, std::string name, std::vector<USBMatch> uart = {}) {
  BoardLibrary::Entry entry;
  entry.board.id = std::move(id);
  entry.board.name = std::move(name);
  entry.board.usb = {USBMatch{"0x0403", "0x6010", std::nullopt, std::nullopt}};
  entry.board.uartUSB = std::move(uart);
  return entry;
}

// The model asks for boards, devices and ports through callbacks that read these members at each
// call. A test can therefore plug or unplug hardware by assigning to devices or ports, without
// building a new model.
class WorkspaceSerial : public ::testing::Test {
 protected:
  std::shared_ptr<BoardLibrary> library = std::make_shared<BoardLibrary>();
  std::vector<USBDevice> devices;
  std::vector<SerialPortInfo> ports;
  test::TempFolder scratch;
  // Declared after the members its callbacks read, so it is destroyed before them.
  std::unique_ptr<test::WorkspaceFixture> fixture;
  // Not owned: it points into the fixture and is valid only after SetUp and as long as the fixture
  // lives.
  WorkspaceModel* model = nullptr;

  void SetUp() override {
    library->entries = {boardEntry("icebreaker", "iCEBreaker"),
                        boardEntry("uartboard", "UART Board", {USBMatch{"0x10c4", "0xea60", std::nullopt, std::nullopt}})};
    WorkspaceModel::Services services;
    services.boards = [this] { return std::const_pointer_cast<const BoardLibrary>(library); };
    services.connectedDevices = [this] { return devices; };
    services.serialPorts = [this] { return ports; };
    // The list of terminals is read from this scratch tree in place of the real /sys, so a
    // terminal is known only if a test writes an entry for it.
    services.sysfs = scratch.path() / "sys";
    fixture = std::make_unique<test::WorkspaceFixture>(services);
    model = fixture->model.get();
  }
  // Replaces the whole project, so everything but the board id goes back to its default.
  void useBoard(const std::string& id) {
    ProjectFile file;
    file.project.boardId = id;
    model->project.set(file);
  }
  bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) {
    return test::pumpUntil(fixture->main, done, limit);
  }
};

TEST_F(WorkspaceSerial, OffersTheBoardsUARTFirstAndLabelsTheRest) {
  useBoard("icebreaker");
  devices = {usbDevice(boardLocation, 0x0403, 0x6010, "iCEBreaker FTDI"), usbDevice(adapterLocation, 0x10c4, 0xea60, "CP2102")};
  // The first two ports share the board's location and differ only in the last number; the one
  // with 1 is expected as the board's UART. The location of ttyACM5 matches no device, so its
  // label falls back to the file name.
  ports = {{"/dev/ttyUSB0", boardLocation, 0}, {"/dev/ttyUSB1", boardLocation, 1},
           {"/dev/ttyUSB2", adapterLocation, 0}, {"/dev/ttyACM5", 0x03100000, 0}};
  EXPECT_EQ(model->serialModel().serialEndpoints(),
            (std::vector<SerialModel::SerialEndpoint>{{"/dev/ttyUSB1", "iCEBreaker (board UART)", true},
                                                       {"/dev/ttyUSB0", "iCEBreaker FTDI", false},
                                                       {"/dev/ttyUSB2", "CP2102", false},
                                                       {"/dev/ttyACM5", "ttyACM5", false}}));
  EXPECT_EQ(model->serialModel().serialPath(Choice::board()), "/dev/ttyUSB1");
  EXPECT_EQ(model->serialModel().serialPath(Choice::device("/dev/ttyUSB2")), "/dev/ttyUSB2") << "a listed port";

  // A board whose definition names a separate UART chip takes that chip's
  // port, never its own device's, and none while the chip is unplugged.
  useBoard("uartboard");
  // The uart match 0x10c4:0xea60 fits the adapter, whose location leads to ttyUSB2.
  EXPECT_EQ(model->serialModel().serialPath(Choice::board()), "/dev/ttyUSB2");
  EXPECT_EQ(model->serialModel().serialEndpoints().front(),
            (SerialModel::SerialEndpoint{"/dev/ttyUSB2", "UART Board (board UART)", true}));
  // Removes the adapter from the devices while ttyUSB2 stays in the port list. A port without its
  // matching device doesn't count as the board's, and the error names the board because the board
  // itself is still connected.
  devices.pop_back();
  EXPECT_EQ(model->serialModel().serialPath(Choice::board()).error(), (Unavailable{Unavailable::NoSerialPort{"UART Board"}}));
  EXPECT_FALSE(model->serialModel().serialEndpoints().front().isBoard);

  // With no device at all the error changes from a missing port to a missing board, although the
  // ports are still listed.
  devices.clear();
  EXPECT_EQ(model->serialModel().serialPath(Choice::board()).error(), Unavailable{Unavailable::NoBoard{}});
  EXPECT_EQ(model->serialModel().serialPath(Choice::board()).error().agentText(),
            "No board is connected over USB. Ask the user to connect it, or pass port with a path from list.");
}

// A typed path (from the monitor's settings or an agent's `port`) that is
// neither listed nor a terminal is refused before anything opens it: no
// regular file, FIFO or other device node is ever opened read-write.
TEST_F(WorkspaceSerial, ATypedPathOpensOnlyATerminal) {
  // An ordinary file named like a serial port, so a check by name alone would let it through.
  const auto file = scratch.write("ttyUSB9", "data");
  const auto fifo = scratch.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  test::PseudoTerminal terminal;
  struct stat status{};
  // The entry must carry the terminal's real device number. A terminal with path ending in /3 and
  // number 136:3, for example, gets sys/class/tty/3/dev holding "136:3".
  ASSERT_EQ(::stat(terminal.path.c_str(), &status), 0);
  scratch.write("sys/class/tty/" + std::filesystem::path(terminal.path).filename().string() + "/dev",
                std::to_string(major(status.st_rdev)) + ":" + std::to_string(minor(status.st_rdev)) + "\n");
  // One path for each kind of refusal: a regular file, a FIFO, a character device that has no
  // entry in the scratch sysfs, and a path that doesn't exist.
  for (const std::string& path : {file.string(), fifo.string(), std::string("/dev/null"), std::string("/dev/gone")}) {
    // A path that is there is no port; one that isn't may be unplugged.
    const auto refusal = path == "/dev/gone" ? Unavailable{Unavailable::PortGone{path}}
                                             : Unavailable{Unavailable::NotSerialPort{path}};
    EXPECT_EQ(model->serialModel().serialPath(Choice::device(path)).error(), refusal) << path;
    model->serialModel().serial->setChoice(Choice::device(path));
    // Checked a second time through the open call, since resolving a path and opening the chosen
    // one are separate entry points and must refuse alike.
    EXPECT_EQ(model->serialModel().openSerialPort(), refusal);
    EXPECT_EQ(model->serialModel().serial->state.get(), SerialSession::State{}) << "nothing was opened";
  }
  EXPECT_EQ(readFile(file), "data") << "the file is untouched";
  // Accepted although ports is empty: the sysfs entry is enough, and the path need not be among
  // the offered ones.
  EXPECT_EQ(model->serialModel().serialPath(Choice::device(terminal.path)), terminal.path) << "a terminal sysfs lists is taken";
  EXPECT_EQ(Unavailable{Unavailable::PortGone{"/dev/x"}}.text(), "/dev/x isn\u2019t there any more. Is the adapter unplugged?");
  EXPECT_EQ(Unavailable{Unavailable::NotSerialPort{"/etc/passwd"}}.agentText(),
            "/etc/passwd isn't a serial port; serial with list names the ports.");
}

TEST_F(WorkspaceSerial, OpensTheChosenPortUnlessTheBoardIsHeld) {
  test::PseudoTerminal uart;
  // No location and no number, as for a port that isn't on USB. It can be chosen by path but never
  // matched to a board.
  ports = {{uart.path, std::nullopt, std::nullopt}};
  model->serialModel().serial->setChoice(Choice::device(uart.path));
  // Both holds are checked before the port is opened and each has its own reason. Each flag is
  // cleared again before the next step, so a refusal can have only one cause.
  model->isProgramming.set(true);
  EXPECT_EQ(model->serialModel().openSerialPort(), Unavailable{Unavailable::Programming{}});
  model->isProgramming.set(false);
  model->serialModel().analyzerReadsUART.set(true);
  EXPECT_EQ(model->serialModel().openSerialPort(), Unavailable{Unavailable::AnalyzerBusy{}});
  EXPECT_EQ(Unavailable{Unavailable::AnalyzerBusy{}}.text(),
            "The logic analyzer is reading the board\u2019s UART. Try again when its capture is done.");
  model->serialModel().analyzerReadsUART.set(false);
  EXPECT_EQ(model->serialModel().openSerialPort(), std::nullopt);
  EXPECT_EQ(model->serialModel().serial->state.get(), (SerialSession::State{SerialSession::State::Open{uart.path}}));

  // A second window can't take the device while this one holds it.
  test::WorkspaceFixture other({.serialPorts = [&] { return ports; }});
  other.model->serialModel().serial->setChoice(Choice::device(uart.path));
  const auto held = other.model->serialModel().openSerialPort();
  ASSERT_TRUE(held);
  // The reason is a variant. The Session alternative marks a failure reported by the session,
  // unlike the refusals above, which come before it is asked to open anything.
  const auto* session = std::get_if<Unavailable::Session>(&held->value);
  ASSERT_TRUE(session) << held->text();
  EXPECT_TRUE(held->text().ends_with(" is held by another app (a terminal, screen, a serial monitor). Close it and try again."))
      << held->text();

  model->serialModel().showSerialMonitor();
  EXPECT_TRUE(model->showsSerialMonitor.get());
  // The panels exclude each other, so showing the programmer hides the monitor.
  model->programming().showProgrammerPanel();
  EXPECT_FALSE(model->showsSerialMonitor.get());
}

// Puts a simulated board on the far end of a pseudo terminal. In the "lines" mode it answers text
// commands, so exchanges run over a real terminal device.
class WorkspaceSerialOnPeer : public WorkspaceSerial {
 protected:
  test::SerialBoardPeer peer{QUARNEL_SERIAL_BOARD_PEER, "lines"};
  void SetUp() override {
    WorkspaceSerial::SetUp();
    // Set after the base SetUp, which works because the model's callback reads ports when asked
    // and not when built.
    ports = {{peer.terminal.path, std::nullopt, std::nullopt}};
    model->serialModel().serial->setChoice(Choice::device(peer.terminal.path));
  }
  // Turns the callback-based exchange into a plain call by pumping the main queue until the
  // outcome arrives. Without a baud the monitor's rate applies. If no outcome comes, the
  // expectation fails and a NoBoard error is returned, so callers still get a value.
  std::expected<SerialModel::SerialOutcome, Unavailable> ask(std::string_view text,
                                                              std::optional<std::int64_t> baud = std::nullopt) {
    std::optional<std::expected<SerialModel::SerialOutcome, Unavailable>> outcome;
    SerialExchange::Request request{{text.begin(), text.end()}, 3000ms, SerialLog::Bytes{'\r', '\n'}, 65536, std::nullopt};
    model->serialModel().serialForAgent(request, std::nullopt, baud, Source::claude, [&](auto result) { outcome = std::move(result); });
    // Longer than the 3000 ms in the request, so that a silent board ends the exchange before the
    // pump gives up.
    EXPECT_TRUE(pumpUntil([&] { return outcome.has_value(); }, 10s));
    return outcome.value_or(std::unexpected(Unavailable{Unavailable::NoBoard{}}));
  }
};

TEST_F(WorkspaceSerialOnPeer, AnAgentsExchangeUsesTheMonitorsRateAndIsLoggedAsClaudes) {
  model->serialModel().serial->setBaud(57600);
  const auto answer = ask("help\r\n");
  ASSERT_TRUE(answer) << answer.error().agentText();
  EXPECT_EQ(answer->path, peer.terminal.path);
  EXPECT_EQ(answer->baud, 57600);
  EXPECT_EQ(std::string(answer->result.received.begin(), answer->result.received.end()),
            "commands: help, cmd, quiet, big\r\n");
  const auto& entries = model->serialModel().serial->log->entries();
  // One exchange makes two entries, and the first carries the agent's source. This is checked
  // before the next exchange can add to the log.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].source, Source::claude);
  // A rate passed with the request wins over the monitor's 57600.
  EXPECT_EQ(ask("help\r\n", 9600)->baud, 9600);

  ASSERT_EQ(model->serialModel().openSerialPort(), std::nullopt);
  model->isProgramming.set(true);
  // Brings the session into the state it has during programming: suspended, but still remembering
  // its path. The refused exchange must leave exactly this state, or the port couldn't be resumed
  // afterwards.
  model->serialModel().serial->suspend();
  EXPECT_EQ(ask("help\r\n").error(), Unavailable{Unavailable::Programming{}});
  EXPECT_EQ(model->serialModel().serial->state.get(), (SerialSession::State{SerialSession::State::Suspended{peer.terminal.path}}))
      << "a refused exchange changes nothing";
}

// Keyboard and mouse forwarding over the monitor's port, read back by a
// board that decodes the packets.
class WorkspaceHID : public WorkspaceSerial {
 protected:
  test::SerialBoardPeer peer{QUARNEL_SERIAL_BOARD_PEER, "hid"};
  void SetUp() override {
    WorkspaceSerial::SetUp();
    ports = {{peer.terminal.path, std::nullopt, std::nullopt}};
    model->serialModel().serial->setChoice(Choice::device(peer.terminal.path));
  }
  /// What the board decoded, the window's work running meanwhile.
  std::vector<std::string> events(std::size_t count, std::chrono::milliseconds limit = 3s) {
    std::vector<std::string> lines;
    const auto end = std::chrono::steady_clock::now() + limit;
    // Alternates between the window's queue and the board's output, since the packets are sent by
    // work on that queue. It returns as soon as count lines are in, and fewer if time runs out, so
    // a later surplus line shows up in the next call.
    while (lines.size() < count && std::chrono::steady_clock::now() < end) {
      fixture->main.advance(1ms);
      if (auto line = peer.line(2ms)) lines.push_back(*line);
    }
    return lines;
  }
  void pumpFor(std::chrono::milliseconds spell) { test::pumpFor(fixture->main, spell); }
};

TEST_F(WorkspaceHID, CaptureForwardsKeysAndMotionAndReleasesWhenItStops) {
  auto& hid = *model->hidInputModel().hidInput;
  ASSERT_TRUE(model->hidInputModel().startHIDInput()) << hid.problem->value_or("");
  // Starting again succeeds and sends another release, which is why the board reports "allup"
  // twice below.
  ASSERT_TRUE(model->hidInputModel().startHIDInput()) << "a second start keeps the one forwarding";
  hid.keyDown(4);
  hid.keyUp(4);
  // A move is split into packets of at most 63 here: 100.7 goes out as 63 and 37, and the
  // remaining 0.7 isn't sent.
  hid.moveBy(100.7, 0);
  // A button change needs no motion; it is sent as a move of 0 0 with the new button state.
  hid.setButtons(HIDButtons::left());
  EXPECT_EQ(events(7), (std::vector<std::string>{"allup", "allup", "key 4 down", "key 4 up", "move 63 0 buttons 0",
                                                 "move 37 0 buttons 0", "move 0 0 buttons 1"}));
  hid.release();
  EXPECT_EQ(events(1), std::vector<std::string>{"allup"}) << "a capture switched off releases everything";
  // The sending work ends some time after the release, so the log is read only once it has
  // stopped.
  ASSERT_TRUE(pumpUntil([&] { return !hid.pumping; }));
  const auto& entries = model->serialModel().serial->log->entries();
  ASSERT_FALSE(entries.empty());
  EXPECT_TRUE(std::ranges::all_of(entries, [](const SerialLog::Entry& entry) { return entry.source == Source::keyboard; }));
  // Eight packets were sent, yet they share one entry, which keeps continuous input from flooding
  // the log.
  EXPECT_EQ(entries.size(), 1u) << "consecutive keyboard sends are one entry";
}

TEST_F(WorkspaceHID, ProgrammingPausesAndALostPortStopsTheCapture) {
  auto& hid = *model->hidInputModel().hidInput;
  ASSERT_TRUE(model->hidInputModel().startHIDInput());
  // Takes the release sent at the start off the line, so that the next event read is the one under
  // test.
  EXPECT_EQ(events(1), std::vector<std::string>{"allup"});
  model->serialModel().serial->suspend();
  // The capture learns of the suspension through work on the main queue, so paused is set only
  // after pumping.
  pumpFor(50ms);
  EXPECT_TRUE(hid.paused.get());
  // Pressed while paused. Were it kept and sent later, the board would report key 5 before key 6
  // below.
  hid.keyDown(5);
  pumpFor(50ms);
  model->serialModel().serial->resumeAfterProgramming();
  // Resuming is noticed on the queue as well; a key pressed before paused clears would be dropped
  // like key 5.
  ASSERT_TRUE(pumpUntil([&] { return !hid.paused.get(); }));
  hid.keyDown(6);
  EXPECT_EQ(events(1), std::vector<std::string>{"key 6 down"}) << "keys pressed while programming are dropped";

  std::int64_t problems = 0;
  const auto watch = hid.problem.observe([&] { ++problems; });
  // Unlike a suspension, closing ends the capture for good: it is switched off and the problem
  // text is set exactly once.
  model->serialModel().serial->close();
  hid.keyDown(7);
  ASSERT_TRUE(pumpUntil([&] { return !hid.pumping; }));
  EXPECT_FALSE(hid.isCaptured.get());
  EXPECT_EQ(hid.problem.get(), std::string(HIDInputModel::hidStoppedText));
  EXPECT_EQ(problems, 1);
  // Nothing should arrive, so the call runs to its full limit; 300 ms keeps that short.
  EXPECT_TRUE(events(1, 300ms).empty()) << "nothing is written after the close, not even the release";
}

TEST_F(WorkspaceHID, AnAgentsPacketsGoOneWriteEachAndTheWindowsCloseReleasesTheBoard) {
  ASSERT_EQ(model->serialModel().openSerialPort(), std::nullopt);
  model->serialModel().serial->suspend();
  std::optional<std::expected<std::string, Unavailable>> sent;
  model->hidInputModel().hidForAgent({HIDPacket::key(4, false)}, 5ms, [&](auto result) { sent = std::move(result); });
  // Asserted without pumping: a refusal calls back before hidForAgent returns.
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->error(), Unavailable{Unavailable::Programming{}}) << "not even tried while suspended";

  sent.reset();
  // Closing ends the suspension, so the next request finds a port that is merely shut and may open
  // it by itself.
  model->serialModel().serial->close();
  // The flag says whether the key is released: false gives "key 4 down" and true gives "key 4 up".
  // Pressing and releasing in one request leaves no key held on the board.
  model->hidInputModel().hidForAgent({HIDPacket::key(4, false), HIDPacket::key(4, true), HIDPacket::wheel(-2)}, 20ms,
                                     [&](auto result) { sent = std::move(result); });
  ASSERT_TRUE(pumpUntil([&] { return sent.has_value(); }));
  ASSERT_TRUE(*sent) << sent->error().agentText();
  EXPECT_EQ(**sent, peer.terminal.path) << "the monitor's port was opened for it";
  EXPECT_EQ(events(3), (std::vector<std::string>{"key 4 down", "key 4 up", "wheel -2"}));
  EXPECT_FALSE(model->hidInputModel().hidInput->isCaptured.get()) << "the window's capture is left alone";

  ASSERT_TRUE(model->hidInputModel().startHIDInput());
  EXPECT_EQ(events(1), std::vector<std::string>{"allup"});
  // Not pumped before the close, so the key may still be waiting when the window goes away.
  model->hidInputModel().hidInput->keyDown(9);
  model->close();
  // Key 9 may or may not get out before the release, so one or two lines can come and only the
  // last is fixed. The queue belongs to the fixture and still runs after the model is closed.
  const auto last = events(2);
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(last.back(), "allup") << "closing the window releases what the board holds";
}

}  // namespace
}  // namespace quarnel
