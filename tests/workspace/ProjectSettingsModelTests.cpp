// The Project Settings sheet's model: texts as typed back into a project,
// the checks per tab, Save only for a valid change, and Save laid over the
// project as it is now so that nothing added meanwhile is lost.
#include "workspace/ProjectSettingsModel.hpp"
#include "project/OutsideArgument.hpp"

#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>

namespace quarnel {
namespace {

// Points into the shared database, so it relies on that having loaded.
const DeviceDatabase* shippedDeviceData() { return &*DeviceDatabase::shared(); }

// A project that passes the checks of every tab, so that a test sees only the problem it adds
// itself.
Project iceProject() {
  Project project;
  project.name = "p";
  project.target = {"ice40", "hx1k", "tq144", std::nullopt};
  project.top = "top";
  // The last list is what the sheet shows as simulationSources; the one before it holds the
  // testbench pattern.
  project.simulation = SimulationSettings{"iverilog", {"sim/*_tb.v"}, {"sim/models/*.v"}};
  return project;
}

// Values go from project to text and back. A fraction, a negative seed and two arguments are used
// because careless formatting would lose them, and makeProject would then differ from the project
// loaded.
TEST(ProjectSettingsModel, TextsReadBackAsTheProjectsValues) {
  Project project = iceProject();
  project.flow.nextpnr.freqMHz = 25.175;
  project.flow.nextpnr.seed = -3;
  project.flow.yosys.extraArgs = {"-a", "-b"};
  ProjectSettingsModel model(project, shippedDeviceData());
  EXPECT_EQ(model.frequency.get(), "25.175");
  EXPECT_EQ(model.seed.get(), "-3");
  EXPECT_EQ(model.yosysArguments.get(), "-a -b");
  EXPECT_EQ(model.simulationSources.get(), "sim/models/*.v");
  EXPECT_EQ(model.makeProject(), project) << "nothing edited, nothing changed";
  EXPECT_FALSE(model.canSave());

  // Whole numbers get neither a decimal point nor an exponent.
  EXPECT_EQ(ProjectSettingsModel::frequencyText(1000), "1000");
  EXPECT_EQ(ProjectSettingsModel::frequencyText(27), "27");
  // A comma is read as the decimal point, not as a thousands separator, and blanks around the
  // number are dropped: 25.175, not 25175.
  EXPECT_EQ(ProjectSettingsModel::frequencyValue(" 25,175 "), 25.175);
  EXPECT_EQ(ProjectSettingsModel::frequencyValue("1e2"), 100.0);
  EXPECT_EQ(ProjectSettingsModel::seedValue("+7"), 7);
  // Number parsers commonly accept inf and nan, so these need refusing on purpose. 1e999 is too
  // large for a double, and 12 MHz has text after the number.
  for (const char* bad : {"inf", "nan", "-inf", "1e999", "12 MHz", "", ","})
    EXPECT_EQ(ProjectSettingsModel::frequencyValue(bad), std::nullopt) << bad;
  // The twenty digits exceed even an unsigned 64-bit integer, which ends near 1.8e19; that must
  // give no value rather than a wrapped or clamped one.
  for (const char* bad : {"1.5", "3x", "99999999999999999999", "-", "+"})
    EXPECT_EQ(ProjectSettingsModel::seedValue(bad), std::nullopt) << bad;

  // Lines end at a newline, at a carriage return with newline, or at the Unicode line separator
  // (E2 80 A8). The no-break space (C2 A0) is trimmed like a blank. Empty lines go, but the
  // repeated src/top.v stays, in its order.
  EXPECT_EQ(ProjectSettingsModel::patternList("src/top.v\n\n  src/lib/fifo.v \r\nsrc/top.v\xE2\x80\xA8 x.v\xC2\xA0"),
            (std::vector<std::string>{"src/top.v", "src/lib/fifo.v", "src/top.v", "x.v"}));
  EXPECT_EQ(ProjectSettingsModel::argumentList("-abc9   -nowidelut\n"), (std::vector<std::string>{"-abc9", "-nowidelut"}));
}

TEST(ProjectSettingsModel, EachTabSaysWhatIsWrongAndSaveWaitsForIt) {
  ProjectSettingsModel model(iceProject(), shippedDeviceData());
  model.frequency.set("inf");
  model.seed.set("1.5");
  // Problems come in a fixed order, frequency before seed.
  EXPECT_EQ(model.validate(ProjectSettingsTab::build),
            (std::vector<std::string>{std::string(ProjectSettingsModel::frequencyMessage),
                                      std::string(ProjectSettingsModel::seedMessage)}));
  EXPECT_EQ(model.makeProject().flow.nextpnr.freqMHz, std::nullopt) << "never a number JSON can't hold";
  EXPECT_FALSE(model.canSave());
  // Unlike inf, -5 can be read as a number, so it reaches the project and only validate stops it.
  model.frequency.set("-5");
  EXPECT_EQ(model.makeProject().flow.nextpnr.freqMHz, -5.0) << "written as typed, refused by the check";
  model.frequency.set(" 27 ");
  // An empty seed means none is set, which is no problem, though seedValue gives no value for
  // unreadable text either.
  model.seed.set("");
  EXPECT_TRUE(model.validate(ProjectSettingsTab::build).empty());
  EXPECT_TRUE(model.canSave());
  // An absolute path outside the project is refused and the relative one further down is accepted.
  // The message names the tool and the path, not the option before it.
  model.nextpnrArguments.set("--log /tmp/notes.txt");
  EXPECT_EQ(model.validate(ProjectSettingsTab::build),
            std::vector<std::string>{(OutsideArgument{"nextpnr", "/tmp/notes.txt"}).message()});
  EXPECT_FALSE(model.canSave());
  model.nextpnrArguments.set("--log build/notes.txt");
  EXPECT_TRUE(model.canSave());

  // Blanks alone count as no name.
  model.top.set("  ");
  EXPECT_EQ(model.validate(ProjectSettingsTab::general),
            std::vector<std::string>{"Enter the name of the top-level module."});
  // Put back so that the programmer's problem is the only one left; problems() can then be
  // compared with that single tab.
  model.top.set("top");
  model.programmer.modify([](ProgrammerDraft& draft) {
    draft.tool = "openFPGALoader";
    draft.frequency = "fast";
  });
  EXPECT_EQ(model.validate(ProjectSettingsTab::programmer).size(), 1u);
  EXPECT_EQ(model.problems(), model.validate(ProjectSettingsTab::programmer));
  EXPECT_FALSE(model.canSave());
}

TEST(ProjectSettingsModel, WhatMakeProjectDecides) {
  Project project = iceProject();
  project.simulation.reset();
  project.flow.configPinsAsGPIO = {ConfigurationPin::done, ConfigurationPin::jtag};
  ProjectSettingsModel model(project, shippedDeviceData());
  // A project without simulation settings comes back with iverilog and two empty lists, not
  // without them.
  EXPECT_EQ(model.makeProject().simulation, (SimulationSettings{"iverilog", {}, {}}));
  model.simulationSources.set(" sim/flash.v \n\n");
  EXPECT_EQ(model.makeProject().simulation->sources, (std::vector<std::string>{"sim/flash.v"}));
  EXPECT_NE(model.makeProject(), project);

  // Configuration pins are the Gowin family's; others keep theirs as loaded.
  model.configPins.set({ConfigurationPin::i2c});
  // The target is still ice40, so the i2c picked above is ignored and the loaded pins stay, in
  // their loaded order.
  EXPECT_EQ(model.makeProject().flow.configPinsAsGPIO, project.flow.configPinsAsGPIO);
  model.target.set({"gowin", "GW1NR-9", std::nullopt, std::nullopt});
  model.configPins.set({ConfigurationPin::done, ConfigurationPin::jtag});
  // On a Gowin part the picked pins are written, in the model's own order: done and jtag went in,
  // jtag and done come out.
  EXPECT_EQ(model.makeProject().flow.configPinsAsGPIO,
            (std::vector<ConfigurationPin>{ConfigurationPin::jtag, ConfigurationPin::done}));

  model.buildWith.set(BuildFlow::openXC7);
  EXPECT_EQ(model.makeProject().flow.buildWith, std::nullopt) << "openXC7 doesn't build this part";
  // An untouched programmer tab leaves the project without a programmer rather than with an empty
  // one.
  EXPECT_EQ(ProjectSettingsModel(iceProject(), shippedDeviceData()).makeProject().programmer, std::nullopt);
}

// An agent adds a clock and a core while the sheet is open: Save keeps
// them, and a setting the sheet left alone keeps the agent's value too.
TEST(ProjectSettingsModel, SaveLaysTheSheetsChangesOverTheCurrentProject) {
  ProjectSettingsModel model(iceProject(), shippedDeviceData());
  // The only edit made in the sheet; everything else in the saved project must come from current.
  model.seed.set("9");
  Project current = iceProject();
  current.clocks = std::vector<ClockRequest>{ClockRequest{}};
  current.cores = std::vector<CoreEntry>{CoreEntry{}};
  // Sits beside the seed in the same nextpnr settings, so the merge has to go field by field:
  // replacing the whole group would lose the 48.
  current.flow.nextpnr.freqMHz = 48;
  const Project saved = model.projectForSave(current);
  EXPECT_EQ(saved.clocks, current.clocks);
  EXPECT_EQ(saved.cores, current.cores);
  EXPECT_EQ(saved.flow.nextpnr.freqMHz, 48.0);
  EXPECT_EQ(saved.flow.nextpnr.seed, 9);
}

TEST(ProjectSettingsModel, SaveWritesTheWorkspacesProject) {
  test::WorkspaceFixture fixture;
  fixture.folder.write("p.quarnel", test::minimalProject);
  // Must succeed before the next line reads through the loaded project.
  ASSERT_TRUE(fixture.load());
  ProjectSettingsModel model(fixture.model->project.get()->project, shippedDeviceData());
  model.frequency.set("12");
  // The outer optional is empty until the callback has run; the inner one is the failure text,
  // empty on success. A plain optional couldn't tell "not finished" from "saved".
  std::optional<std::optional<std::string>> outcome;
  model.save(*fixture.model, [&](std::optional<std::string> failure) { outcome = failure; });
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return outcome.has_value(); }));
  EXPECT_EQ(*outcome, std::nullopt);
  // Waited for separately, so the test doesn't depend on the workspace's project being updated
  // before the callback runs.
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] {
    return fixture.model->project.get() && fixture.model->project.get()->project.flow.nextpnr.freqMHz == 12.0;
  }));
  EXPECT_NE(fixture.folder.read("p.quarnel").find("\"freqMHz\""), std::string::npos);
}

// Another program rewrote the project file after the workspace read it:
// the save names that, in the sheet's own words, and writes nothing.
TEST(ProjectSettingsModel, SaveSaysWhenAnotherProgramChangedTheFile) {
  test::WorkspaceFixture fixture;
  fixture.folder.write("p.quarnel", test::minimalProject);
  ASSERT_TRUE(fixture.load());
  ProjectSettingsModel model(fixture.model->project.get()->project, shippedDeviceData());
  model.top.set("counter");
  const std::string theirs(R"({"schema":1,"name":"p","target":{"family":"ice40","device":"up5k"},"top":"theirs"})");
  fixture.folder.write("p.quarnel", theirs);
  const auto file = fixture.folder.path() / "p.quarnel";
  // Moves the file's time five seconds on, so that it differs from the time at loading even where
  // both writes fall within one tick of the file system's clock.
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(5));
  std::optional<std::optional<std::string>> outcome;
  model.save(*fixture.model, [&](std::optional<std::string> failure) { outcome = failure; });
  ASSERT_TRUE(test::pumpUntil(fixture.main, [&] { return outcome.has_value(); }));
  EXPECT_EQ(*outcome, std::string(ProjectSettingsModel::changedOnDiskText));
  EXPECT_EQ(fixture.folder.read("p.quarnel"), theirs);

  // A permission error, built by hand, stands for a failure other than a changed file: its message
  // must pass through unaltered.
  const FileError refused{"p.quarnel", std::error_code(EACCES, std::generic_category())};
  const ProjectFile::Failure unwritable{ProjectFile::Failure::File{TextFile::Failure{refused}}};
  EXPECT_EQ(ProjectSettingsModel::saveFailureText(unwritable), unwritable.message()) << "others keep their own sentence";
}

TEST(ProjectSettingsModel, TabsByTheirRememberedNames) {
  for (const auto tab : ProjectSettingsModel::tabs)
    EXPECT_EQ(ProjectSettingsModel::tabNamed(ProjectSettingsModel::tabName(tab)), tab);
  // Pins one name as text, because the round trip above would still pass if a rename changed both
  // directions, and names remembered earlier would no longer be found.
  EXPECT_EQ(ProjectSettingsModel::tabName(ProjectSettingsTab::libraries), "libraries");
  // Names match exactly: a capital or a trailing blank is enough to miss.
  for (const char* other : {"Programmer", "build ", "", "Libraries"})
    EXPECT_EQ(ProjectSettingsModel::tabNamed(other), std::nullopt) << other;

  using Tab = ProjectSettingsTab;
  EXPECT_EQ(ProjectSettingsModel::openingTab(Tab::build, "libraries"), Tab::build) << "a request wins";
  EXPECT_EQ(ProjectSettingsModel::openingTab(std::nullopt, "libraries"), Tab::libraries);
  // A remembered name that matches no tab opens General, just as having none does.
  EXPECT_EQ(ProjectSettingsModel::openingTab(std::nullopt, "Programmer"), Tab::general);
  EXPECT_EQ(ProjectSettingsModel::openingTab(std::nullopt, std::nullopt), Tab::general);
}

TEST(ProjectSettingsModel, ToolchainChoices) {
  using Choice = ProjectSettingsModel::ToolchainChoice;
  EXPECT_EQ(ProjectSettingsModel::toolchainChoices(std::nullopt, {}, std::nullopt),
            (std::vector<Choice>{{"Recommended", std::nullopt}}));
  // The arguments are the project's version, the installed ones and the recommended one. The
  // recommended row stores no version, so 2025-02-02 is also listed as a fixed choice. The
  // project's own version is kept in the list though it isn't installed.
  EXPECT_EQ(ProjectSettingsModel::toolchainChoices("2024-01-01", {"2025-02-02"}, "2025-02-02"),
            (std::vector<Choice>{{"Recommended (2025-02-02)", std::nullopt},
                                 {"2025-02-02", "2025-02-02"},
                                 {"2024-01-01 (not installed)", "2024-01-01"}}));
  // Versions are compared with their case, so an installed V1 doesn't count as v1.
  EXPECT_EQ(ProjectSettingsModel::toolchainFooter("v1", {"V1"}),
            "v1 isn't installed: builds use the other tools Quarnel finds until you install it or choose another.");
}

TEST(ProjectSettingsModel, FlashDataOffsetsAndRanges) {
  test::WorkspaceFixture fixture;
  fixture.folder.write("p.quarnel", test::minimalProject);
  // 70,000 bytes is more than one 64 KiB block (65,536), so the file takes two: from 0x30000 it
  // reaches 0x4FFFF, not its last byte at 0x4116F.
  fixture.folder.write("build/data.bin", std::string(70000, 'x'));
  fixture.folder.write("build/empty.bin", "");
  ASSERT_TRUE(fixture.load());
  ProgrammerDraft draft;
  draft.tool = "openFPGALoader";
  EXPECT_EQ(ProjectSettingsModel::nextFreeFlashOffset(draft, *fixture.model), 0x100000) << "no bitstream yet";
  EXPECT_EQ(ProjectSettingsModel::bitstreamFlashLine(*fixture.model), std::nullopt);
  EXPECT_EQ(ProjectSettingsModel::nativeRouteFooter(*fixture.model), std::nullopt) << "no board: the tool loads";
  // Blanks around the offset and a capital X are accepted.
  draft.flashData.push_back({.file = "build/data.bin", .offset = " 0X30000 "});
  draft.flashData.push_back({.file = "build/empty.bin", .offset = "0x100000"});
  // A prefix without digits is no offset: this entry gets no range and doesn't move the next free
  // offset.
  draft.flashData.push_back({.file = "build/data.bin", .offset = "0x"});
  EXPECT_EQ(ProjectSettingsModel::flashRangeText(draft.flashData[0], *fixture.model),
            "70,000 bytes \u2192 0x030000\u20130x04FFFF");
  EXPECT_EQ(ProjectSettingsModel::flashRangeText(draft.flashData[2], *fixture.model), std::nullopt);
  // The empty file's block at 0x100000 ends the highest range, so the next free offset is 0x100000
  // + 0x10000.
  EXPECT_EQ(ProjectSettingsModel::nextFreeFlashOffset(draft, *fixture.model), 0x110000) << "an empty file takes a block";
  EXPECT_FALSE(ProjectSettingsModel::flashDataIssues(draft, *fixture.model).empty());

  // A file inside the project is given relative to its folder; one outside gives nothing.
  EXPECT_EQ(ProjectSettingsModel::flashFileInProject(fixture.folder.path() / "build/data.bin", fixture.folder.path()),
            "build/data.bin");
  EXPECT_EQ(ProjectSettingsModel::flashFileInProject("/etc/hostname", fixture.folder.path()), std::nullopt);
}

}  // namespace
}  // namespace quarnel
