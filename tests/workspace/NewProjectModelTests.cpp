// The New Project window's model: loading, the reactions that keep the
// choices consistent, the request, the sentences and the creation.
#include "common/TestSupport.hpp"
#include "devices/XilinxClockSites.hpp"
#include "support/JsonText.hpp"
#include "support/UserFolders.hpp"
#include "workspace/NewProjectModel.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Mode = NewProjectModel::Mode;

// The smallest board that suits a template with a clock and LEDs. The 12 MHz clock is what the
// real planner starts from in the last test, and `uart` decides whether templates that use a UART
// are offered.
BoardDefinition board(std::string id, std::string name, DeviceTarget target, bool uart = false) {
  BoardDefinition b;
  b.id = std::move(id);
  b.name = std::move(name);
  b.vendor = "Acme";
  b.target = std::move(target);
  b.clocks = {BoardClock{.name = "clk", .pin = "21", .frequencyMHz = 12}};
  b.signals = {BoardSignal{.name = "led[0]", .pin = "99"}};
  if (uart) b.signals.insert(b.signals.end(), {{.name = "uart_tx", .pin = "8"}, {.name = "uart_rx", .pin = "9"}});
  return b;
}

// Two parts of one family but of different size, so tests can vary the part without changing the
// family.
const DeviceTarget hx1k{"ice40", "hx1k", "tq144", std::nullopt};
const DeviceTarget up5k{"ice40", "up5k", "sg48", std::nullopt};

// `uses` is a JSON array as text, and `extra` must begin with a comma, since it is put right
// before the closing brace. The name is the id followed by " name", which shows whether a message
// uses one or the other.
std::string manifest(const std::string& id, const std::string& uses, const std::string& extra = "") {
  return R"({"schema": 1, "id": ")" + id + R"(", "name": ")" + id + R"( name", "description": "About )" + id +
         R"(", "uses": )" + uses + extra + "}";
}

// Holds everything the model refers to. `model` is declared last and so destroyed first, while the
// settings, the executor and the folder it uses still exist. The services capture `this`, so a
// Fixture must stay where it was made.
struct Fixture {
  test::TempFolder folder;
  ManualExecutor main;
  SettingsStore defaults{folder.path() / "settings.json"};
  std::vector<std::string> plannedClocks;
  // Empty means that no git was found, which keeps tests that don't set it from making a
  // repository.
  std::optional<fs::path> git;
  std::unique_ptr<NewProjectModel> model;

  // Writes a pack of boards, with templates if given, to the place where load() looks. It has to
  // be called before load(), because the files are read during the scan.
  void pack(const std::vector<BoardDefinition>& boards, const std::map<std::string, std::string>& templates = {}) {
    folder.write("packs/test.boards/pack.json",
                 R"({"schema": 1, "id": "test.boards", "name": "T", "version": "1", "type": "boards"})");
    for (const auto& b : boards)
      folder.write("packs/test.boards/boards/" + b.id + ".fpgaboard", *prettyJSONText(encodeJson(b)));
    for (const auto& [id, text] : templates) {
      folder.write("packs/test.boards/templates/" + id + "/template.json", text);
      // The port is one bit wide to match the board's single led[0], and the comment line holds a
      // placeholder as a real template would.
      folder.write("packs/test.boards/templates/" + id + "/files/src/top.v",
                   "module top(input clk, output [0:0] led); assign led = 0; endmodule\n// {{CLK_HZ}}\n");
    }
  }

  NewProjectModel& make(std::function<std::optional<std::string>()> readDevices = {}) {
    NewProjectModel::Services services;
    services.defaults = &defaults;
    services.documents = folder.path() / "Documents";
    services.locateGit = [this] { return git; };
    services.readDevices = std::move(readDevices);
    services.library = [] { return std::optional<CoreLibrary>(CoreLibrary{}); };
    // Notes which clocks are asked for and in what order, and answers that each output reaches
    // exactly the wanted frequency.
    services.planClock = [this](const ClockRequest& request, const DeviceTarget&, const ToolResolver&, std::stop_token) {
      plannedClocks.push_back(request.name);
      PLLPlanner::Result result;
      result.primitive = "SB_PLL40_CORE";
      for (const auto& output : request.outputs) result.outputs.push_back({output.mhz, output.mhz, std::nullopt});
      return ProjectCreator::ClockOutcome(result);
    };
    model = std::make_unique<NewProjectModel>(main, std::move(services));
    return *model;
  }

  // Loads and waits. The pack folder is passed on when pack() has written one; otherwise the model
  // finds no boards at all. Pumping `main` runs the work the model posts back, without which
  // isLoading() would stay true.
  void load() {
    BoardScanner::Locations locations;
    if (fs::exists(folder.path() / "packs" / "test.boards")) locations.builtInPacks = {folder.path() / "packs" / "test.boards"};
    model->load(locations);
    ASSERT_TRUE(test::pumpUntil(main, [&] { return !model->isLoading(); }));
  }

  // Creates and waits for the answer. The outer optional says whether the callback came, the inner
  // one whether a folder was made; a timeout and a refusal both return nullopt, but the timeout
  // also fails the test.
  std::optional<fs::path> create() {
    std::optional<std::optional<fs::path>> result;
    model->create([&](std::optional<fs::path> folder) { result = folder; });
    EXPECT_TRUE(test::pumpUntil(main, [&] { return result.has_value(); }, std::chrono::seconds(30)));
    return result.value_or(std::nullopt);
  }
};

TEST(NewProjectModel, WithoutBoardsItStartsFromAPart) {
  Fixture f;
  // Takes the default name, so the model has to suggest "design 2".
  f.folder.write("Documents/design/x.v", "");
  auto& model = f.make();
  EXPECT_EQ(model.validationMessage(), std::nullopt);  // nothing loaded, nothing failed yet
  f.load();
  EXPECT_EQ(model.mode.get(), Mode::part);
  EXPECT_EQ(model.boardID.get(), std::nullopt);
  EXPECT_EQ(model.name.get(), "design 2");
  EXPECT_EQ(model.family.get(), "ice40");
  EXPECT_EQ(model.target(), (DeviceTarget{"ice40", "lp384", "qn32", std::nullopt}));
  // The package follows the device: qn32 doesn't exist for the new part in the database, so
  // keeping it would give an impossible target.
  model.setDevice("up5k");
  EXPECT_EQ(model.package.get(), "sg48");
  model.setDevice("nope");  // an unknown device becomes the family's first
  EXPECT_EQ(model.device.get(), "lp384");
  EXPECT_EQ(model.validationMessage(), std::nullopt);
  // The part rows tell openXC7 parts as the machine builds them.
  ASSERT_TRUE(model.database.get());
  EXPECT_EQ(model.database.get()->hostRunsOpenXC7, DeviceDatabase::shared()->hostRunsOpenXC7);
}

TEST(NewProjectModel, ABrokenDatabaseIsTheOnlyMessage) {
  Fixture f;
  // A schema number the reader doesn't accept stands for a damaged database.
  auto& model = f.make([] { return std::optional<std::string>(R"({"schema": 2})"); });
  f.load();
  ASSERT_TRUE(model.loadError.get());
  EXPECT_TRUE(model.loadError.get()->starts_with("The device database couldn't be loaded: ")) << *model.loadError.get();
  EXPECT_EQ(model.validationMessage(), model.loadError.get());
  EXPECT_TRUE(model.boards->entries.empty());
  bool called = false;
  // The callback has run by the next line, with no pumping: a request that can't start is answered
  // within the call and never sets isCreating.
  model.create([&](std::optional<fs::path> made) { called = !made; });
  EXPECT_TRUE(called);
  EXPECT_FALSE(model.isCreating.get());
}

TEST(NewProjectModel, BoardTemplateAndNameFollowEachOther) {
  Fixture f;
  // One board has a UART, the other two don't, so the echo template suits acme.one alone while
  // blinky suits all three.
  f.pack({board("acme.one", "One", hx1k, true), board("acme.two", "Two", hx1k), board("three", "Three", up5k)},
         {{"blinky", manifest("blinky", R"(["clk", "leds"])")}, {"echo", manifest("echo", R"(["clk", "uart"])")}});
  // Stored before the model is made, as if an earlier window had chosen it. Without it acme.one,
  // the first board, could be mistaken for a remembered one.
  f.defaults.set(std::string(NewProjectModel::boardKey), std::string("acme.two"));
  auto& model = f.make();
  f.load();
  EXPECT_EQ(model.mode.get(), Mode::board);
  EXPECT_EQ(model.boardID.get(), "acme.two");  // remembered
  EXPECT_EQ(model.templateID.get(), "blinky");
  EXPECT_EQ(model.name.get(), "blinky");

  // The empty id means no template. The suggested name then comes from the board, "acme.two"
  // giving "two".
  model.setTemplateID("");
  EXPECT_EQ(model.name.get(), "two");  // the board id after its first dot
  // Having no template doesn't survive a change of board: the first one that suits is chosen
  // again.
  model.setBoardID("three");
  EXPECT_EQ(model.templateID.get(), "blinky");
  model.setBoardID("acme.one");
  model.setTemplateID("echo");
  model.setBoardID("acme.two");  // no UART: the first template that suits it
  EXPECT_EQ(model.templateID.get(), "blinky");

  // A typed name is the user's and has to outlive the change of location, which would otherwise
  // suggest a name anew.
  model.setTypedName("Mine");
  model.setLocation(f.folder.path() / "elsewhere");
  EXPECT_EQ(model.name.get(), "Mine");
  EXPECT_TRUE(model.nameIsEdited.get());
  // Emptying the field gives up the typed name. It isn't refilled at once, as that would put text
  // under the user's cursor, but the next choice may set it.
  model.setTypedName("");
  EXPECT_EQ(model.name.get(), "") << "emptied, the name is refused rather than refilled";
  EXPECT_FALSE(model.nameIsEdited.get());
  model.setLocation(f.folder.path() / "elsewhere");
  EXPECT_EQ(model.name.get(), "blinky") << "the next choice names it again";

  // In part mode neither the board nor its template may reach the request, although both were
  // chosen before.
  model.setMode(Mode::part);
  EXPECT_EQ(model.name.get(), "design");
  const auto request = model.request();
  ASSERT_TRUE(request);
  EXPECT_FALSE(request->board);
  EXPECT_FALSE(request->projectTemplate);
}

// A description's sections follow the chosen board as the template's files do.
TEST(NewProjectModel, TheShippedBlinkyTellsWhatTheChosenBoardHas) {
  // Uses the packs that ship with the program instead of made-up ones, so it also notices when a
  // shipped board or template changes.
  Fixture f;
  auto& model = f.make();
  BoardScanner::Locations locations;
  locations.builtInPacks = {resourcesFolder() / "packs" / "quarnel.boards"};
  model.load(locations);
  ASSERT_TRUE(test::pumpUntil(f.main, [&] { return !model.isLoading(); }));
  // Chooses the board first, because both the list of templates and the text depend on it. A
  // missing template gives a plain string, so the failure says so instead of dereferencing the end
  // of the list.
  const auto description = [&](const std::string& boardID) {
    model.setBoardID(boardID);
    const auto available = model.availableTemplates();
    const auto blinky = std::ranges::find(available, "blinky", [](const LoadedTemplate& t) { return t.manifest.id; });
    return blinky == available.end() ? std::string("not offered") : model.titleAndDescription(blinky->manifest).second;
  };
  EXPECT_EQ(description("lattice.icestick"),
            "A light runs along the board's LEDs. The UART echoes what it receives. With a testbench.")
      << "the iCEstick has no button";
  EXPECT_EQ(description("1bitsquared.icebreaker"),
            "A light runs along the board's LEDs and a pressed button sends it back. The UART echoes what it "
            "receives. With a testbench.");
}

TEST(NewProjectModel, ValidationMessages) {
  Fixture f;
  f.pack({board("acme.one", "One", hx1k)});
  auto& model = f.make();
  f.load();
  // A model with boards can still have none chosen, and that is reported before the name is looked
  // at.
  model.setBoardID(std::nullopt);
  EXPECT_EQ(model.validationMessage(), "Choose a board.");
  model.setBoardID("acme.one");
  model.setTypedName("");
  EXPECT_EQ(model.validationMessage(), "Enter a name for the project.");
  const std::string nameRule =
      "A project name can't contain “/” or “:”, start with a dot, or start or end with a space.";
  // One name for each part of the rule. The tab shows that "space" in the sentence covers it as
  // well.
  for (const char* bad : {" x", "x\t", ".x", "a/b", "a:b"}) {
    model.setTypedName(bad);
    EXPECT_EQ(model.validationMessage(), nameRule) << bad;
  }
  model.setTypedName("x\n");  // a line break is no blank: planning refuses it later
  EXPECT_EQ(model.validationMessage(), std::nullopt);
  // A folder holding nothing but hidden files counts as free; one visible file is enough to refuse
  // it.
  f.folder.write("Documents/Taken/.hidden", "");
  model.setTypedName("Taken");
  EXPECT_EQ(model.validationMessage(), std::nullopt);
  f.folder.write("Documents/Taken/file.v", "");
  EXPECT_EQ(model.validationMessage(), "A folder named “Taken” already exists in this location.");
  // A plain file of that name isn't a folder, so this check lets it pass.
  f.folder.write("Documents/Plain", "a file");
  model.setTypedName("Plain");
  EXPECT_EQ(model.validationMessage(), std::nullopt);
}

// The notes contain numbers such as "5,000", whose separator follows the locale.
class NewProjectModelNotes : public test::InUSEnglish {};

TEST_F(NewProjectModelNotes, TemplatesThatDontSuitSayWhy) {
  Fixture f;
  auto big = board("acme.big", "Big", up5k, true);
  // echo lacks pins, fast is ruled out by family and huge by size, so the small board meets each
  // reason once.
  f.pack({board("acme.small", "Small", hx1k), big, board("acme.uart", "Same Part", hx1k, true)},
         {{"echo", manifest("echo", R"(["uart", "clk"])")},
          {"fast", manifest("fast", R"(["clk"])", R"(, "unsupportedFamilies": ["ice40"], "alternative": "echo")")},
          {"huge", manifest("huge", R"(["clk"])", R"(, "minimumLUT4": 5000)")}});
  auto& model = f.make();
  f.load();
  model.setBoardID("acme.small");
  const auto notes = model.unavailableTemplates();
  ASSERT_EQ(notes.size(), 3u);
  // The clock is there, so the UART pins alone are named. “Big” has them too but another part; the
  // hint names the board the user could switch to without changing the part.
  EXPECT_EQ(notes[0].second,
            "Needs uart_tx, uart_rx on the board: add them in Window ▸ Boards. “Same Part” has the same part with them.");
  // The manifest gives the alternative by id, and the note shows it by name.
  EXPECT_EQ(notes[1].second, "Too fast for iCE40: use “echo name”.");
  EXPECT_EQ(notes[2].second, "Needs a part with about 5,000 logic cells; this board's has 1,280.");
  model.setBoardID("acme.big");
  // The up5k is large enough for huge and this board has a UART, but fast stays out, as the up5k
  // is an iCE40 as well.
  EXPECT_EQ(model.availableTemplates().size(), 2u);  // echo and huge; a minimum equal or below passes
}

TEST_F(NewProjectModelNotes, AnHDMITemplateOnA7SeriesBoardNamesTheMissingClockSiteTable) {
  // The note exists for as long as there is no table. Once there is one, this stops the test with
  // a reason instead of with puzzling text differences.
  ASSERT_FALSE(XilinxClockSites::shared()) << "the table is shipped now: this note is never shown";
  Fixture f;
  auto hdmi = board("acme.video", "Video", {"xilinx7", "XC7A35T", "CSG324", "1"});
  // HDMI needs a positive and a negative pin for each of three data lanes, and the clock pair
  // added after the loop.
  for (const char* lane : {"0", "1", "2"})
    hdmi.signals.insert(hdmi.signals.end(), {{.name = std::string("hdmi_d_p[") + lane + "]", .pin = "A1"},
                                             {.name = std::string("hdmi_d_n[") + lane + "]", .pin = "A2"}});
  hdmi.signals.insert(hdmi.signals.end(), {{.name = "hdmi_clk_p", .pin = "L1"}, {.name = "hdmi_clk_n", .pin = "M1"}});
  // The same part without HDMI or UART pins, to separate what the board lacks from what the
  // program lacks.
  auto bare = board("acme.bare", "Bare", {"xilinx7", "XC7A35T", "CSG324", "1"});
  f.pack({hdmi, bare}, {{"video", manifest("video", R"(["clk", "hdmiHighRate"])")},
                        {"talk", manifest("talk", R"(["uart", "hdmiHighRate"])")}});
  auto& model = f.make();
  f.load();
  model.setBoardID("acme.video");
  const auto notes = model.unavailableTemplates();
  ASSERT_EQ(notes.size(), 2u);
  // The first note is talk and the second video, in order of id. What the board lacks comes before
  // the missing table, as the user can do something about the pins.
  EXPECT_EQ(notes[0].second, "Needs uart_tx, uart_rx on the board: add them in Window ▸ Boards. " +
                                 std::string(NewProjectModel::noClockSitesNote));
  EXPECT_EQ(notes[1].second, NewProjectModel::noClockSitesNote) << "the board lacks nothing";
  model.setBoardID("acme.bare");
  EXPECT_EQ(model.unavailableTemplates()[1].second,
            "Needs HDMI pins on an AMD Xilinx 7-series part, with a known MMCM in their bank (1080p60) on the board: "
            "add them in Window ▸ Boards.")
      << "without HDMI pins the pins are what's missing";
}

TEST(NewProjectModel, CreateAPartProject) {
  Fixture f;
  auto& model = f.make();
  f.load();
  // The folder "projects" doesn't exist yet and is made along with the project.
  model.setLocation(f.folder.path() / "projects");
  model.setTypedName("Bare");
  const auto made = f.create();
  ASSERT_TRUE(made);
  EXPECT_EQ(*made, f.folder.path() / "projects" / "Bare");
  EXPECT_TRUE(fs::exists(*made / "Bare.quarnel"));
  EXPECT_FALSE(fs::exists(*made / ".git"));
  // The location is remembered after a creation. No board was used, so none is stored, and a later
  // window has no false choice to restore.
  EXPECT_EQ(f.defaults.get<std::string>(std::string(NewProjectModel::locationKey)), (f.folder.path() / "projects").string());
  EXPECT_FALSE(f.defaults.get<std::string>(std::string(NewProjectModel::boardKey)));
  EXPECT_TRUE(f.plannedClocks.empty());
}

// A board of the user's packs may carry a programmer that needs trust; the
// project made from it here is the user's own and opens unrestricted.
TEST(NewProjectModel, AProjectMadeHereIsTrustedWhateverItsBoardCarries) {
  Fixture f;
  auto withProgrammer = board("acme.one", "One", hx1k);
  // A tool with its own arguments is a setting that needs trust, which gives the last two lines of
  // this test something to decide.
  withProgrammer.programmer = ProgrammerSettings{.tool = "openocd", .args = {"-f", "board/acme.cfg"}};
  f.pack({withProgrammer}, {{"blinky", manifest("blinky", R"(["clk", "leds"])")}});
  auto& model = f.make();
  f.load();
  model.setLocation(f.folder.path() / "projects");
  const auto made = f.create();
  ASSERT_TRUE(made);
  const auto file = ProjectFile::load(*made / "blinky.quarnel");
  ASSERT_TRUE(file);
  // Makes sure that there is something to trust; otherwise the next check would pass for a project
  // without such settings.
  ASSERT_FALSE(ProjectTrust::settingsNeedingTrust(file->project).empty());
  // Asks through the same settings the model was given, where creating the project must have
  // recorded the trust.
  EXPECT_TRUE(ProjectTrust(&f.defaults).untrustedSettings(file->file.url, file->project).empty());
}

TEST(NewProjectModel, CreatePlansTemplateClocksInOrderAndReportsFailures) {
  Fixture f;
  f.pack({board("acme.one", "One", hx1k)},
         {{"clocked", manifest("clocked", R"(["clk", "leds"])",
                               R"(, "clocks": [{"name": "fast", "outputs": [48]}, {"name": "slow", "outputs": [6]}])")}});
  // The target folder exists but holds just .git, so it still counts as empty and the project is
  // made inside it.
  f.folder.write("repo/.git/HEAD", "ref: refs/heads/main\n");
  f.git = f.folder.path() / "no-such-git";  // never run: the folder has .git already
  auto& model = f.make();
  f.load();
  // A path from locateGit is enough for git to be offered and, unless changed, used; the model
  // doesn't check that the program runs.
  EXPECT_TRUE(model.isGitAvailable());
  EXPECT_TRUE(model.useGit());
  model.setLocation(f.folder.path());
  model.setTypedName("repo");
  const auto made = f.create();
  ASSERT_TRUE(made);
  // The template's order is kept, and each clock gets a source file of its own under src/clocks.
  EXPECT_EQ(f.plannedClocks, (std::vector<std::string>{"fast", "slow"}));
  EXPECT_TRUE(fs::exists(*made / "src/clocks/slow.v"));
  EXPECT_EQ(f.defaults.get<std::string>(std::string(NewProjectModel::boardKey)), "acme.one");

  // The same folder again now holds files: the window says so, and the
  // model keeps the sentence until the window clears it.
  f.folder.write("other/file.v", "");
  model.setTypedName("other");
  EXPECT_FALSE(f.create());  // refused: the validation message stands
  EXPECT_EQ(model.createError.get(), std::nullopt);
  // The failure carries the whole path, but the sentence names the last folder only.
  EXPECT_EQ(NewProjectModel::failureMessage({ProjectCreator::Failure::FolderNotEmpty{"/a/b/Blink"}}),
            "The folder “Blink” already exists and isn't empty.");
  EXPECT_EQ(NewProjectModel::failureMessage({ProjectCreator::Failure::TemplateClock{"fast", "not a Verilog name"}}),
            "The template's clock “fast” couldn't be set up: not a Verilog name.");
}

TEST(NewProjectModel, FailedCreateLeavesItsSentence) {
  Fixture f;
  f.pack({board("acme.one", "One", hx1k)},
         {{"bad", manifest("bad", R"(["clk"])", R"(, "clocks": [{"name": "9lives", "outputs": [48]}])")}});
  auto& model = f.make();
  f.load();
  model.setLocation(f.folder.path());
  EXPECT_FALSE(f.create());
  EXPECT_TRUE(f.plannedClocks.empty());  // the planner isn't asked for a name that can't be one
  EXPECT_EQ(model.createError.get(), "The template's clock “9lives” couldn't be set up: not a Verilog name.");
  EXPECT_FALSE(model.isCreating.get());
  // The project would have been named after its template. A failed creation must leave no
  // half-made folder, which would also block the next try under the same name.
  EXPECT_FALSE(fs::exists(f.folder.path() / "bad"));
}

TEST(NewProjectModelRealTools, GitAndIcepll) {
  QUARNEL_NEEDS_PROGRAMS("git", "icepll");
  Fixture f;
  f.pack({board("acme.one", "One", hx1k)},
         {{"clocked", manifest("clocked", R"(["clk", "leds"])", R"(, "clocks": [{"name": "fast", "outputs": [48]}])")}});
  NewProjectModel::Services services;
  services.defaults = &f.defaults;
  services.documents = f.folder.path();
  f.model = std::make_unique<NewProjectModel>(f.main, std::move(services));
  f.load();
  ASSERT_TRUE(f.model->isGitAvailable());
  const auto made = f.create();
  ASSERT_TRUE(made) << f.model->createError.get().value_or("");
  // git really ran: the test never wrote a .git folder itself.
  EXPECT_TRUE(fs::is_directory(*made / ".git"));
  const auto project = ProjectFile::load(*made / "clocked.quarnel");
  ASSERT_TRUE(project);
  ASSERT_TRUE(project->project.clocks);
  // The achieved frequency is read back from the saved project, so this covers the planner's
  // answer as well as its way into the file.
  const auto achieved = project->project.clocks->front().outputs.front().achievedMHz;
  ASSERT_TRUE(achieved);
  EXPECT_NEAR(*achieved, 48, 0.5);  // icepll's nearest: 48 MHz from 12
}

}  // namespace
}  // namespace quarnel
