// The Serial Monitor panel driven as a user drives it, offscreen, against
// a board peer behind a pseudo-terminal: the port menu, the baud rate,
// Connect and Disconnect, sending with escapes and a line ending, the log
// as text and hex, and the settings coming back with the project.

#include "pane/EditorPane.hpp"
#include "serial/SerialLogView.hpp"
#include "serial/SerialMonitorView.hpp"
#include "support/QtMainExecutor.hpp"
#include "common/SerialBoardPeer.hpp"
#include "common/TestSupport.hpp"
#include "app/ReviewImage.hpp"
#include "app/WaitFor.hpp"
#include "workspace/SerialModel.hpp"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

namespace quarnel {
namespace {

using Choice = SerialSession::Choice;

// Turns the shown rows into one string to compare: the tag's text and a space where a row has a
// tag, then the row, then a newline. It follows the view, so the same log reads differently in
// hex.
std::string logText(const SerialLogView& log) {
  std::string text;
  for (const auto& row : log.shownRows())
    text += (row.tag ? SerialLogRows::tagText(row.tag) + " " : std::string()) + row.text + "\n";
  return text;
}

class SerialMonitorViews : public ::testing::Test {
 protected:
  // Declared before the model and the panel, so the board's end of the line outlives whatever is
  // connected to it.
  test::SerialBoardPeer peer{QUARNEL_SERIAL_BOARD_PEER, "lines"};
  test::TempFolder folder;
  // The settings live outside the project's folder, and both folders stay the same when a test
  // calls open() again.
  test::TempFolder config;
  SettingsStore settings{config.path() / "settings.json"};
  // The services below read these two lists at each call, so a test changes what is plugged in by
  // assigning to them.
  std::vector<SerialPortInfo> ports;
  std::vector<USBDevice> devices;
  std::shared_ptr<WorkspaceModel> model;
  std::unique_ptr<SerialMonitorView> panel;

  void SetUp() override {
    ports = {{peer.terminal.path, std::nullopt, std::nullopt}};
    open();
  }
  // Opens the project afresh over the same folder and settings. Called a second time it acts as
  // closing and reopening the project, so only what was stored can come back.
  void open() {
    // The panel was built on references into the model, so it goes first.
    panel.reset();
    if (model) model->close();
    WorkspaceModel::Services services;
    services.boards = [] {
      BoardLibrary::Entry stick;
      stick.board.id = "stick";
      stick.board.name = "Stick";
      // The same pair as the numbers 0x0403 and 0x6010 in the detected device, written as text.
      stick.board.usb = {USBMatch{"0x0403", "0x6010", std::nullopt, std::nullopt}};
      return std::make_shared<const BoardLibrary>(BoardLibrary{{stick}, {}});
    };
    services.connectedDevices = [this] { return devices; };
    services.serialPorts = [this] { return ports; };
    services.settings = &settings;
    services.isTestRun = false;
    model = WorkspaceModel::create(folder.path(), QtMainExecutor::shared(), services);
    panel = std::make_unique<SerialMonitorView>(*model, model->serialModel(), model->projectBoard());
    panel->resize(900, 500);
    panel->show();
  }
  template <class T>
  T* child(const char* name) const {
    // Null if no child has this type and object name; callers use the result unchecked, so names
    // must match the panel's.
    return panel->findChild<T*>(name);
  }
  void choose(const char* combo, int index) {
    auto* box = child<QComboBox>(combo);
    box->setCurrentIndex(index);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so it is emitted by
    // hand.
    Q_EMIT box->activated(index);
  }
};

// The board detected on USB with the peer as its serial interface: the
// user picks the board's UART, connects, sends help and reads the reply.
TEST_F(SerialMonitorViews, TheBoardsUARTConnectsAndAnswers) {
  USBDevice board;
  board.vendorID = 0x0403;
  board.productID = 0x6010;
  board.locationID = 0x01100000;
  devices = {board};
  // The port carries the device's location, which ties it to that board.
  ports = {{peer.terminal.path, board.locationID, 1}};
  ProjectFile file;
  file.project.boardId = "stick";
  model->project.set(file);
  // Raised after the lists and the project are filled, as it is the sign to look at the devices
  // again.
  model->devicesRevision.set(model->devicesRevision.get() + 1);
  auto* port = child<QComboBox>("serialPort");
  ASSERT_TRUE(waitFor([&] { return port->itemText(0) == "Stick (board UART)"; })) << port->itemText(0).toStdString();
  EXPECT_EQ(port->count(), 1) << "the board's port is listed once";
  choose("serialPort", 0);
  QTest::mouseClick(child<QPushButton>("serialConnect"), Qt::LeftButton);
  ASSERT_FALSE(panel->problem()) << panel->problem()->toStdString();
  choose("serialLineEnding", 3);
  auto* text = child<QLineEdit>("serialText");
  QTest::keyClicks(text, "help");
  QTest::keyClick(text, Qt::Key_Return);
  auto* log = panel->logView();
  ASSERT_TRUE(waitFor([&] { return logText(*log).find("commands:") != std::string::npos; }, std::chrono::seconds(20)));
  // The line ending is shown as typed characters: a backslash and r, a backslash and n. The real
  // newlines come from logText.
  EXPECT_EQ(logText(*log), "You \u2192 help\\r\\n\ncommands: help, cmd, quiet, big\n");
  QTest::mouseClick(child<QToolButton>("serialHex"), Qt::LeftButton);
  // The reply has 31 characters plus CR and LF, 33 bytes. The first 32 end a row with 0D, and the
  // last byte, 0A, gets a row to itself.
  EXPECT_TRUE(logText(*log).ends_with("62 69 67 0D\n0A\n")) << logText(*log);
}

TEST_F(SerialMonitorViews, ConnectsSendsWithEscapesAndShowsTheReplyAsTextAndHex) {
  auto* port = child<QComboBox>("serialPort");
  // The entry for the board's UART is there even without a board, followed by the peer's port.
  ASSERT_EQ(port->count(), 2);
  EXPECT_EQ(port->itemText(0), "Board\u2019s UART") << "no board detected";
  const auto name = QString::fromStdString(std::filesystem::path(peer.terminal.path).filename().string());
  EXPECT_EQ(port->itemText(1), name + " \u2014 " + name);
  auto* baud = child<QComboBox>("serialBaud");
  ASSERT_EQ(baud->count(), 11);
  EXPECT_EQ(baud->currentText(), "115200");
  EXPECT_EQ(child<QComboBox>("serialLineEnding")->currentText(), "LF");
  auto* connect = child<QPushButton>("serialConnect");
  auto* text = child<QLineEdit>("serialText");
  auto* send = child<QPushButton>("serialSend");
  EXPECT_EQ(connect->text(), "Connect");
  EXPECT_FALSE(send->isEnabled());

  // The first entry needs a detected board, so this attempt ends in a problem and the panel stays
  // disconnected.
  QTest::mouseClick(connect, Qt::LeftButton);
  ASSERT_TRUE(panel->problem());
  EXPECT_EQ(*panel->problem(), "No board is connected over USB. Connect it, or choose another serial port.");
  choose("serialPort", 1);
  QTest::mouseClick(connect, Qt::LeftButton);
  // The message may dereference problem() because gtest evaluates it only when the check fails,
  // that is, when there is one.
  EXPECT_FALSE(panel->problem()) << panel->problem()->toStdString();
  EXPECT_EQ(connect->text(), "Disconnect");
  ASSERT_TRUE(send->isEnabled());

  choose("serialLineEnding", 3);  // CR LF
  EXPECT_EQ(model->serialModel().serial->lineEnding.get(), SerialExchange::LineEnding::crlf);
  QTest::keyClicks(text, "help");
  QTest::keyClick(text, Qt::Key_Return);
  auto* log = panel->logView();
  ASSERT_TRUE(waitFor([&] { return logText(*log).find("commands:") != std::string::npos; }, std::chrono::seconds(20)))
      << logText(*log);
  EXPECT_TRUE(text->text().isEmpty()) << "a sent line leaves the field";
  EXPECT_EQ(logText(*log), "You \u2192 help\\r\\n\ncommands: help, cmd, quiet, big\n");
  test::saveForReview(panel.get(), "serial-monitor-text");
  QTest::mouseClick(child<QToolButton>("serialHex"), Qt::LeftButton);
  // Rows already logged are shown anew in hex: 68 65 6C 70 is "help", and 0D 0A the chosen line
  // ending.
  EXPECT_TRUE(logText(*log).starts_with("You \u2192 68 65 6C 70 0D 0A\n63 6F 6D 6D")) << logText(*log);

  // The field holds A\x42, six characters with the escape unresolved up to sending: it goes out as
  // the bytes 41 42, then 0D 0A.
  text->setText("A\\x42");
  QTest::mouseClick(send, Qt::LeftButton);
  ASSERT_TRUE(waitFor([&] { return logText(*log).find("41 42 0D 0A") != std::string::npos; })) << logText(*log);
  test::saveForReview(panel.get(), "serial-monitor-hex");

  QTest::mouseClick(child<QToolButton>("serialClear"), Qt::LeftButton);
  EXPECT_TRUE(model->serialModel().serial->log->entries().empty());
  QTest::mouseClick(connect, Qt::LeftButton);
  EXPECT_EQ(connect->text(), "Connect");
  EXPECT_FALSE(text->isEnabled());
  // Disconnecting returns the session to its default state, with no trace of the last connection.
  EXPECT_EQ(model->serialModel().serial->state.get(), SerialSession::State{});
}

TEST_F(SerialMonitorViews, TheSettingsComeBackWithTheProjectAndAGonePortStaysChosen) {
  choose("serialPort", 1);
  choose("serialBaud", 3);  // 57600
  choose("serialLineEnding", 0);
  // Nothing is saved explicitly before this: each choice must have been stored when it was made.
  open();
  EXPECT_EQ(model->serialModel().serial->choice.get(), Choice::device(peer.terminal.path));
  EXPECT_EQ(child<QComboBox>("serialPort")->currentIndex(), 1);
  EXPECT_EQ(child<QComboBox>("serialBaud")->currentText(), "57600");
  EXPECT_EQ(child<QComboBox>("serialLineEnding")->currentText(), "None");

  // Not among the 11 rates offered, so the list must gain a twelfth entry to show it.
  model->serialModel().serial->setBaud(250000);
  // Emptied before reopening, so the new model never sees the port it remembers.
  ports.clear();
  open();
  auto* port = child<QComboBox>("serialPort");
  ASSERT_EQ(port->count(), 2) << "the remembered port, unplugged, is listed last";
  EXPECT_EQ(port->currentIndex(), 1);
  auto* baud = child<QComboBox>("serialBaud");
  EXPECT_EQ(baud->count(), 12);
  EXPECT_EQ(baud->currentText(), "250000");
}

TEST_F(SerialMonitorViews, TheWindowsPaneShowsThePanelInsteadOfAPlaceholder) {
  SerialMonitorView::registerMaker();
  model->serialModel().showSerialMonitor();
  // The maker is looked up by the pane's kind, as a pane would. It gets no parent, so the test
  // owns the view and deletes it.
  auto* view = EditorPane::viewMakers()[PaneContent::Kind::serialMonitor](*model, PaneContent::of(*model), nullptr);
  ASSERT_TRUE(qobject_cast<SerialMonitorView*>(view));
  delete view;
}

}  // namespace
}  // namespace quarnel
