/*
 * Checks the path from raw analyzer samples to a saved VCD file. Small helpers build a layout, a
 * status that agrees with it and a capture from both; the writer turns the capture into text,
 * which the tests compare with literal VCD. The last test saves that text, loads it with the VCD
 * parser and compares each sample with the capture. A fixed date shared by the tests keeps headers
 * and file names predictable.
 */
#include "readout/VCDWriter.hpp"

#include "simulation/VCDParser.hpp"
#include "support/PinCaptureVCD.hpp"
#include "support/ScratchFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace quarnel {
namespace {

using Bytes = LAProtocol::Bytes;

// Binary mode keeps the bytes as they were saved. A file that can't be opened reads as an empty
// string.
std::string savedText(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}
using Lane = LogicAnalyzerLayout::Lane;
using Trigger = LogicAnalyzerSettings::Trigger;

// Leaves the clock rate, trigger and store condition at their defaults; tests that need them set
// them on the result before making a capture.
LogicAnalyzerLayout layoutOf(std::vector<Lane> lanes) {
  LogicAnalyzerLayout layout;
  layout.lanes = std::move(lanes);
  layout.addressBits = 4;
  layout.clock = "clk";
  return layout;
}

// Takes width and address bits from the layout so that LACapture::make finds the two in agreement.
// A test that wants a mismatch changes the status afterwards.
LAProtocol::Status statusFor(const LogicAnalyzerLayout& layout, std::int64_t preCount) {
  LAProtocol::Status status;
  status.width = layout.width();
  status.addressBits = layout.addressBits;
  status.preCount = preCount;
  return status;
}

// value() throws when make fails, so this suits only samples that fit the layout.
LACapture captureOf(const LogicAnalyzerLayout& layout, const std::vector<Bytes>& samples, std::int64_t preCount) {
  return LACapture::make(layout, statusFor(layout, preCount), samples).value();
}

const Date date = parseISO8601("2024-03-01T12:00:00Z").value();

TEST(PinCaptureVCD, IdentifierCodesGrowPastTheLastPrintableCharacter) {
  // The 94 characters from ! to ~ serve as digits, lowest digit first, and there is no zero digit
  // to pad with. Index 95 gives 95 % 94 = 1, the quote, then 95 / 94 - 1 = 0, the exclamation
  // mark.
  for (const auto& [index, code] : std::vector<std::pair<std::int64_t, std::string>>{
           {0, "!"}, {93, "~"}, {94, "!!"}, {95, "\"!"}, {94 + 94 * 94, "!!!"}})
    EXPECT_EQ(PinCaptureVCD::identifierCode(index), code) << index;
}

TEST(LACapture, CreationChecksTheLayoutAndEverySample) {
  const auto layout = layoutOf({{"a", 0, 4}, {"b", 4, 6}});
  auto status = statusFor(layout, 7);
  const auto capture = LACapture::make(layout, status, {{0x21, 0x03}, {0xFF, 0x00}});
  ASSERT_TRUE(capture.has_value());
  EXPECT_EQ(capture->bytesPerSample, 2);
  EXPECT_EQ(capture->data, (Bytes{0x21, 0x03, 0xFF, 0x00}));
  EXPECT_EQ(capture->triggerIndex, 1) << "the pre count is capped at the last sample";
  // The first byte holds the lowest bits, so sample 0 is 0x0321. Its bits 4 to 9 are 0x32, written
  // highest bit first as 110010.
  EXPECT_EQ(capture->laneBits(0, 4, 6), "110010");
  EXPECT_EQ(capture->laneBits(1, 0, 0), "");
  EXPECT_EQ(LACapture::make(layout, status, {{0x21, 0x03}, {0xFF}}).error(),
            (LAProtocol::Failure{LAProtocol::Failure::ShortReply{2, 1}}));
  // The lanes span 10 bits, so a status of 11 must be refused even with no samples to check.
  status.width = 11;
  EXPECT_EQ(LACapture::make(layout, status, {}).error(),
            (LAProtocol::Failure{LAProtocol::Failure::LayoutMismatch{11, 4}}));
  EXPECT_EQ(LACapture::make(layout, statusFor(layout, 3), {})->triggerIndex, 0);
}

TEST(VCDWriter, ScopesFollowThePathsAndAnUntriggeredCaptureSaysSo) {
  const auto layout = layoutOf({{"u_uart.tx", 0, 1}, {"u_uart.state", 1, 3}});
  // Bit 0 is tx and bits 1 to 3 are state: 0x03 gives 1 and 001, 0x0C gives 0 and 110. The second
  // sample repeats the first, so at 1000 ps only the trigger changes. The closing time 3000 gives
  // the last sample its full length.
  const auto text = VCDWriter::write(captureOf(layout, {{0x03}, {0x03}, {0x0C}}, 0), "top", date, std::nullopt);
  EXPECT_EQ(text,
            "$date 2024-03-01T12:00:00Z $end\n"
            "$version Quarnel logic analyzer capture $end\n"
            "$comment 3 samples sampled on clk (frequency unknown: 1 ns per sample), trigger at once, "
            "trigger sample 0 at 0 ps. $end\n"
            "$timescale 1ps $end\n"
            "$scope module top $end\n"
            "$scope module u_uart $end\n"
            "$var wire 1 ! tx $end\n"
            "$var wire 3 \" state [2:0] $end\n"
            "$upscope $end\n"
            "$upscope $end\n"
            "$scope module quarnel_la $end\n"
            "$var wire 1 # trigger $end\n"
            "$upscope $end\n"
            "$enddefinitions $end\n"
            "#0\n$dumpvars\n1!\nb001 \"\n1#\n$end\n"
            "#1000\n0#\n"
            "#2000\n0!\nb110 \"\n"
            "#3000\n");
}

TEST(VCDWriter, TheCommentAndTimesFollowTheSampling) {
  auto layout = layoutOf({{"q", 0, 1}, {"n", 1, 4}});
  layout.clockHz = 50'000'000;
  layout.trigger = Trigger{"q", Trigger::Condition::equals, 1};
  std::vector<Bytes> samples{{0x02}, {0x03}, {0x02}, {0x03}};
  auto text = VCDWriter::write(captureOf(layout, samples, 3), "top", date, "/dev/ttyUSB0");
  EXPECT_NE(text.find("sampled on clk at 50 MHz, trigger q equals 1, trigger sample 3 at 60000 ps, read from "
                      "/dev/ttyUSB0. $end"),
            std::string::npos)
      << text;
  // At 50 MHz a sample lasts 20000 ps, so four samples end at 80000. The lane n stays 0001
  // throughout and appears only in the initial dump.
  EXPECT_NE(text.find("#0\n$dumpvars\n0!\nb0001 \"\n0#\n$end\n#20000\n1!\n#40000\n0!\n#60000\n1!\n1#\n#80000\n"),
            std::string::npos)
      << "a trigger at the last sample stays 1 to the end:\n"
      << text;

  layout.clockHz = 12'345'678;
  layout.sampleEvery = 4;
  EXPECT_NE(VCDWriter::write(captureOf(layout, samples, 0), "top", date, {}).find(" at 12.346 MHz, every 4 clocks,"),
            std::string::npos);

  // With a store condition the gaps between samples are unknown, so the clock rate no longer sets
  // the times: sample i stands at i * 1000000 ps.
  layout.storeWhen = Trigger{"q", Trigger::Condition::rising, std::nullopt};
  text = VCDWriter::write(captureOf(layout, samples, 1), "top", date, {});
  EXPECT_NE(text.find(", stored only when q rising: times are sample numbers (1 us each), trigger q equals 1, "
                      "trigger sample 1 at 1000000 ps. $end\n"
                      "$comment quarnel-samples: one entry per stored sample $end\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("#1000000\n1!\nb0001 \"\n1#\n#2000000\n0!\nb0001 \"\n0#\n#3000000\n1!\nb0001 \"\n#4000000\n"),
            std::string::npos)
      << "the wide lane is written in every stored sample:\n"
      << text;
}

TEST(VCDWriter, AnEmptyCaptureHasDefinitionsOnly) {
  const auto text = VCDWriter::write(captureOf(layoutOf({{"a", 0, 1}}), {}, 0), "top", date, {});
  EXPECT_TRUE(text.ends_with("$enddefinitions $end\n")) << text;
}

TEST(VCDWriter, SavedCapturesReadBackWithTheTriggerAtItsSample) {
  auto layout = layoutOf({{"counter", 0, 8}, {"u.flag", 8, 1}});
  layout.clockHz = 100'000'000;
  std::vector<Bytes> samples;
  // The counter fills the first byte and the flag is bit 0 of the second. The largest counter
  // value, 15 * 3 = 45, fits without wrapping.
  for (int i = 0; i < 16; ++i) samples.push_back({static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(i & 1)});
  const auto capture = captureOf(layout, samples, 5);
  auto folder = ScratchFolder::make("capture-").value();
  const auto path = VCDWriter::save(folder.path(), VCDWriter::write(capture, "top", date, {}), date);
  ASSERT_TRUE(path.has_value()) << path.error().message();
  EXPECT_EQ(path->filename(), "capture-20240301T120000Z.vcd");
  // A second capture of the same second keeps the first.
  const auto again = VCDWriter::save(folder.path(), "second", date);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->filename(), "capture-20240301T120000Z-2.vcd");
  EXPECT_NE(savedText(*path), "second");
  const auto waveform = VCDParser::load(*path, 1 << 20);
  ASSERT_TRUE(waveform.has_value()) << waveform.error().message();
  EXPECT_EQ(waveform->skippedLines, 0);
  const auto counter = waveform->findVariable("top.counter").value();
  const auto trigger = waveform->findVariable("quarnel_la.trigger").value();
  const auto flag = waveform->findVariable("top.u.flag").value();
  EXPECT_EQ(counter.width, 8);
  // One sample at 100 MHz lasts 10000 ps. Sample 5, for instance, is looked up at 50000 ps and
  // must show counter 15, flag 1 and trigger 1.
  for (std::uint64_t i = 0; i < 16; ++i) {
    const auto at = i * 10'000;
    EXPECT_EQ(waveform->traces[counter.trace].valueAtTime(at)->content,
              Waveform::Value::bits(capture.laneBits(static_cast<std::int64_t>(i), 0, 8)).content);
    EXPECT_EQ(waveform->traces[flag.trace].valueAtTime(at), Waveform::Value::scalar(i & 1 ? Waveform::Logic::one : Waveform::Logic::zero));
    EXPECT_EQ(waveform->traces[trigger.trace].valueAtTime(at),
              Waveform::Value::scalar(i == 5 ? Waveform::Logic::one : Waveform::Logic::zero));
  }
}

}  // namespace
}  // namespace quarnel
