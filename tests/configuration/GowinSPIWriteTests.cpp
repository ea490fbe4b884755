/*
 * Drives complete SPI flash writes on a simulated GW2A and its flash: with the bitstream, with
 * data images, or with data alone. A write erases the SRAM, identifies the flash, erases blocks,
 * programs pages in batches of 16, reads the data back, and restarts the chip to check its status
 * and USERCODE. The tests compare the returned outcome with the flash's contents and counters and
 * with the log and progress kept by the FlashRig. Flash faults go in through the SPI options and
 * must be set before the rig is built.
 */
#include "configuration/GowinFlashRig.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using test::FlashRig;
using test::patterned;
using SPIFailure = GowinConfiguration::Failure;
using Restart = GowinConfiguration::Restart;
using Region = GowinConfiguration::FlashRegion;
using Phase = GowinConfiguration::Phase;
using SPIReport = FlashRig::Report;

constexpr std::uint32_t gw2a = 0x0000081B;

// Small enough for a single 64 KiB block, which the block counts below rely on.
GowinBitstream spiFile() { return FlashRig::parsed({.idcode = gw2a, .frames = 40, .frameData = 468}); }
// A stream of any length, filled with a pattern instead of being parsed. It is used where the size
// alone leads to a refusal.
GowinBitstream spiStream(std::size_t bytes) {
  GowinBitstream bitstream;
  bitstream.idcode = gw2a;
  bitstream.stream = patterned(std::int64_t(bytes), 7);
  bitstream.usercode = 0x1234;
  return bitstream;
}
// Both images start on a 64 KiB block. The second is longer than one block, so it takes two, and
// neither ends on a page boundary.
const std::vector<Region> spiImages{{"font", 0x100000, patterned(1000, 1)}, {"table", 0x180000, patterned(70000, 2)}};

TEST(GowinSPIWrite, WritesTheBitstreamAndTheImagesAndTheChipStartsFromThem) {
  FlashRig rig(spiFile(), gw2a);
  const auto written = rig.spi(true, spiImages);
  ASSERT_TRUE(written) << written.error().text();
  auto& flash = rig.gowin.spiFlash();
  const auto& stream = rig.bitstream.stream;
  EXPECT_EQ(flash.read(0, std::int64_t(stream.size())), stream);
  EXPECT_EQ(flash.read(0x100000, 1000), spiImages[0].bytes);
  EXPECT_EQ(flash.read(0x180000, 70000), spiImages[1].bytes);
  EXPECT_EQ(flash.read(0x100000 + 1000, 1), Bytes{0xFF}) << "the rest of a short page stays erased";
  // One block for the bitstream, one for "font" and two for the 70,000 bytes of "table".
  EXPECT_EQ(flash.counters().blocksErased, 4);
  // A flash ignores commands that reach it while it is busy, so a single one counted here would
  // mean lost data.
  EXPECT_EQ(flash.counters().ignoredWhileBusy, 0);
  EXPECT_EQ(written->usercode & 0xFFFF, 0xABCDu);
  EXPECT_FALSE(written->reloaded);

  // Each part is rounded up to whole pages by itself: 1000 bytes take 4 pages and 70,000 take 274.
  const auto pages = (std::int64_t(stream.size()) + 255) / 256 + 4 + 274;
  const auto bytes = std::int64_t(stream.size()) + 71000;
  EXPECT_EQ(rig.log, (std::vector<std::string>{
                         "Status before: 0x00011000 (Gowin VLD, POR)",
                         "SPI flash: ID EF4017, status 0x00 (each the majority of 21)",
                         "Erasing 4 blocks of the Winbond W25Q64 (not checked on hardware)",
                         fmt::format("Writing {} pages ({} bytes) at 6000 kHz", pages, bytes),
                         "Read back 2 data images 3 \u00d7 and took each byte's majority: all equal (0 single "
                         "readings differed)",
                         "Status after RELOAD: " + written->statusAfter.description(),
                     }));
  // The total changes within the phase, from 1 to 4, so whoever shows this progress can't take the
  // first total as fixed.
  EXPECT_EQ(rig.reports(Phase::erase), (std::vector<SPIReport>{{0, 1, Phase::erase},
                                                            {1, 4, Phase::erase},
                                                            {2, 4, Phase::erase},
                                                            {3, 4, Phase::erase},
                                                            {4, 4, Phase::erase}}));
  const auto writes = rig.reports(Phase::write);
  EXPECT_EQ(writes.front(), (SPIReport{0, pages, Phase::write}));
  EXPECT_EQ(writes[1], (SPIReport{16, pages, Phase::write}));
  EXPECT_EQ(writes.back(), (SPIReport{pages, pages, Phase::write}));
  // 278 is 4 + 274: only the data images are read back, and the bitstream is judged by the chip's
  // start.
  EXPECT_EQ(rig.reports(Phase::verify).back(), (SPIReport{278, 278, Phase::verify}));
  EXPECT_EQ(rig.reports(Phase::reload), (std::vector<SPIReport>{{0, 1, Phase::reload}, {1, 1, Phase::reload}}));
  EXPECT_TRUE(rig.chip->violations().empty());
}

TEST(GowinSPIWrite, DataAloneLeavesTheBitstreamAndAcceptsAnotherDesign) {
  // With data alone the design already in the flash is kept, and its USERCODE needn't be that of
  // the rig's file. The same mismatch is a failure when the bitstream is written.
  FlashRig rig(spiFile(), gw2a, {.foreignDesignUsercode = 0x00005678});
  const Bytes other = patterned(20000, 9);
  rig.gowin.spiFlash().load(0, other);
  // Zero passes skip the read-back, so no verify report may appear.
  const auto written = rig.spi(false, {spiImages[0]}, 0);
  ASSERT_TRUE(written) << written.error().text();
  EXPECT_EQ(written->usercode, 0x00005678u);
  EXPECT_EQ(rig.gowin.spiFlash().read(0, 20000), other);
  EXPECT_EQ(rig.gowin.spiFlash().read(0x100000, 1000), spiImages[0].bytes);
  EXPECT_TRUE(rig.reports(Phase::verify).empty());
  EXPECT_EQ(rig.log[2], "Erasing 1 blocks of the Winbond W25Q64 (not checked on hardware)");

  // An earlier CRC error is cleared first; an empty list writes nothing.
  FlashRig crc(spiFile(), gw2a, {.initialStatus = 0x00011001});
  // This run writes no bitstream, so the design the chip restarts from is put into the flash
  // beforehand.
  crc.gowin.spiFlash().load(0, crc.bitstream.stream);
  const auto nothing = crc.spi(false, {});
  ASSERT_TRUE(nothing) << nothing.error().text();
  EXPECT_TRUE(nothing->reloaded);
  EXPECT_TRUE(crc.log[1].starts_with("Cleared the CRC error: ")) << crc.log[1];
  // The line about the cleared error moves the later ones down by one.
  EXPECT_EQ(crc.log[3], "Erasing 0 blocks of the Winbond W25Q64 (not checked on hardware)");
  EXPECT_EQ(crc.log[4], "Writing 0 pages (0 bytes) at 6000 kHz");
}

// Refusals before anything is erased: before the board is touched, or after
// the SRAM erase, when the chip is restarted from its unchanged flash.
TEST(GowinSPIWrite, RefusalsLeaveTheFlashAsItWas) {
  struct Case {
    const char* what;
    GowinBitstream bitstream;
    std::vector<Region> regions;
    test::SimulatedSPIFlash::Options spi;
    SPIFailure failure;
  };
  // Restart tells whether the SRAM was already erased. The flash's ID, protection and size are
  // known only after that, so those refusals restart the chip, while an offset inside a block is
  // seen from the region alone. In numbers, 0x7F0000 + 65,537 = 0x800001, one byte past an 8 MiB
  // flash, and 4,194,305 is one byte more than 4 MiB.
  const Case cases[] = {
      {"unknown flash", spiFile(), {}, {.jedec = {0xC2, 0x20, 0x16}},
       {SPIFailure::SPIFlashUnknown{{0xC2, 0x20, 0x16}, Restart::restarted}}},
      {"protected", spiFile(), {}, {.status = 0x1C}, {SPIFailure::SPIFlashProtected{0x1C, Restart::restarted}}},
      {"too small", spiStream(4'194'305), {}, {.jedec = {0xEF, 0x40, 0x16}},
       {SPIFailure::SPIFlashTooSmall{4'194'305, 4'194'304, Restart::restarted}}},
      {"past the flash's end", spiFile(), {{"big", 0x7F0000, Bytes(65537, 1)}}, {},
       {SPIFailure::FlashDataIssue{{FlashData::Issue::PastFlashEnd{"big", 0x800001, 0x800000}}, Restart::restarted}}},
      {"off a block", spiFile(), {{"odd", 0x108000, Bytes(10, 1)}}, {},
       {SPIFailure::FlashDataIssue{{FlashData::Issue::NotOnBlock{"odd", 0x108000}}, Restart::notNeeded}}},
  };
  for (const auto& c : cases) {
    FlashRig rig(c.bitstream, gw2a, {}, c.spi);
    // The flash gets a design first, since a refused write restarts the chip from whatever the
    // flash holds.
    rig.gowin.spiFlash().load(0, rig.bitstream.stream);
    // Forgets the traffic of setting up the rig, so the check for no writes covers the refused
    // operation alone.
    rig.chip->clearWrites();
    const auto written = rig.spi(true, c.regions);
    ASSERT_FALSE(written) << c.what;
    EXPECT_EQ(written.error(), c.failure) << c.what << ": " << written.error().text();
    EXPECT_EQ(rig.gowin.spiFlash().counters().blocksErased, 0) << c.what;
    const bool touched = c.failure != SPIFailure{SPIFailure::FlashDataIssue{
                                          {FlashData::Issue::NotOnBlock{"odd", 0x108000}}, Restart::notNeeded}};
    // One RELOAD is the restart. The region off a block must cause none, as the running design was
    // never disturbed.
    EXPECT_EQ(rig.gowin.model().reloads, touched ? 1 : 0) << c.what;
    if (!touched) { EXPECT_TRUE(rig.chip->writes().empty()) << c.what; }
  }
}

TEST(GowinSPIWrite, TheReadBackTakesEachBytesMajority) {
  // 300 bytes are read in two chunks, 256 and 44 bytes, and the second starts at 0x100100.
  const Region image{"font", 0x100000, patterned(300, 3)};
  struct Case {
    const char* what;
    int passes;
    std::vector<std::int64_t> noisyReads;  // readings of the second chunk that come back wrong
    std::optional<std::int64_t> differs;
    int differing;
  };
  // Readings are counted from 0, and the passes over one chunk follow each other. Three passes
  // give the first chunk readings 0 to 2 and the second 3 to 5; a single pass gives the second
  // chunk reading 1. With {3} two right readings outvote one, while with {3, 4} the two wrong ones
  // agree and win.
  const Case cases[] = {
      {"one of three wrong", 3, {3}, std::nullopt, 1},
      {"two of three wrong", 3, {3, 4}, 0x100100 + 5, 0},
      {"single reading", 1, {1}, 0x100100 + 5, 0},
      {"all right", 3, {}, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    test::SimulatedSPIFlash::Options spi;
    spi.readNoise = [&](std::int64_t read, std::int64_t address) -> std::uint8_t {
      // Only byte 5 of the second chunk is disturbed, and by the same value each time, so wrong
      // readings match each other and can form a majority.
      return address == 0x100100 + 5 && std::ranges::count(c.noisyReads, read) ? 0x25 : 0;
    };
    FlashRig rig(spiFile(), gw2a, {}, spi);
    const auto written = rig.spi(true, {image}, c.passes);
    if (c.differs) {
      ASSERT_FALSE(written) << c.what;
      EXPECT_EQ(written.error(), (SPIFailure{SPIFailure::DataDiffers{"font", *c.differs}})) << written.error().text();
      continue;
    }
    ASSERT_TRUE(written) << c.what << ": " << written.error().text();
    // A reading that was outvoted doesn't fail the write but is counted in the log.
    EXPECT_EQ(rig.log[4], fmt::format("Read back 1 data image {} \u00d7 and took each byte's majority: all equal ({} "
                                      "single readings differed)",
                                      c.passes, c.differing))
        << c.what;
  }
}

// A flash slower than its table: an erase that doesn't end, pages sent
// while it is still busy.
TEST(GowinSPIWrite, ABusyFlashIsWaitedForAndReportedWhenItStaysBusy) {
  FlashRig slowErase(spiFile(), gw2a, {}, {.blockEraseTime = 1s});
  // The engine waits up to four times this value, 400 ms here, and the erase takes a second. The
  // failure names the block's address, 0, and the last status, 0x03, in which the flash's busy bit
  // is still set.
  slowErase.settings.spiBlockEraseWait = 100ms;
  const auto erase = slowErase.spi(true, {});
  ASSERT_FALSE(erase);
  EXPECT_EQ(erase.error(), (SPIFailure{SPIFailure::SPIFlashBusy{"block erase", 0, 0x03}})) << erase.error().text();
  EXPECT_EQ(slowErase.gowin.spiFlash().counters().pagesProgrammed, 0);

  // An erase that takes longer than the table's wait but ends within four
  // times it is waited for: no page reaches a busy flash.
  FlashRig longer(spiFile(), gw2a, {}, {.blockEraseTime = 300ms});
  // 300 ms is beyond the single wait but within the 400 ms limit.
  longer.settings.spiBlockEraseWait = 100ms;
  ASSERT_TRUE(longer.spi(true, {spiImages[0]}, 0));
  EXPECT_EQ(longer.gowin.spiFlash().counters().ignoredWhileBusy, 0);
  EXPECT_EQ(longer.gowin.spiFlash().read(0x100000, 1000), spiImages[0].bytes);

  // Pages a little or much slower than the table's wait: either way the
  // first page's status read shows it, whatever pages a batch lost.
  for (const auto slow : {4ms, 10ms}) {
    FlashRig slowPages(spiFile(), gw2a, {}, {.pageProgramTime = slow});
    // The read-back is off, so only the status read can reveal the lost pages.
    const auto pages = slowPages.spi(false, {spiImages[1]}, 0);
    ASSERT_FALSE(pages);
    // The address is that of the first page, although later pages of the batch are the ones that
    // were ignored.
    EXPECT_EQ(pages.error(), (SPIFailure{SPIFailure::SPIFlashBusy{"page write", 0x180000, 0x03}}))
        << pages.error().text();
    EXPECT_GT(slowPages.gowin.spiFlash().counters().ignoredWhileBusy, 0) << "pages were lost";
  }
}

TEST(GowinSPIWrite, StopsAndFailedStarts) {
  FlashRig between(spiFile(), gw2a);
  between.onProgress = [&](const SPIReport& r) {
    // Reports of other phases can also have 16 done, so the phase is checked too.
    if (std::get<2>(r) == Phase::write && std::get<0>(r) == 16) between.stop.request_stop();
  };
  EXPECT_EQ(between.spi(true, {}).error(), SPIFailure::scan(JTAGScanFailure::cancelled()));
  EXPECT_EQ(between.gowin.spiFlash().counters().pagesProgrammed, 16);

  FlashRig booting(spiFile(), gw2a);
  booting.onSleep = [&](GowinClock::Duration d) {
    // A sleep of this length is the pause between two looks at the starting chip, so the stop
    // falls after the flash is written and before the result is known. That gives CheckCancelled
    // and not a cancelled scan.
    if (d == booting.settings.spiBootPoll) booting.stop.request_stop();
  };
  // Keeps the chip starting long enough for the engine to reach such a pause.
  booting.gowin.model().bootTime = 300ms;
  EXPECT_EQ(booting.spi(true, {}).error(), (SPIFailure{SPIFailure::CheckCancelled{}}));

  struct Case {
    const char* what;
    test::SimulatedGowin::Faults faults;
    SPIFailure failure;
  };
  // The flash is written completely in these cases and only the start goes wrong. The first status
  // has DONE final clear, the second has it set next to the CRC error, and the third chip starts
  // with a USERCODE other than the file's 0xABCD.
  const Case cases[] = {
      {"never DONE", {.neverDone = true}, {SPIFailure::NotDone{{0x00011020}}}},
      {"DONE with a CRC error", {.crcErrorAfterLoad = true}, {SPIFailure::Rejected{{0x00017021}}}},
      {"another USERCODE", {.usercode = 0x1234}, {SPIFailure::ChecksumMismatch{0xABCD, 0x1234}}},
  };
  for (const auto& c : cases) {
    FlashRig rig(spiFile(), gw2a, c.faults);
    const auto written = rig.spi(true, {});
    ASSERT_FALSE(written) << c.what;
    EXPECT_EQ(written.error(), c.failure) << c.what << ": " << written.error().text();
  }
}

}  // namespace
}  // namespace quarnel
