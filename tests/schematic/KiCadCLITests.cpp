/*
 * Checks how kicad-cli is located, asked for its version, given its arguments and run. The plain
 * tests call single functions of KiCadCLI. The fixture's tests pass a shell script in a temporary
 * folder to exportNetlist as the tool, so they need no installed KiCad, and the schematic's file
 * name picks what the script does. Both the schematic's folder and the output's have a space in
 * their names, so each export also tests that paths stay whole.
 */
#include "schematic/KiCadCLI.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace quarnel {
namespace {

using Version = KiCadCLI::Version;
using Problem = KiCadCLI::ExportProblem;

TEST(KiCadCLI, VersionTexts) {
  const std::vector<std::pair<std::string, std::optional<Version>>> cases = {
      {"7.0.10", Version{7, 0, 10}}, {"  7.0.10 \n", Version{7, 0, 10}}, {"8.0", Version{8, 0, 0}},
      {"8", std::nullopt},           {"7.0.1-rc2", Version{7, 0, 1}},    {"7.1.2.3", std::nullopt},
      {"KiCad 7.0.0", std::nullopt}, {"8..0", Version{8, 0, 0}},         {"", std::nullopt},
      {"6.0.11", Version{6, 0, 11}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(KiCadCLI::parseVersion(text), expected) << text;
  EXPECT_LT(Version(6, 0, 11), KiCadCLI::oldestSupported);
  EXPECT_EQ(Version(7, 0, 10).text(), "7.0.10");
}

TEST(KiCadCLI, ExportArgumentsKeepSpacesInOneArgument) {
  // The order matters to the fixture below as well: its script takes the output from the seventh
  // argument and the schematic from the eighth.
  EXPECT_EQ(KiCadCLI::exportArguments("/a b/sonde xilinx.kicad_sch", "/c d/out.xml"),
            (std::vector<std::string>{"sch", "export", "netlist", "--format", "kicadxml", "-o", "/c d/out.xml",
                                      "/a b/sonde xilinx.kicad_sch"}));
}

TEST(KiCadCLI, OutputFilterDropsNoiseAndTimeStamps) {
  // A time stamp goes only where it starts the line and a colon follows it, with or without "PM";
  // the message behind it stays.
  EXPECT_EQ(KiCadCLI::filterOutput("   \n  Fontconfig warning: ignoring UTF-8\r\n"
                                   "10:42:07: Error: sheet missing\n"
                                   "9:05:33 PM: Loading schematic\n"
                                   "at 10:42:07: stays\n"
                                   "10:42:07 no colon\n"
                                   "\tplain line \n"),
            (std::vector<std::string>{"Error: sheet missing", "Loading schematic", "at 10:42:07: stays",
                                      "10:42:07 no colon", "plain line"}));
  EXPECT_TRUE(KiCadCLI::filterOutput("\n\n").empty());
}

TEST(KiCadCLI, LocationsComeFromSettingsThenThePathThenTheSystem) {
  // The path from the settings is taken as it is, while a folder of the search path gets the
  // program's name appended.
  const auto candidates = KiCadCLI::locate(std::filesystem::path("/opt/kicad/bin/kicad-cli"), {"/home/u/bin"});
  ASSERT_GE(candidates.size(), 3u);
  EXPECT_EQ(candidates[0], "/opt/kicad/bin/kicad-cli");
  EXPECT_EQ(candidates[1], "/home/u/bin/kicad-cli");
  EXPECT_NE(std::ranges::find(candidates, std::filesystem::path("/usr/bin/kicad-cli")), candidates.end());

  test::TempFolder folder;
  const auto plain = folder.write("bin/kicad-cli", "not executable");
  const auto tool = test::writeTool(folder, "kicad-cli", "echo 7.0.0");
  EXPECT_EQ(KiCadCLI::firstExecutable({folder.path() / "missing", plain, folder.path() / "tools", tool}), tool);
  // The script prints 7.0.0 whatever it is asked, so this checks that its output is read, not
  // which option requests the version.
  EXPECT_EQ(KiCadCLI::installedVersion(tool), Version(7, 0, 0));
}

// The stand-in prints its arguments, then acts on the schematic's name.
class KiCadCLIExport : public ::testing::Test {
 protected:
  void SetUp() override {
    tool_ = test::writeTool(folder_, "kicad-cli", R"sh(
out="$7"; sch="$8"
printf '%s\n' "$@" > "$(dirname "$sch")/arguments"
case "$(basename "$sch")" in
  good.kicad_sch) echo 'Fontconfig error: no config' >&2; echo '<export version="E"/>' > "$out" ;;
  failing.kicad_sch) echo '10:00:01: Failed to load schematic'; echo 'Fontconfig warning' >&2; exit 3 ;;
  slow.kicad_sch) sleep 30 ;;
  silent.kicad_sch) exit 0 ;;
esac)sh");
    // The script writes its arguments beside the schematic, so this folder must exist first. The
    // output's folder is left to the tests that need it.
    std::filesystem::create_directories(folder_.path() / "my schematic");
  }
  std::expected<std::filesystem::path, KiCadCLI::ExportFailure> run(std::string_view name,
                                                                     std::chrono::milliseconds timeout = KiCadCLI::exportTimeout) {
    // No test creates the schematic itself: the script looks only at its name, and exportNetlist
    // must not insist that the file exists.
    const auto schematic = folder_.path() / "my schematic" / name;
    return KiCadCLI::exportNetlist(tool_, schematic, output(), {}, timeout);
  }
  std::filesystem::path output() const { return folder_.path() / "build out" / "netlist.xml"; }

  test::TempFolder folder_;
  std::filesystem::path tool_;
};

TEST_F(KiCadCLIExport, WritesTheNetlistRunningInTheSchematicsFolder) {
  std::filesystem::create_directories(output().parent_path());
  const auto result = run("good.kicad_sch");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, output());
  EXPECT_EQ(folder_.read("build out/netlist.xml"), "<export version=\"E\"/>\n");
  EXPECT_EQ(folder_.read("my schematic/arguments"),
            "sch\nexport\nnetlist\n--format\nkicadxml\n-o\n" + output().string() + "\n" +
                (folder_.path() / "my schematic" / "good.kicad_sch").string() + "\n");
}

TEST_F(KiCadCLIExport, FailuresCarryTheirStatusAndFilteredMessages) {
  // The script's two lines become one message: the first loses its time stamp, and the Fontconfig
  // line from the error stream is dropped.
  const KiCadCLI::ExportFailure failed{Problem{Problem::Failed{3, {"Failed to load schematic"}}}};
  EXPECT_EQ(run("failing.kicad_sch").error(), failed);
  // The script would sleep for 30 seconds; stopped after 300 ms, it has no exit status of its own,
  // so the failure carries -1 and no messages.
  const auto slow = run("slow.kicad_sch", std::chrono::milliseconds(300));
  ASSERT_FALSE(slow.has_value());
  const auto* problem = std::get_if<Problem>(&slow.error());
  ASSERT_NE(problem, nullptr);
  EXPECT_EQ(problem->value, (Problem{Problem::Failed{-1, {}}}.value));
}

TEST_F(KiCadCLIExport, AnEarlierNetlistNeverPassesForANewOne) {
  // The silent script exits with 0 and writes nothing. If the old file were left in place, status
  // and file together would look like a successful export.
  folder_.write("build out/netlist.xml", "<export version=\"D\"/>");
  const KiCadCLI::ExportFailure noNetlist{Problem{Problem::NoNetlist{}}};
  EXPECT_EQ(run("silent.kicad_sch").error(), noNetlist);
  EXPECT_FALSE(std::filesystem::exists(output()));
}

}  // namespace
}  // namespace quarnel
