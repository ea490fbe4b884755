// The logic analyzer's readout, capture and serial failures in the user's
// and the agent's words.
#include "workspace/LogicAnalyzerText.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Pair = LogicAnalyzerText::Pair;
using Protocol = LAProtocol::Failure;
using Serial = SerialPort::Failure;

// Wraps a protocol failure as the transport failure that carries it, so these cases run through
// the same entry point as the I/O ones.
Pair protocol(Protocol failure) { return LogicAnalyzerText::transportFailure(LATransportFailure::protocol(std::move(failure))); }

TEST(LogicAnalyzerText, ReadoutAndCaptureFailures) {
  // The second number is an exponent: 10 gives 2^10 = 1024 samples. The pair holds the user's
  // sentence first and the agent's second.
  EXPECT_EQ(protocol({Protocol::LayoutMismatch{8, 10}}),
            (Pair{"The analyzer on the board (8 bits, 1024 samples) isn't the one of the last build. Program the board "
                  "with the last build.",
                  "The analyzer on the board (8 bits, 1024 samples) isn't the one of the last build: program the board "
                  "with the last build."}));
  // The exponent comes from the board and can be anything. 2^64 doesn't fit a 64-bit count, and
  // shifting by 64 would be undefined in C++, so the text says 0 samples.
  EXPECT_NE(protocol({Protocol::LayoutMismatch{8, 64}}).message.find("(8 bits, 0 samples)"), std::string::npos);
  EXPECT_EQ(protocol({Protocol::UnsupportedVersion{3}}).agentMessage,
            "The analyzer on the board speaks protocol version 3; build and program again.");
  // A short reply and a wrong one read the same, and the byte counts and values stay out of the
  // text.
  EXPECT_EQ(protocol({Protocol::ShortReply{8, 2}}), protocol({Protocol::UnexpectedReply{0x55}}));
  EXPECT_EQ(protocol({Protocol::NoMagic{}}).message,
            "The design on the board has no logic analyzer. Program the board with the last build.");
  // The system's own detail is passed on unchanged in both sentences.
  EXPECT_EQ(LogicAnalyzerText::transportFailure({LATransportFailure::IO{"EOF"}}),
            (Pair{"The connection to the analyzer failed: EOF", "The connection to the analyzer failed: EOF"}));

  using Capture = LACapturing::Failure;
  EXPECT_EQ(LogicAnalyzerText::captureFailure({Capture::NoTrigger{false}}),
            (Pair{"The capture didn't finish in time.", "The capture didn't finish within the time."}));
  EXPECT_EQ(LogicAnalyzerText::captureFailure({Capture::Cancelled{}}).agentMessage, "The capture was cancelled.");
  // Compared with the serial wording rather than a literal, so the two paths can't drift apart.
  EXPECT_EQ(LogicAnalyzerText::captureFailure({Capture::Transport{{LATransportFailure::NoAnswer{}}}}),
            LogicAnalyzerText::serialFailure({Serial::Timeout{3}})) << "both mean the analyzer didn't answer";
}

TEST(LogicAnalyzerText, SettingsAndBuildProblems) {
  using Issue = LogicAnalyzerSettings::Issue;
  // One value below the range and one above it. The limits are written with a comma, the refused
  // number as plain digits.
  EXPECT_EQ(LogicAnalyzerText::settingsProblem({Issue::DepthOutOfRange{32}}),
            "32 samples is outside the range the analyzer supports (64 to 65,536).");
  EXPECT_EQ(LogicAnalyzerText::settingsProblem({Issue::DepthOutOfRange{131072}}),
            "131072 samples is outside the range the analyzer supports (64 to 65,536).");
  using Build = LogicAnalyzerBuild::Failure;
  // The sentences of all issues follow the prefix in their given order, joined by single spaces.
  EXPECT_EQ(LogicAnalyzerText::buildProblem({Build::Issues{{{Issue::NoProbes{}}, {Issue::NoClock{}}}}}),
            "The logic analyzer can't be built in: Choose at least one signal to probe. Choose the clock the "
            "analyzer samples with: the top module has no single clock input.");
  // An empty list of issues leaves the bare prefix, including its trailing space.
  EXPECT_EQ(LogicAnalyzerText::buildProblem({Build::Issues{}}), "The logic analyzer can't be built in: ");
}

TEST(LogicAnalyzerText, SerialFailures) {
  // The agent's sentence adds a likely cause; the user's ends with the system's reason.
  EXPECT_EQ(LogicAnalyzerText::serialFailure({Serial::Open{"/dev/ttyUSB1", "busy"}}),
            (Pair{"The serial port /dev/ttyUSB1 couldn't be opened: busy",
                  "The serial port /dev/ttyUSB1 couldn't be opened: busy (another program may be using it)."}));
  EXPECT_EQ(LogicAnalyzerText::serialFailure({Serial::Configure{"EINVAL"}}).agentMessage,
            "The serial port refused the settings (baud rate?): EINVAL");
  // Both end a reading early, but a port that went away must not be reported as a cancellation.
  EXPECT_NE(LogicAnalyzerText::serialFailure({Serial::Closed{}}), LogicAnalyzerText::serialFailure({Serial::Cancelled{}}));
  EXPECT_EQ(LogicAnalyzerText::serialFailure({Serial::Closed{}}).message,
            "The serial port went away. Is the board still connected?");
}

}  // namespace
}  // namespace quarnel
