/*
 * Checks how project files are found in a folder, read, written once and then updated in place.
 * Saving or loading gives a value that holds the project together with the state of the file it
 * came from, and an update goes through that value so that a change made meanwhile is noticed.
 * Every refusal has its own failure type, and the tests check that a refused write leaves the
 * folder as it was. The last test covers the sentence shown when a folder holds several project
 * files.
 */
#include "project/ProjectFile.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// Saved and compared as a whole below, so its defaults also fix the golden text.
Project sample() {
  return Project::newProject("blinky", {"ice40", "hx1k", "tq144", std::nullopt}, ConstraintFormat::pcf, "top", {});
}

// Keeps only the file names, since the temporary folder differs from run to run.
std::vector<std::string> names(const std::vector<fs::path>& paths) {
  std::vector<std::string> out;
  for (const auto& p : paths) out.push_back(p.filename().string());
  return out;
}

TEST(ProjectFileCandidates, CurrentExtensionFirstThenNaturalOrder) {
  test::TempFolder folder;
  // Numbers in names are compared by value, so a9 comes before a10. The upper-case extension, the
  // .bak file and the hidden file are not offered.
  for (const char* name : {"b.quarnel", "A.vintrop", "a10.quarnel", "a9.quarnel", "x.QUARNEL", "x.quarnel.bak",
                           ".hidden.quarnel"})
    folder.write(name, "{}");
  // A folder with the right extension is listed too: the candidates are chosen by name, not by
  // what they are.
  fs::create_directory(folder.path() / "dir.quarnel");
  EXPECT_EQ(names(ProjectFile::candidates(folder.path())),
            (std::vector<std::string>{"a9.quarnel", "a10.quarnel", "b.quarnel", "dir.quarnel", "A.vintrop"}));
  // A folder that doesn't exist gives an empty list instead of an error.
  EXPECT_TRUE(ProjectFile::candidates(folder.path() / "missing").empty());
}

// When ok is set, the text must decode and nothing else is looked at. Otherwise a number in
// unsupported asks for that schema failure, and without one the file has to be reported as
// invalid.
struct DecodeCase {
  const char* name;
  const char* text;
  std::optional<std::int64_t> unsupported;  // else invalid, or success when empty text check below
  bool ok;
};

class ProjectFileDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(ProjectFileDecoding, SchemaIsProbedFirst) {
  const auto& c = GetParam();
  auto project = ProjectFile::decode(c.text);
  if (c.ok) {
    ASSERT_TRUE(project) << project.error().message();
    return;
  }
  ASSERT_FALSE(project);
  if (c.unsupported) {
    // The schema number must win over any other fault, so that someone with a newer file is told
    // to update and not that the file is broken.
    EXPECT_EQ(project.error(), ProjectFile::Failure{ProjectFile::Failure::UnsupportedSchema{*c.unsupported}});
    EXPECT_EQ(project.error().message(), "The project file was written by a newer version of Quarnel.");
  } else {
    ASSERT_TRUE(std::holds_alternative<ProjectFile::Failure::Invalid>(project.error().value));
    EXPECT_TRUE(project.error().message().starts_with("The project file isn't valid: "));
  }
}

// The first case also has a number as its name, which would make it invalid if the schema weren't
// looked at first. Schema 0 is read like the current one, but a missing schema, or one written as
// text, is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProjectFileDecoding,
    testing::Values(
        DecodeCase{"newerSchemaWithBrokenRest", R"({"schema":2,"name":7})", 2, false},
        DecodeCase{"schemaZero", R"({"schema":0,"name":"p","target":{"family":"f","device":"d"}})", {}, true},
        DecodeCase{"noSchema", R"({"name":"p","target":{"family":"f","device":"d"}})", {}, false},
        DecodeCase{"schemaAsText", R"({"schema":"2","name":"p","target":{"family":"f","device":"d"}})", {}, false},
        DecodeCase{"notJson", "schema: 1", {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProjectFileSave, WritesOnceAndReadsBackEqual) {
  test::TempFolder folder;
  const fs::path location = folder.path() / "blinky.quarnel";
  auto saved = ProjectFile::save(sample(), location);
  ASSERT_TRUE(saved) << saved.error().message();
  EXPECT_EQ(saved->project, sample());
  // The project handed back must equal what a fresh decode of the file gives, so callers needn't
  // load it again.
  EXPECT_EQ(saved->project, ProjectFile::decode(folder.read("blinky.quarnel")).value());
  EXPECT_TRUE(folder.read("blinky.quarnel").ends_with("}\n"));

  // Saving is for new files only: a second save to the same place is refused, even with equal
  // content, and the first file stays readable.
  auto again = ProjectFile::save(sample(), location);
  ASSERT_FALSE(again);
  EXPECT_TRUE(std::holds_alternative<ProjectFile::Failure::AlreadyExists>(again.error().value));
  EXPECT_EQ(ProjectFile::load(location)->project, sample());
}

TEST(ProjectFileSave, GoldenText) {
  test::TempFolder folder;
  ASSERT_TRUE(ProjectFile::save(sample(), folder.path() / "p.quarnel"));
  // Keys are sorted and values that aren't set, such as the speed grade or the clock frequency,
  // are left out. A changed default, key or indent alters the files users keep under version
  // control, so it has to be made here on purpose.
  EXPECT_EQ(folder.read("p.quarnel"),
            "{\n"
            "  \"constraints\" : [\n"
            "    \"constraints/*.pcf\"\n"
            "  ],\n"
            "  \"flow\" : {\n"
            "    \"nextpnr\" : {\n"
            "      \"extraArgs\" : [],\n"
            "      \"timingAllowFail\" : false\n"
            "    },\n"
            "    \"yosys\" : {\n"
            "      \"extraArgs\" : []\n"
            "    }\n"
            "  },\n"
            "  \"name\" : \"blinky\",\n"
            "  \"schema\" : 1,\n"
            "  \"simulation\" : {\n"
            "    \"testbenches\" : [\n"
            "      \"sim/*_tb.v\",\n"
            "      \"sim/*_tb.sv\"\n"
            "    ],\n"
            "    \"tool\" : \"iverilog\"\n"
            "  },\n"
            "  \"sources\" : [\n"
            "    \"src/**/*.v\",\n"
            "    \"src/**/*.sv\"\n"
            "  ],\n"
            "  \"target\" : {\n"
            "    \"device\" : \"hx1k\",\n"
            "    \"family\" : \"ice40\",\n"
            "    \"package\" : \"tq144\"\n"
            "  },\n"
            "  \"top\" : \"top\"\n"
            "}\n");
}

// Letting testbenches write in the project's folders is written only when
// set, so a file that doesn't set it reads and writes as before.
TEST(ProjectFileSave, TheTestbenchesWritingSettingIsKeptOnlyWhereSet) {
  EXPECT_FALSE(sample().simulation->testbenchesWriteFolders);
  auto letting = sample();
  letting.simulation->testbenchesWriteFolders = true;
  test::TempFolder folder;
  ASSERT_TRUE(ProjectFile::save(letting, folder.path() / "p.quarnel"));
  EXPECT_NE(folder.read("p.quarnel").find("\"testbenchesWriteFolders\" : true"), std::string::npos);
  EXPECT_EQ(ProjectFile::decode(folder.read("p.quarnel")).value(), letting);
}

TEST(ProjectFileSave, UnencodableProjectWritesNothing) {
  test::TempFolder folder;
  Project project = sample();
  // JSON has no way to write infinity, so the project can't be encoded.
  project.flow.nextpnr.freqMHz = std::numeric_limits<double>::infinity();
  auto saved = ProjectFile::save(project, folder.path() / "p.quarnel");
  ASSERT_FALSE(saved);
  EXPECT_TRUE(std::holds_alternative<ProjectFile::Failure::NotEncodable>(saved.error().value));
  // The message names the field by its full path, so the user can find the value to correct.
  EXPECT_NE(saved.error().message().find("flow.nextpnr.freqMHz"), std::string::npos);
  // Encoding comes before the file is created, so a failure leaves no empty or partial file
  // behind.
  EXPECT_FALSE(fs::exists(folder.path() / "p.quarnel"));
}

TEST(ProjectFileUpdate, KeepsTheFileWhenTheChangeCannotBeWritten) {
  test::TempFolder folder;
  auto file = ProjectFile::save(sample(), folder.path() / "p.quarnel");
  const std::string before = folder.read("p.quarnel");

  Project broken = file->project;
  // Not-a-number can't be written in JSON either. Here a good file already exists, and its text
  // must survive the failed update.
  broken.flow.nextpnr.freqMHz = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(file->update(broken, false));
  EXPECT_EQ(folder.read("p.quarnel"), before);
  // A document that the next load would refuse isn't written either.
  Project tooLong = file->project;
  // One byte over the limit is enough. Written out, such a project could no longer be opened.
  tooLong.top = std::string(ProjectFile::maximumNameBytes + 1, 't');
  const auto refused = file->update(tooLong, false);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(std::holds_alternative<ProjectFile::Failure::LongName>(refused.error().value));
  EXPECT_EQ(folder.read("p.quarnel"), before);

  Project renamed = file->project;
  renamed.top = "main";
  // The update returns a new value for the file as it now is. The variable file still describes
  // the earlier state, so further changes have to go through the returned value.
  auto updated = file->update(renamed, false);
  ASSERT_TRUE(updated);
  EXPECT_EQ(ProjectFile::load(folder.path() / "p.quarnel")->project.top, "main");
  // The earlier value now refers to a file that changed under it (dates
  // are moved apart: two writes may fall in one clock tick).
  fs::last_write_time(folder.path() / "p.quarnel", fs::file_time_type::clock::now() + std::chrono::seconds(5));
  // Trying to write through the outdated value is refused, as it would overwrite the newer content
  // without anyone noticing.
  auto stale = file->update(file->project, false);
  ASSERT_FALSE(stale);
  EXPECT_TRUE(std::holds_alternative<ProjectFile::Failure::File>(stale.error().value));
  // The file still holds the text of the successful update, the same text the returned value
  // carries.
  EXPECT_EQ(folder.read("p.quarnel"), updated->file.text);
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

// A name of megabytes once went whole into the window title (and ended the
// application on X11) and into every answer about the project.
TEST(ProjectFileDecoding, NamesLongerThanAFileNameAreRefusedWithASentence) {
  // Builds the smallest document that has both a project name and a clock name, as the limit
  // applies to both.
  const auto document = [](std::string_view name, std::string_view clock) {
    return R"({"schema":1,"name":")" + std::string(name) +
           R"(","target":{"family":"ice40","device":"hx1k","package":"tq144"},"clocks":[{"name":")" +
           std::string(clock) + R"(","inputMHz":12,"outputs":[{"mhz":48}]}]})";
  };
  // The limit is inclusive: a name of exactly the maximum length is accepted and kept whole.
  const std::string longest(ProjectFile::maximumNameBytes, 'n');
  const auto fine = ProjectFile::decode(document(longest, "pll_48"));
  ASSERT_TRUE(fine) << fine.error().message();
  EXPECT_EQ(fine->name, longest);

  // Shifting 8 left by 20 bits gives 8,388,608 bytes, the number the sentence has to show. The
  // message gives the length and not the name, which would make it just as long.
  const auto huge = ProjectFile::decode(document(std::string(std::size_t(8) << 20, 'n'), "pll_48"));
  ASSERT_FALSE(huge);
  EXPECT_EQ(huge.error().message(),
            "The project file's \u201cname\u201d is 8388608 bytes long; a name may have at most 255 bytes.");
  // One byte more than the limit of 255 gives 256, and the failure points to the clock by its
  // place in the list.
  EXPECT_EQ(ProjectFile::decode(document("blinky", longest + "x")).error(),
            (ProjectFile::Failure{ProjectFile::Failure::LongName{"clocks[0].name", 256}}));
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

TEST(ProjectFileCandidates, TheChoiceAmongSeveralIsSaidWithItsReason) {
  // With no file or just one there was no choice to make, so there is nothing to say.
  EXPECT_EQ(ProjectFile::choice({}), std::nullopt);
  EXPECT_EQ(ProjectFile::choice({"/p/a.quarnel"}), std::nullopt);
  // The list has to arrive in the order of the candidates, because its first entry is taken as the
  // opened one. Files of one extension are explained by name order alone.
  EXPECT_EQ(ProjectFile::choice({"/p/a9.quarnel", "/p/a10.quarnel"}),
            "This folder has 2 project files; Quarnel opened \u201ca9.quarnel\u201d, the first by name, and leaves "
            "\u201ca10.quarnel\u201d alone. Move the others out of the folder to open one of them.");
  // An older .vintrop file is among them, so the sentence also gives the rule about extensions.
  // Without it, "a.vintrop" would seem to come first by name.
  EXPECT_EQ(ProjectFile::choice({"/p/b.quarnel", "/p/c.quarnel", "/p/a.vintrop"}),
            "This folder has 3 project files; Quarnel opened \u201cb.quarnel\u201d, as .quarnel files come before the "
            "older .vintrop ones and then go by name, and leaves \u201cc.quarnel\u201d and \u201ca.vintrop\u201d "
            "alone. Move the others out of the folder to open one of them.");
}

}  // namespace
}  // namespace quarnel
