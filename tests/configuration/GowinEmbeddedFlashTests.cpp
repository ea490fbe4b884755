/*
 * Checks how a bitstream is laid out as an embedded flash image, how its pages become JTAG scans,
 * and how a complete write behaves on a simulated chip. The layout tests call the static helpers
 * directly; the others build a FlashRig, run embedded() and read the outcome, log, progress and
 * flash contents from it. A write passes through erase, page writes in batches of 16, RELOAD and a
 * final check of status and USERCODE. Stops are placed through the rig's progress and sleep hooks,
 * so they fall at an exact step and don't depend on timing.
 */
#include "configuration/GowinFlashRig.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using test::FlashRig;
using test::GowinFSGenerator;
using EmbeddedFailure = GowinConfiguration::Failure;
using Phase = GowinConfiguration::Phase;
using EmbeddedReport = FlashRig::Report;

// The version bits are zero here, while generatorFor() makes files with a version of 1; the two
// still count as the same chip.
constexpr std::uint32_t gw1n9 = 0x0100581B;

// A bitstream put together without parsing, with no checksum or usercode set. It serves for image
// layouts and for refusals that come before those matter.
GowinBitstream embeddedStream(std::size_t bytes, std::uint32_t idcode = gw1n9) {
  GowinBitstream bitstream;
  bitstream.idcode = idcode;
  bitstream.stream.assign(bytes, 0x5A);
  return bitstream;
}

// Frames enough that the image takes `pages` pages.
GowinFSGenerator generatorFor(std::int64_t pages) {
  // Tries frame counts upwards. A frame adds 240 + 8 = 248 bytes, less than a page, so no page
  // count is skipped on the way. One frame already takes two pages, so asking for a single page
  // would never return.
  for (std::int64_t frames = 1;; ++frames) {
    GowinFSGenerator generator{.idcode = 0x1100581B, .frames = frames, .frameData = 240};
    const auto image = GowinConfiguration::embeddedFlashImage(FlashRig::parsed(generator));
    if (std::int64_t(image.size()) / 256 == pages) return generator;
  }
}

// The image is a 24-byte header, "GW1N" and 20 bytes 0xFF, followed by the stream and 0xFF up to a
// page end. A stream of 232 bytes therefore fills one page exactly, 233 need a second, and an
// empty one still gives a page.
TEST(GowinEmbeddedFlash, ImagesArePaddedToWholePages) {
  struct Case {
    std::size_t stream;
    std::size_t image;
  };
  for (const auto& c : {Case{232, 256}, Case{233, 512}, Case{0, 256}}) {
    const auto image = GowinConfiguration::embeddedFlashImage(embeddedStream(c.stream));
    ASSERT_EQ(image.size(), c.image) << c.stream;
    EXPECT_EQ(Bytes(image.begin(), image.begin() + 4), (Bytes{'G', 'W', '1', 'N'}));
    EXPECT_EQ(Bytes(image.begin() + 4, image.begin() + 24), Bytes(20, 0xFF));
    // Only the full page ends in a byte of the stream, 0x5A; the other two end in padding.
    EXPECT_EQ(image.back(), c.stream == 232 ? 0x5A : 0xFF);
  }
  // The GW1N-1 pauses after pages and erases with 65 shifts; the others
  // pause after every word.
  const auto image = GowinConfiguration::embeddedFlashImage(embeddedStream(500));
  const auto count = [](const std::vector<JTAGScan>& scans, auto predicate) {
    return std::ranges::count_if(scans, predicate);
  };
  const auto isIdle = [](std::int64_t clocks) {
    return [clocks](const JTAGScan& s) { return s == JTAGScan::idle(clocks); };
  };
  // Page 1 covers image bytes 256 to 511. Its 64 words give the 64 pauses of 40 clocks counted
  // below, whereas the other chip has a single pause of 6008 clocks at the end of the page.
  const auto nine = GowinConfiguration::embeddedFlashPageScans(1, *GowinFlashChip::forIDCODE(gw1n9), image);
  const auto one = GowinConfiguration::embeddedFlashPageScans(1, *GowinFlashChip::forIDCODE(0x0900281B), image);
  EXPECT_EQ(count(nine, isIdle(40)), 64);
  EXPECT_EQ(count(nine, isIdle(6008)), 0);
  EXPECT_EQ(count(one, isIdle(40)), 0);
  EXPECT_EQ(one.back(), JTAGScan::idle(6008));
  EXPECT_EQ(nine[4], JTAGScan::idle(312)) << "pages after the first wait before their address";
  // The address counts 4-byte words, lowest byte first: page 1 starts at word 1 × 64.
  EXPECT_EQ(nine[5], JTAGScan::dr(Bytes{64, 0, 0, 0}, 32));
  // The four bytes of a word are sent in reverse, the last one in the image first.
  EXPECT_EQ(nine[7], JTAGScan::dr(Bytes{image[259], image[258], image[257], image[256]}, 32));
}

TEST(GowinEmbeddedFlash, WritesTheFlashAndTheChipStartsFromIt) {
  // 17 pages are one more than a batch, so the write reports 16 and then 17.
  FlashRig rig(FlashRig::parsed(generatorFor(17)), gw1n9);
  const auto written = rig.embedded();
  ASSERT_TRUE(written) << written.error().text();
  const auto image = GowinConfiguration::embeddedFlashImage(rig.bitstream);
  EXPECT_EQ(rig.gowin.embeddedFlash(std::int64_t(image.size())), image);
  // Compared in the low 16 bits only, against the usercode the generated file carries.
  EXPECT_EQ(written->usercode & 0xFFFF, 0xABCDu);
  EXPECT_FALSE(written->reloaded);
  EXPECT_TRUE(written->statusAfter.has(GowinConfiguration::doneFinal));
  EXPECT_EQ(rig.log, (std::vector<std::string>{"Status before: 0x00011000 (Gowin VLD, POR)",
                                              "Flash erase 1: 0x00011020 (memory erase, Gowin VLD, POR)",
                                              "Writing 17 pages (4352 bytes) at 6000 kHz",
                                              "Status after RELOAD: " + written->statusAfter.description()}));
  EXPECT_EQ(rig.progress, (std::vector<EmbeddedReport>{{0, 1, Phase::erase},
                                               {1, 1, Phase::erase},
                                               {0, 17, Phase::write},
                                               {16, 17, Phase::write},
                                               {17, 17, Phase::write},
                                               {0, 1, Phase::reload},
                                               {1, 1, Phase::reload}}));
  // Each page is 64 words of 4 bytes. More words would mean that a page was written twice.
  EXPECT_EQ(rig.gowin.model().embeddedWords, 17 * 64);
  EXPECT_TRUE(rig.chip->violations().empty());

  // The page clock is the chip's highest; an earlier error is cleared first.
  FlashRig capped(FlashRig::parsed({.idcode = 0x0100481B}), 0x0100481B, {.initialStatus = 0x00011001});
  const auto slower = capped.embedded();
  ASSERT_TRUE(slower) << slower.error().text();
  EXPECT_TRUE(slower->reloaded);
  EXPECT_TRUE(capped.log[1].starts_with("RELOAD cleared the last load's error: ")) << capped.log[1];
  EXPECT_TRUE(capped.log[3].starts_with("Writing ") && capped.log[3].ends_with(" at 2500 kHz")) << capped.log[3];
}

// The erase is repeated while the status says that the flash isn't empty, at most ten times. A
// passesNeeded of 0 stands for a flash that never becomes empty.
TEST(GowinEmbeddedFlash, EraseIsRepeatedUntilTheFlashReadsEmpty) {
  struct Case {
    int passesNeeded;
    std::size_t lines;
    bool ok;
  };
  for (const auto& c : {Case{1, 1, true}, Case{3, 3, true}, Case{0, 10, false}}) {
    FlashRig rig(FlashRig::parsed({.idcode = gw1n9}), gw1n9, {.embeddedErasePasses = c.passesNeeded});
    const auto written = rig.embedded();
    const auto erases = std::ranges::count_if(rig.log, [](const auto& l) { return l.starts_with("Flash erase "); });
    EXPECT_EQ(erases, std::ptrdiff_t(c.lines)) << c.passesNeeded;
    EXPECT_EQ(bool(written), c.ok) << c.passesNeeded;
    if (!c.ok) {
      // Compared with the 0x00011020 of a successful erase, bit 17 is set as well.
      EXPECT_EQ(written.error(), (EmbeddedFailure{EmbeddedFailure::FlashEraseFailed{
                                     GowinConfiguration::Status{0x00031020}}}));
      EXPECT_EQ(rig.gowin.model().embeddedWords, 0) << "nothing is written to a flash that isn't empty";
    }
  }
}

TEST(GowinEmbeddedFlash, EachRefusalAndFailedCheck) {
  const auto checksum = FlashRig::parsed({.idcode = gw1n9}).checksum;
  const auto file = FlashRig::parsed({.idcode = gw1n9});
  struct Case {
    const char* what;
    GowinBitstream bitstream;
    std::uint32_t chipIDCODE;
    test::SimulatedGowin::Faults faults;
    EmbeddedFailure failure;
  };
  // The rows follow the order in which a write can fail, from refusals to the checks after RELOAD.
  // NotDone shows DONE final, bit 13, clear; Rejected shows it set together with bit 0, the CRC
  // error. The expected USERCODE is the file's own 0xABCD and not its checksum, unlike in an SRAM
  // load.
  const Case cases[] = {
      {"no record", embeddedStream(300, 0x0000281B), 0x0000281B, {}, {EmbeddedFailure::FlashUnsupported{0x0000281B}}},
      {"another chip", file, 0x0100481B, {}, {EmbeddedFailure::WrongChip{gw1n9, 0x0100481B}}},
      {"not ready", file, gw1n9, {.initialStatus = 0x00000001}, {EmbeddedFailure::NotReady{{0x00000001}}}},
      {"never DONE", file, gw1n9, {.neverDone = true}, {EmbeddedFailure::NotDone{{0x00011020}}}},
      {"DONE with a CRC error", file, gw1n9, {.crcErrorAfterLoad = true}, {EmbeddedFailure::Rejected{{0x00017021}}}},
      {"another USERCODE", file, gw1n9, {.usercode = 0x0000ABCEu},
       {EmbeddedFailure::ChecksumMismatch{0xABCD, 0x0000ABCE}}},
  };
  for (const auto& c : cases) {
    FlashRig rig(c.bitstream, c.chipIDCODE, c.faults);
    // Drops what building the rig sent, so an empty list afterwards means that the refused write
    // itself sent nothing.
    rig.chip->clearWrites();
    const auto written = rig.embedded();
    ASSERT_FALSE(written) << c.what;
    EXPECT_EQ(written.error(), c.failure) << c.what << ": " << written.error().text();
    // A chip without a record is refused from the file alone, before the board is touched.
    if (c.bitstream.idcode == 0x0000281B) { EXPECT_TRUE(rig.chip->writes().empty()) << c.what; }
  }
  // The file's checksum stands in for a missing USERCODE.
  FlashRig plain(FlashRig::parsed({.idcode = gw1n9, .usercode = std::nullopt}), gw1n9);
  const auto written = plain.embedded();
  ASSERT_TRUE(written) << written.error().text();
  EXPECT_EQ(written->usercode & 0xFFFF, checksum);
}

TEST(GowinEmbeddedFlash, AStopBetweenBatchesOrInTheLastWait) {
  FlashRig between(FlashRig::parsed(generatorFor(40)), gw1n9);
  between.onProgress = [&](const EmbeddedReport& r) {
    // The request comes with the report of the first 16 pages. That batch is already in the flash
    // and no further one is started, hence 16 × 64 words.
    if (r == EmbeddedReport{16, 40, Phase::write}) between.stop.request_stop();
  };
  const auto cut = between.embedded();
  EXPECT_EQ(cut.error(), EmbeddedFailure::scan(JTAGScanFailure::cancelled()));
  EXPECT_EQ(between.gowin.model().embeddedWords, 16 * 64);

  // A stop that cuts the wait after RELOAD short leaves a whole flash that
  // was not checked, not one that fails to start.
  FlashRig last(FlashRig::parsed({.idcode = gw1n9}), gw1n9);
  // The value also marks this one wait for the hook below, so it must differ from the other sleeps
  // of the write.
  last.settings.flashReloadWait = 600ms;
  last.onSleep = [&](GowinClock::Duration d) {
    // The hook runs before the sleep begins, so the wait starts with the stop already requested.
    if (d == 600ms) last.stop.request_stop();
  };
  const auto unchecked = last.embedded();
  EXPECT_EQ(unchecked.error(), (EmbeddedFailure{EmbeddedFailure::CheckCancelled{}})) << unchecked.error().text();
  const auto image = GowinConfiguration::embeddedFlashImage(last.bitstream);
  EXPECT_EQ(last.gowin.embeddedFlash(std::int64_t(image.size())), image);
}

}  // namespace
}  // namespace quarnel
