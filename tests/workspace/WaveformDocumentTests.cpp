#include "workspace/WaveformDocument.hpp"

#include "readout/VCDWriter.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <bitset>
#include <fstream>
#include <limits>
#include <mutex>
#include <thread>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

constexpr std::string_view vcd = R"($timescale 1ns $end
$scope module tb $end
$var wire 1 ! clk $end
$var wire 8 " count [7:0] $end
$var parameter 32 # W $end
$scope module dut $end
$var wire 1 $ q $end
$upscope $end
$upscope $end
$enddefinitions $end
#0
0!
b0 "
0$
#5
1!
#10
0!
b1 "
1$
#20
b11111111 "
#30
)";

struct Document {
  test::TempFolder folder;
  ManualExecutor main;
  fs::path file = folder.write("sim/tb.vcd", vcd);
  fs::path viewFile = folder.path() / ".quarnel" / "waves" / "sim" / "tb.vcd.json";
  std::shared_ptr<WaveformDocument> document = std::make_shared<WaveformDocument>(file, viewFile, folder.path());

  /// Loads and waits; false when the load did not end in time.
  bool load() {
    bool done = false;
    document->load(main, [&] { done = true; });
    return test::pumpUntil(main, [&] { return done; });
  }
  /// Compares and waits; false when it did not end in time.
  bool compare(const fs::path& other) {
    bool done = false;
    document->compare(main, other, [&] { done = true; });
    return test::pumpUntil(main, [&] { return done; });
  }
  WaveformSavedView saved() const { return WaveformSavedView::read(viewFile).value_or(WaveformSavedView{}); }
};

TEST(WaveformDocument, FirstOpeningShowsTheDefaultRowsAndWritesTheViewOnceAfterABurst) {
  Document d;
  ASSERT_TRUE(d.load());
  ASSERT_TRUE(*d.document->waveform);
  EXPECT_EQ(*d.document->shown, (Strings{"tb.clk", "tb.count"}));
  EXPECT_FALSE(*d.document->isLoading);
  d.main.advance(300ms);
  d.document->setCursor(3);
  d.main.advance(300ms);
  d.document->setCursor(7);
  d.main.advance(499ms);
  EXPECT_FALSE(fs::exists(d.viewFile));
  d.main.advance(1ms);
  ASSERT_TRUE(fs::exists(d.viewFile));
  EXPECT_EQ(d.saved().cursor, 7);
  EXPECT_EQ(d.saved().signals.size(), 2u);
  fs::remove(d.viewFile);
  d.main.advance(2s);
  EXPECT_FALSE(fs::exists(d.viewFile));  // one write for the whole burst
  d.document->saveViewNow();
  EXPECT_FALSE(fs::exists(d.viewFile));  // nothing pending, nothing written
}

// Icarus lists a scope's nets before its variables, each by name; the rows
// open in the order the testbench declares them, what it doesn't name last
// in the dump's order.
TEST(WaveformDocument, DefaultRowsFollowTheSourceDeclarations) {
  Document d;
  std::vector<std::string> asked;
  d.document->declarationOrder = [&](const std::string& scope) {
    asked.push_back(scope);
    return Strings{"reset", "count", "W"};
  };
  ASSERT_TRUE(d.load());
  EXPECT_EQ(asked, Strings{"tb"});
  EXPECT_EQ(*d.document->shown, (Strings{"tb.count", "tb.clk"}));
  // A reload keeps the rows as they are.
  d.document->moveSignal(0, 1);
  ASSERT_TRUE(d.load());
  EXPECT_EQ(*d.document->shown, (Strings{"tb.clk", "tb.count"}));
}

// An analyzer capture opens with the marker on its trigger sample: sample
// 2 of a 100 MHz capture, so 20 ns in; any other dump gets no marker.
TEST(WaveformDocument, AnAnalyzerCaptureOpensAtItsTrigger) {
  LACapture capture;
  capture.layout.lanes = {{"u_core.count", 0, 4}};
  capture.layout.clock = "clk";
  capture.layout.clockHz = 100'000'000;
  capture.bytesPerSample = 1;
  capture.data = {0x1, 0x2, 0x3, 0x4};
  capture.triggerIndex = 2;
  Document doc;
  const auto file = doc.folder.write("build/.reports/la/capture.vcd", VCDWriter::write(capture, "top", Date{}, "UART /dev/ttyUSB1"));
  Document opened;
  opened.document = std::make_shared<WaveformDocument>(file, std::nullopt);
  ASSERT_TRUE(opened.load());
  EXPECT_EQ(*opened.document->marker, 20'000.0) << "picoseconds";
  ASSERT_TRUE(doc.load());
  EXPECT_FALSE(*doc.document->marker);
}

TEST(WaveformDocument, ClosingWithinTheDelayStillWrites) {
  Document d;
  ASSERT_TRUE(d.load());
  d.document->setMarker(4);
  d.document->saveViewNow();
  EXPECT_EQ(d.saved().marker, 4);
}

TEST(WaveformDocument, RestoresTheSavedViewAgainstTheWaveform) {
  Document d;
  WaveformSavedView view;
  view.signals = {{"tb.dut.q", ValueFormat::Radix::binary, std::nullopt},
                  {"tb.gone", ValueFormat::Radix::signed_, std::nullopt},
                  {"tb.dut.q", ValueFormat::Radix::ascii, std::nullopt}};
  view.cursor = 10;
  view.marker = 99;
  view.start = 4;
  view.ticksPerPoint = 0.5;
  ASSERT_TRUE(view.save(d.viewFile, d.folder.path()));
  ASSERT_TRUE(d.load());
  EXPECT_EQ(*d.document->shown, (Strings{"tb.dut.q"})) << "one row a signal";
  EXPECT_EQ(d.document->radix("tb.dut.q"), ValueFormat::Radix::binary);  // the first entry wins
  EXPECT_EQ(*d.document->cursor, 10);
  EXPECT_EQ(*d.document->marker, std::nullopt);  // beyond the end
  EXPECT_EQ(d.document->restoredViewport, (WaveformDocument::Span{4, 0.5}));
}

TEST(WaveformDocument, AnOldViewsRowsOfACutNameShowTheElementsWithTheirRadixes) {
  Document d;
  d.folder.write("sim/tb.vcd", "$scope module tb $end\n$var wire 4 ! mem[0] [3:0] $end\n$var wire 4 \" mem[1] [3:0] $end\n"
                               "$upscope $end\n$enddefinitions $end\n#0\nb1 !\nb10 \"\n");
  WaveformSavedView view;
  view.signals = {{"tb.mem", ValueFormat::Radix::binary, std::nullopt}, {"tb.mem", ValueFormat::Radix::signed_, std::nullopt}};
  ASSERT_TRUE(view.save(d.viewFile, d.folder.path()));
  ASSERT_TRUE(d.load());
  EXPECT_EQ(*d.document->shown, (Strings{"tb.mem[0]", "tb.mem[1]"}));
  EXPECT_EQ(d.document->radix("tb.mem[0]"), ValueFormat::Radix::binary);
  EXPECT_EQ(d.document->radix("tb.mem[1]"), ValueFormat::Radix::signed_);
  // One row of the name: the array, the elements no row took after it.
  Document one;
  one.folder.write("sim/tb.vcd", "$scope module tb $end\n$var wire 4 ! mem[0] [3:0] $end\n$var wire 4 \" mem[1] [3:0] $end\n"
                                 "$var wire 4 # mem[2] [3:0] $end\n$var wire 1 $ q $end\n$upscope $end\n$enddefinitions $end\n");
  view.signals = {{"tb.mem", ValueFormat::Radix::binary, std::nullopt}, {"tb.q", std::nullopt, std::nullopt}};
  ASSERT_TRUE(view.save(one.viewFile, one.folder.path()));
  ASSERT_TRUE(one.load());
  EXPECT_EQ(*one.document->shown, (Strings{"tb.mem[0]", "tb.mem[1]", "tb.mem[2]", "tb.q"}));
  EXPECT_EQ(one.document->radix("tb.mem[2]"), ValueFormat::Radix::binary);
}

// A row named by an array (of one-bit elements, which old views never cut)
// or by a scope (a struct element's, as Verilator writes arrays of structs)
// shows what it holds, whether a saved view or an addition names it, the
// saved row's radix on each; a name of nothing, or of several signals, is
// said as such, and adds no row.
TEST(WaveformDocument, ARowNamedByAnArrayOrAScopeShowsWhatItHolds) {
  const std::string dump =
      "$scope module TOP $end\n$scope module top $end\n$var wire 1 ! bits[0] $end\n$var wire 1 \" bits[1] $end\n"
      "$scope struct pkts[0] $end\n$var wire 4 # a [3:0] $end\n$var wire 1 $ b $end\n$upscope $end\n"
      "$scope struct pkts[1] $end\n$var wire 4 % a [3:0] $end\n$var wire 1 & b $end\n$upscope $end\n"
      "$upscope $end\n$upscope $end\n$enddefinitions $end\n#0\n0!\n1\"\nb1 #\n0$\nb10 %\n1&\n";
  const struct {
    std::string name;
    Strings rows;
    Strings fits = {};
  } cases[] = {
      {"TOP.top.bits", {"TOP.top.bits[0]", "TOP.top.bits[1]"}},
      {"TOP.top.pkts[1]", {"TOP.top.pkts[1].a", "TOP.top.pkts[1].b"}},
      {"TOP.top.pkts", {"TOP.top.pkts[0].a", "TOP.top.pkts[0].b", "TOP.top.pkts[1].a", "TOP.top.pkts[1].b"}},
      {"TOP.top.nothing", {}},
      // As a user types the design's hierarchy, beneath Verilator's TOP.
      {"top.pkts", {"TOP.top.pkts[0].a", "TOP.top.pkts[0].b", "TOP.top.pkts[1].a", "TOP.top.pkts[1].b"}},
      {"pkts[0]", {"TOP.top.pkts[0].a", "TOP.top.pkts[0].b"}},
      {"top.bits", {"TOP.top.bits[0]", "TOP.top.bits[1]"}},
      {"top.pkts[0].b", {"TOP.top.pkts[0].b"}},
      {"a", {}, {"TOP.top.pkts[0].a", "TOP.top.pkts[1].a"}},  // one in each element: no one signal
  };
  for (const auto& c : cases) {
    Document saved;
    saved.folder.write("sim/tb.vcd", dump);
    WaveformSavedView view;
    view.signals = {{"TOP.top.bits[1]", std::nullopt, std::nullopt}, {c.name, ValueFormat::Radix::binary, std::nullopt}};
    ASSERT_TRUE(view.save(saved.viewFile, saved.folder.path()));
    ASSERT_TRUE(saved.load());
    Strings rows = {"TOP.top.bits[1]"};
    for (const auto& row : c.rows)
      if (row != rows.front()) rows.push_back(row);
    EXPECT_EQ(*saved.document->shown, rows) << c.name;
    for (const auto& row : c.rows) {
      if (row == rows.front()) continue;
      EXPECT_EQ(saved.document->radix(row), ValueFormat::Radix::binary) << row;
    }
    const auto unshown = c.rows.empty() ? std::vector{WaveformDocument::UnshownRow{c.name, c.fits}}
                                        : std::vector<WaveformDocument::UnshownRow>{};
    EXPECT_EQ(*saved.document->unshownRows, unshown) << c.name;

    Document added;
    added.folder.write("sim/tb.vcd", dump);
    ASSERT_TRUE(added.load());
    added.document->setShown({"TOP.top.bits[1]"});
    added.document->addSignal(c.name);
    EXPECT_EQ(*added.document->shown, rows) << c.name;
    EXPECT_EQ(*added.document->unshownRows, unshown) << c.name;
  }
}

// A name that fits two scopes (an instance "u" in the testbench and one
// in "v") shows neither's signals, and says which it fits; a row of an
// array's elements keeps them in their order whatever other rows name
// them, a row of Verilator's path and one of the design's path, or an
// element's own row, each shown once.
TEST(WaveformDocument, RowsFitOneArrayOrScopeAndKeepItsElementsInOrder) {
  using Unshown = std::vector<WaveformDocument::UnshownRow>;
  const std::string icarus =
      "$scope module tb $end\n$scope module u $end\n$var wire 4 ! d [3:0] $end\n$upscope $end\n"
      "$scope module v $end\n$scope module u $end\n$var wire 4 \" d [3:0] $end\n$upscope $end\n$upscope $end\n"
      "$upscope $end\n$enddefinitions $end\n#0\nb1 !\nb10 \"\n";
  const std::string verilator =
      "$scope module TOP $end\n$scope module top $end\n$var wire 8 ! mem[0] [7:0] $end\n$var wire 8 \" mem[1] [7:0] $end\n"
      "$var wire 8 # mem[2] [7:0] $end\n$var wire 8 $ mem[3] [7:0] $end\n$upscope $end\n$upscope $end\n"
      "$enddefinitions $end\n#0\nb0 !\nb1 \"\nb10 #\nb11 $\n";
  const Strings mem{"TOP.top.mem[0]", "TOP.top.mem[1]", "TOP.top.mem[2]", "TOP.top.mem[3]"};
  const struct {
    std::string dump;
    Strings asked, rows;
    Unshown unshown;
  } cases[] = {
      {icarus, {"u", "tb.u.d"}, {"tb.u.d"}, {{"u", {"tb.u", "tb.v.u"}}}},
      {icarus, {"v.u"}, {"tb.v.u.d"}, {}},
      {icarus, {"d", "tb.u.d"}, {"tb.u.d"}, {{"d", {"tb.u.d", "tb.v.u.d"}}}},
      {verilator, {"top.mem", "TOP.top.mem"}, mem, {}},
      {verilator, {"TOP.top.mem", "top.mem"}, mem, {}},
      {verilator, {"top.mem", "TOP.top.mem[2]"}, mem, {}},
      {verilator, {"TOP.top.mem[2]", "top.mem"}, {"TOP.top.mem[2]", mem[0], mem[1], mem[3]}, {}},
  };
  for (const auto& c : cases) {
    Document saved;
    saved.folder.write("sim/tb.vcd", c.dump);
    WaveformSavedView view;
    for (const auto& name : c.asked) view.signals.push_back({name, std::nullopt, std::nullopt});
    ASSERT_TRUE(view.save(saved.viewFile, saved.folder.path()));
    ASSERT_TRUE(saved.load());
    const auto what = c.asked.front() + ", " + c.asked.back();
    EXPECT_EQ(*saved.document->shown, c.rows) << what;
    EXPECT_EQ(*saved.document->unshownRows, c.unshown) << what;

    Document added;
    added.folder.write("sim/tb.vcd", c.dump);
    ASSERT_TRUE(added.load());
    added.document->setShown({});
    for (const auto& name : c.asked) added.document->addSignal(name);
    EXPECT_EQ(*added.document->shown, c.rows) << what;
  }
}

TEST(WaveformDocument, ASavedViewOfVanishedSignalsFallsBackToTheDefaultRows) {
  Document d;
  WaveformSavedView view;
  view.signals = {{"old.one", std::nullopt, std::nullopt}};
  view.cursor = 12;
  ASSERT_TRUE(view.save(d.viewFile, d.folder.path()));
  ASSERT_TRUE(d.load());
  EXPECT_EQ(*d.document->shown, (Strings{"tb.clk", "tb.count"}));
  EXPECT_EQ(*d.document->cursor, 12);
  EXPECT_EQ(*d.document->unshownRows, (std::vector<WaveformDocument::UnshownRow>{{"old.one", {}}}));
}

TEST(WaveformDocument, AReloadKeepsTheArrangementAndDropsWhatIsGone) {
  Document d;
  ASSERT_TRUE(d.load());
  d.document->addSignal("tb.dut.q");
  d.document->moveSignal(2, 0);
  d.document->selected.set("tb.count");
  d.document->setCursor(25);
  const auto first = *d.document->waveform;

  d.folder.write("sim/tb.vcd", "$timescale 1ns $end\n$scope module tb $end\n$var wire 1 ! clk $end\n"
                               "$scope module dut $end\n$var wire 1 $ q $end\n$upscope $end\n$upscope $end\n"
                               "$enddefinitions $end\n#0\n0!\n0$\n#20\n1!\n");
  fs::remove(d.viewFile);
  ASSERT_TRUE(d.load());
  EXPECT_NE(*d.document->waveform, first);
  EXPECT_EQ(*d.document->shown, (Strings{"tb.dut.q", "tb.clk"}));
  EXPECT_EQ(*d.document->unshownRows, (std::vector<WaveformDocument::UnshownRow>{{"tb.count", {}}}))
      << "a row the reload dropped is said";
  EXPECT_EQ(*d.document->selected, std::nullopt);
  EXPECT_EQ(*d.document->cursor, std::nullopt);

  // A failed reload leaves the waveform on screen and says why.
  const auto second = *d.document->waveform;
  d.folder.write("sim/tb.vcd", "$timescale 1ns $end\n$scope module tb $end\n$var wi");
  ASSERT_TRUE(d.load());
  EXPECT_EQ(*d.document->waveform, second);
  EXPECT_EQ(*d.document->error, "This isn't a VCD waveform (no signal definitions).");
  EXPECT_FALSE(*d.document->isLoading);
  EXPECT_EQ(*d.document->shown, (Strings{"tb.dut.q", "tb.clk"}));
}

TEST(WaveformDocument, AFileOverTheLimitIsRefusedBeforeItIsRead) {
  Document d;
  {
    std::ofstream grow(d.file, std::ios::binary | std::ios::trunc);
  }
  d.document->sizeLimitBytes = 1 << 20;
  fs::resize_file(d.file, std::uintmax_t(d.document->sizeLimitBytes) + 1);  // sparse: costs no disk
  ASSERT_TRUE(d.load());
  ASSERT_TRUE(*d.document->error);
  EXPECT_TRUE(d.document->error->value().starts_with("The waveform is too large to open ("));
  EXPECT_TRUE(d.document->error->value().ends_with("). Dump fewer signals or a shorter time."));
  EXPECT_FALSE(*d.document->waveform);
}

// Declarations that stop short are told so whether the file is cut or
// complete without the line: nothing is guessed of its writer.
TEST(WaveformDocument, DefinitionsThatDontEndAreToldWhereTheFileStops) {
  EXPECT_EQ(WaveformDocument::loadFailureText(VCDParser::Failure{VCDParser::Failure::DefinitionsCut{12}}),
            "The waveform's definitions don't end: the file stops at line 12 without the \"$enddefinitions\" that "
            "ends them.");
}

TEST(WaveformDocument, TheSizeLimitIsTwiceTheMachinesMemory) {
  constexpr std::int64_t mebibyte = 1 << 20;
  const struct {
    std::optional<std::uint64_t> memory;
    std::int64_t limit;
  } cases[] = {
      {std::nullopt, 512 * mebibyte},
      {0, 512 * mebibyte},
      {std::uint64_t(16) << 30, std::int64_t(32) << 30},
      {std::uint64_t(3) << 29, std::int64_t(3) << 30},
      {~std::uint64_t(0), std::numeric_limits<std::int64_t>::max() - 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WaveformDocument::sizeLimit(c.memory), c.limit) << c.memory.value_or(0);
  ASSERT_TRUE(physicalMemory());
  Document d;
  EXPECT_EQ(d.document->sizeLimitBytes, WaveformDocument::sizeLimit(physicalMemory()));
}

// tb.clk and tb.count over `steps` steps of 10 ns: a few windows of the read.
std::string largeVCD(int steps) {
  std::string text(vcd.substr(0, vcd.find("#0")));
  for (int t = 0; t < steps; ++t) text += "#" + std::to_string(t * 10) + "\n" + "01"[t % 2] + "!\nb" +
                                          std::bitset<8>(std::size_t(t) % 256).to_string() + " \"\n";
  return text;
}

// Lets the reading thread hand out its parts one at a time: the part
// numbered n (from 1) waits until `allowed` reaches n.
struct PartGate {
  std::atomic<int> allowed{0};
  std::atomic<int> made{0};
  std::mutex lock;
  std::vector<std::shared_ptr<const Waveform>> parts;

  VCDParser::Progress progress() {
    return {.onPart =
                [this](std::shared_ptr<const Waveform> part) {
                  {
                    std::lock_guard held(lock);
                    parts.push_back(part);
                  }
                  const int number = ++made;
                  const auto end = std::chrono::steady_clock::now() + 5s;
                  while (allowed < number && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(1ms);
                },
            .firstPart = {},
            .partGrowth = 1,
            .lastPart = 1,
            .restWorthAPart = {}};
  }
  bool holds(const std::shared_ptr<const Waveform>& waveform) {
    std::lock_guard held(lock);
    return std::ranges::find(parts, waveform) != parts.end();
  }
};

// A reload shows the waveform before it until its first part, then each
// part under the rows, cursor and marker set meanwhile, even beyond the
// part; the whole waveform drops a place beyond its end.
TEST(WaveformDocument, PartsOfAReadKeepTheRowsAndPlaces) {
  Document d;
  d.folder.write("sim/tb.vcd", largeVCD(150'000));
  bool done = false;
  d.document->load(d.main, {.lastPart = 0}, [&] { done = true; });
  ASSERT_TRUE(test::pumpUntil(d.main, [&] { return done; }, 20s));
  const auto before = *d.document->waveform;
  ASSERT_TRUE(before);
  EXPECT_FALSE(d.document->showsPart());

  PartGate gate;
  done = false;
  d.document->load(d.main, gate.progress(), [&] { done = true; });
  ASSERT_TRUE(test::pumpUntil(d.main, [&] { return gate.made >= 1; }, 20s));
  test::pumpFor(d.main, 20ms);
  EXPECT_EQ(*d.document->waveform, before);
  EXPECT_TRUE(*d.document->isLoading);
  EXPECT_TRUE(*d.document->readShare);
  gate.allowed = 1;
  ASSERT_TRUE(test::pumpUntil(d.main, [&] { return *d.document->waveform != before; }));
  ASSERT_TRUE(d.document->showsPart());
  ASSERT_TRUE(gate.holds(*d.document->waveform));
  const double end = double(d.document->waveform->get()->endTime);
  EXPECT_LT(end, double(before->endTime));
  d.document->setShown({"tb.count", "tb.dut.q"});
  d.document->setCursor(end + 1000);
  d.document->setMarker(double(before->endTime) + 5);
  d.document->selected.set("tb.count");

  for (int shown = 2; shown <= 3; ++shown) {
    const auto part = *d.document->waveform;
    gate.allowed = shown;
    ASSERT_TRUE(test::pumpUntil(d.main, [&] { return *d.document->waveform != part; }));
    EXPECT_TRUE(gate.holds(*d.document->waveform));
    EXPECT_GE(d.document->waveform->get()->endTime, part->endTime);
    EXPECT_EQ(*d.document->shown, (Strings{"tb.count", "tb.dut.q"}));
    EXPECT_EQ(*d.document->cursor, end + 1000);
    EXPECT_EQ(*d.document->marker, double(before->endTime) + 5);
    EXPECT_EQ(*d.document->selected, "tb.count");
  }
  gate.allowed = 1000;
  ASSERT_TRUE(test::pumpUntil(d.main, [&] { return done; }, 20s));
  EXPECT_FALSE(d.document->showsPart());
  EXPECT_FALSE(*d.document->isLoading);
  EXPECT_FALSE(*d.document->readShare);
  EXPECT_TRUE(**d.document->waveform == *before);
  EXPECT_EQ(*d.document->shown, (Strings{"tb.count", "tb.dut.q"}));
  EXPECT_EQ(*d.document->cursor, end + 1000);
  EXPECT_EQ(*d.document->marker, std::nullopt) << "beyond the whole dump";
  EXPECT_FALSE(*d.document->error);
}

// A newer load supersedes an older one with its parts, even those already
// on their way to the main thread; a comparison waits for the whole dump.
TEST(WaveformDocument, ASupersededLoadsPartsAreNeverShown) {
  Document d;
  d.folder.write("sim/tb.vcd", largeVCD(150'000));
  std::vector<std::shared_ptr<const Waveform>> shown;
  const auto watching = d.document->waveform.observe([&] { shown.push_back(*d.document->waveform); });
  PartGate older, newer;
  bool olderDone = false, newerDone = false;
  d.document->load(d.main, older.progress(), [&] { olderDone = true; });
  older.allowed = 1;
  ASSERT_TRUE(test::pumpUntil(d.main, [&] { return *d.document->waveform != nullptr; }, 20s));
  ASSERT_TRUE(d.document->showsPart());
  bool compared = false;
  d.document->compare(d.main, d.file, [&] { compared = true; });
  // Once the third part waits, the second is on its way to the main thread.
  older.allowed = 2;
  while (older.made < 3) std::this_thread::sleep_for(1ms);
  newer.allowed = 1000;
  d.document->load(d.main, newer.progress(), [&] { newerDone = true; });
  older.allowed = 1000;
  ASSERT_TRUE(test::pumpUntil(d.main, [&] { return olderDone && newerDone; }, 20s));
  EXPECT_FALSE(compared);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), older.parts.front());
  for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_FALSE(older.holds(shown[i])) << i;
  EXPECT_GT(newer.parts.size(), 2u);
  EXPECT_FALSE(d.document->showsPart());
  EXPECT_TRUE(**d.document->waveform == *newer.parts.back());
}

TEST(WaveformDocument, RowOperations) {
  Document d;
  ASSERT_TRUE(d.load());
  auto& doc = *d.document;
  doc.addSignals({2, 3, 1, 99});  // the parameter, q, count again, and no variable
  EXPECT_EQ(*doc.shown, (Strings{"tb.clk", "tb.count", "tb.W", "tb.dut.q"}));
  doc.addSignal("tb.clk");
  doc.moveSignal(0, 3);
  EXPECT_EQ(*doc.shown, (Strings{"tb.count", "tb.W", "tb.dut.q", "tb.clk"}));
  doc.moveSignal(2, 2);
  doc.moveSignal(0, 4);
  EXPECT_EQ(*doc.shown, (Strings{"tb.count", "tb.W", "tb.dut.q", "tb.clk"}));
  doc.setShown({"tb.clk", "tb.count", "tb.clk"});
  doc.selected.set("tb.clk");
  doc.removeSignal("tb.clk");
  EXPECT_EQ(*doc.shown, (Strings{"tb.count"}));
  EXPECT_EQ(*doc.selected, std::nullopt);

  doc.setRadix(ValueFormat::Radix::signed_, "tb.count");
  doc.setRadix(ValueFormat::Radix::hex, "tb.count");
  EXPECT_TRUE(doc.radixes->empty());
  EXPECT_EQ(doc.makeSavedView().signals.front().radix, std::nullopt);
}

TEST(WaveformDocument, ValuesAtTheCursorAndJumpsBetweenChanges) {
  Document d;
  ASSERT_TRUE(d.load());
  auto& doc = *d.document;
  const auto count = (*doc.waveform)->findVariable("tb.count").value();
  EXPECT_EQ(doc.valueAtCursor(count), std::nullopt);  // no cursor
  EXPECT_FALSE(doc.jumpToChange(false));
  EXPECT_TRUE(doc.jumpToChange(true));
  EXPECT_EQ(*doc.cursor, 5);
  doc.selected.set("tb.count");
  EXPECT_TRUE(doc.jumpToChange(true));
  EXPECT_EQ(*doc.cursor, 10);
  EXPECT_TRUE(doc.jumpToChange(true));
  EXPECT_EQ(doc.valueAtCursor(count), "FF");
  doc.setRadix(ValueFormat::Radix::signed_, "tb.count");
  EXPECT_EQ(doc.valueAtCursor(count), "-1");
  EXPECT_FALSE(doc.jumpToChange(true));
  EXPECT_TRUE(doc.jumpToChange(false));
  EXPECT_EQ(*doc.cursor, 10);
}

// A dump with one timestamp in 11 decimals of its nanosecond counts 10^17
// ticks in a millisecond, and two changes a tick apart there: the cursor
// stands on each exactly, shows its value and keeps its place in the view.
TEST(WaveformDocument, TheCursorStandsOnEachChangeExactly) {
  Document d;
  d.folder.write("sim/tb.vcd", "$timescale 1ns $end\n$scope module tb $end\n$var wire 1 ! a $end\n"
                               "$var wire 1 \" b $end\n$upscope $end\n$enddefinitions $end\n#0\n0!\n0\"\n"
                               "#0.00000000001\n1\"\n#1000000\n1!\n#1000000.00000000001\n0!\n#2000000\n");
  ASSERT_TRUE(d.load());
  auto& doc = *d.document;
  const auto a = (*doc.waveform)->findVariable("tb.a").value();
  doc.selected.set("tb.a");
  const std::uint64_t millisecond = 100'000'000'000'000'000;
  ASSERT_TRUE(doc.jumpToChange(true));
  EXPECT_EQ(*doc.cursor, millisecond);
  EXPECT_EQ(doc.valueAtCursor(a), "1");
  ASSERT_TRUE(doc.jumpToChange(true));
  EXPECT_EQ(*doc.cursor, millisecond + 1);
  EXPECT_EQ(doc.valueAtCursor(a), "0");
  ASSERT_TRUE(doc.jumpToChange(false));
  EXPECT_EQ(*doc.cursor, millisecond);
  doc.setCursor(millisecond + 1);
  doc.saveViewNow();
  EXPECT_EQ(d.saved().cursor, millisecond + 1);

  Document again;
  again.folder.write("sim/tb.vcd", d.folder.read("sim/tb.vcd"));
  fs::create_directories(again.viewFile.parent_path());
  fs::copy_file(d.viewFile, again.viewFile);
  ASSERT_TRUE(again.load());
  EXPECT_EQ(*again.document->cursor, millisecond + 1);
  EXPECT_EQ(again.document->valueAtCursor(a), "0");
}

TEST(WaveformDocument, ComparingShowsBothRunsAndGoesToTheFirstDifference) {
  Document d;
  ASSERT_TRUE(d.load());
  const auto own = *d.document->waveform;
  std::string changed(vcd);
  changed.replace(changed.find("b11111111"), 9, "b11111110");
  const fs::path other = d.folder.write("sim/other.vcd", changed);

  ASSERT_TRUE(d.compare(other));
  ASSERT_TRUE(*d.document->comparison);
  EXPECT_EQ(d.document->comparison->value().other, other);
  EXPECT_NE(*d.document->waveform, own);
  EXPECT_EQ(d.document->ownWaveform(), own);
  const Strings rows{"tb.clk", "compare.tb.≈ clk", "tb.count", "compare.tb.≈ count",
                     "tb.W", "compare.tb.≈ W", "tb.dut.q", "compare.tb.dut.≈ q"};
  EXPECT_EQ(*d.document->shown, rows);
  EXPECT_EQ(*d.document->cursor, 20);
  EXPECT_EQ(*d.document->selected, "tb.count");
  EXPECT_EQ(d.document->valueAtCursor(*(*d.document->waveform)->findVariable("compare.tb.≈ count")), "FE");

  // A second comparison starts again from the own waveform; a failed one
  // leaves the comparison in force.
  ASSERT_TRUE(d.compare(other));
  EXPECT_EQ(*d.document->shown, rows);
  ASSERT_TRUE(d.compare(d.folder.path() / "missing.vcd"));
  EXPECT_TRUE(d.document->comparisonError->value().starts_with("The waveform couldn't be read: "));
  EXPECT_TRUE(*d.document->comparison);
  const fs::path foreign = d.folder.write("sim/foreign.vcd", "$scope module top $end\n$var wire 1 ! zz $end\n"
                                                              "$upscope $end\n$enddefinitions $end\n#0\n0!\n");
  ASSERT_TRUE(d.compare(foreign));
  EXPECT_EQ(*d.document->comparisonError,
            "No signal has a counterpart with the same name and width in the other waveform.");

  d.document->endComparison();
  EXPECT_EQ(*d.document->waveform, own);
  EXPECT_FALSE(*d.document->comparison);
  EXPECT_EQ(*d.document->shown, (Strings{"tb.clk", "tb.count", "tb.W", "tb.dut.q"}));
  EXPECT_EQ(*d.document->cursor, 20);
}

TEST(WaveformDocument, AWaveformComparedWithItselfIsTheSame) {
  Document d;
  ASSERT_TRUE(d.load());
  ASSERT_TRUE(d.compare(d.file));
  ASSERT_TRUE(*d.document->comparison);
  const auto& result = d.document->comparison->value().result;
  EXPECT_FALSE(result.firstDifference());
  EXPECT_EQ(*d.document->cursor, std::nullopt);
}

}  // namespace
}  // namespace quarnel
