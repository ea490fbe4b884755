// The keyboard and mouse of a view handed to the board: Qt's key, mouse
// and wheel events on any widget that hosts the filter become the
// activity's packets while it captures, by scan code where there is one.

#include "hid/HIDEventFilter.hpp"

#include "common/TestSupport.hpp"
#include "readout/SerialLog.hpp"
#include "tools/Runner.hpp"
#include "app/WaitFor.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include <QKeyEvent>
#include <QTest>
#include <QWidget>

namespace quarnel {
namespace {

using Bytes = HIDPacket::Bytes;

class HIDEventFilterTest : public ::testing::Test {
 protected:
  HIDInputActivity activity;
  QWidget view;
  HIDEventFilter* filter = new HIDEventFilter(activity, &view);
  void SetUp() override {
    view.resize(200, 100);
    view.show();
    activity.beginCapture();
    (void)activity.takeOutbox();
  }
  void key(QEvent::Type type, int qtKey, quint32 scanCode, Qt::KeyboardModifiers modifiers = {}) {
    QKeyEvent event(type, qtKey, modifiers, scanCode, 0, 0);
    QApplication::sendEvent(&view, &event);
  }
};

TEST_F(HIDEventFilterTest, KeysGoByScanCodeElseByQtKey) {
  // The key where a US keyboard has A, whatever the layout calls it.
  key(QEvent::KeyPress, Qt::Key_Q, 38);
  key(QEvent::KeyRelease, Qt::Key_Q, 38);
  EXPECT_EQ(activity.takeOutbox(), (Bytes{0x80, 0x04, 0x82, 0x04}));
  QTest::keyClick(&view, Qt::Key_F5);  // offscreen: no scan code
  EXPECT_EQ(activity.takeOutbox(), (Bytes{0x80, 62, 0x82, 62}));
  key(QEvent::KeyPress, Qt::Key_Shift, 62);  // right shift
  key(QEvent::KeyPress, Qt::Key_Exclam, 10, Qt::ShiftModifier);
  key(QEvent::KeyRelease, Qt::Key_Exclam, 10, Qt::ShiftModifier);
  key(QEvent::KeyRelease, Qt::Key_Shift, 62);
  EXPECT_EQ(activity.takeOutbox(), (Bytes{0x81, 0x65, 0x80, 30, 0x82, 30, 0x83, 0x65}))
      << "right shift told apart, and not pressed twice by the event's flags";
  EXPECT_EQ(HIDEventFilter::usageOf(QKeyEvent(QEvent::KeyPress, Qt::Key_VolumeUp, {}, 0, 0, 0)), std::nullopt);

  key(QEvent::KeyPress, Qt::Key_Escape, 9, Qt::ControlModifier);
  EXPECT_FALSE(activity.isCaptured.get()) << "Ctrl+Escape gives the keyboard back";
  EXPECT_EQ(activity.takeOutbox(), Bytes{0xBF});
  key(QEvent::KeyPress, Qt::Key_A, 38);
  EXPECT_TRUE(activity.takeOutbox().empty()) << "not captured: the view keeps its keys";
}

TEST_F(HIDEventFilterTest, TheMouseMovesClicksAndScrolls) {
  QTest::mouseMove(&view, QPoint(10, 10));
  QTest::mouseMove(&view, QPoint(40, 30));
  QTest::mousePress(&view, Qt::LeftButton, {}, QPoint(40, 30));
  QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(40, 30));
  const auto bytes = activity.takeOutbox();
  ASSERT_GE(bytes.size(), 9u);
  EXPECT_EQ((Bytes(bytes.begin(), bytes.begin() + 3)), (Bytes{0x90, 30, 20})) << "motion before the press";
  EXPECT_EQ((Bytes(bytes.end() - 6, bytes.end())), (Bytes{0x91, 0, 0, 0x90, 0, 0}));
  QWheelEvent wheel(QPointF(5, 5), view.mapToGlobal(QPointF(5, 5)), {}, QPoint(0, 240), Qt::NoButton, {},
                    Qt::NoScrollPhase, false);
  QApplication::sendEvent(&view, &wheel);
  EXPECT_EQ(activity.takeOutbox(), (Bytes{0xB0, 2}));
  view.hide();
  EXPECT_FALSE(activity.isCaptured.get()) << "a hidden view gives the capture up";
}

// Run by the Xvfb suite below in a process of its own on a real display:
// records what the display's key events become.
TEST(HIDEventFilterOnDisplay, RecordsWhatTheDisplayDelivers) {
  const char* out = std::getenv("QUARNEL_HID_PROBE_OUT");
  if (!out) GTEST_SKIP() << "run by HIDEventFilterXvfb on a display";
  HIDInputActivity activity;
  QWidget view;
  view.setWindowTitle("HID probe");
  view.resize(300, 200);
  new HIDEventFilter(activity, &view);
  view.show();
  view.activateWindow();
  view.setFocus();
  activity.beginCapture();
  HIDPacket::Bytes bytes;
  waitFor([&] {
    auto more = activity.takeOutbox();
    bytes.insert(bytes.end(), more.begin(), more.end());
    return bytes.size() >= 21;
  }, std::chrono::seconds(15));
  std::ofstream(out) << SerialLog::hexText(bytes) << "\n";
}

TEST(HIDEventFilterXvfb, RealKeysGoByTheirScanCodes) {
  QUARNEL_NEEDS_PROGRAMS("xvfb-run", "xdotool");
  test::TempFolder folder;
  const auto out = folder.path() / "bytes.txt";
  std::error_code error;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
  // A, Z, Shift+1 and a key of the right-hand block, as the X server
  // delivers them with their keycodes.
  const auto script = folder.write(
      "run.sh", "set -u\nQT_QPA_PLATFORM=xcb QUARNEL_HID_PROBE_OUT='" + out.string() +
                    "' '" + self.string() + "' --gtest_filter=HIDEventFilterOnDisplay.* >/dev/null 2>&1 &\npid=$!\n"
                    "w=$(xdotool search --sync --name 'HID probe' | head -1)\nxdotool windowactivate --sync \"$w\" 2>/dev/null || "
                    "xdotool windowfocus --sync \"$w\"\nsleep 0.5\nxdotool key --delay 50 a z shift+1 Right\nwait $pid\n");
  Runner::Request request{"/usr/bin/xvfb-run", {"-a", "-s", "-screen 0 1280x800x24", "/bin/bash", script.string()}};
  request.removedEnvironment = {"QT_QPA_PLATFORM"};
  request.timeout = std::chrono::seconds(60);
  Collector output;
  const auto result = Runner::run(request, output.handler());
  ASSERT_TRUE(result && result->succeeded()) << output.text(Runner::Stream::standardError);
  std::ifstream in(out);
  std::string recorded;
  std::getline(in, recorded);
  // All up, A, Z, left shift with 1 (released in the order the display
  // sent), right arrow.
  EXPECT_EQ(recorded, "BF 80 04 82 04 80 1D 82 1D 81 61 80 1E 83 61 82 1E 80 4F 82 4F") << recorded;
}

}  // namespace
}  // namespace quarnel
