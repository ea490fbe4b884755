// add_files and seed_sweep: their arguments, the window's sheet answered
// as the user would, and the sweep's pack checks against the history.
#include "AgentHostToolsFixture.hpp"

#include "flow/RunHistory.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class AgentHostAddFiles : public test::AgentHostToolsFixture {
 protected:
  void SetUp() override {
    writeProject();
    // These lie under temp but outside the project. The tests reach them as ~/outside/uart, so a
    // leading ~ has to resolve to temp here.
    temp.write("outside/uart/uart.v", "module uart(input clk, output tx); endmodule\n");
    temp.write("outside/uart/uart_tb.v", "module uart_tb; uart dut(); initial $finish; endmodule\n");
    temp.write("outside/uart/Makefile", "all:\n");
  }
  // The arguments must be valid JSON, because the parse result is dereferenced at once.
  JSONValue addFiles(AgentHost& host, std::string_view arguments) {
    return answer(call(host, request(Op::addFiles, *JSONValue::parse(arguments))));
  }
};

TEST_F(AgentHostAddFiles, ArgumentsAreCheckedBeforeTheWindowIsAsked) {
  auto host = makeHost();
  // No window is open yet, and this answer comes back without a word about /x itself. The window
  // therefore has to be opened before the table below can reach the path checks.
  EXPECT_EQ(addFiles(*host, R"({"paths":["/x"]})"),
            JSONValue("Open the project in Quarnel first: files are added through its window, where the user reviews "
                      "them."));
  const auto window = openWindow();
  // By name the link lies outside the project, but it resolves to the project's src. The row for
  // ~/into-project passes only if the host compares resolved paths.
  fs::create_directory_symlink(folder / "src", temp.path() / "into-project");
  struct Case {
    std::string arguments;
    std::string message;
  };
  // The rows also pin the order of the checks. ~/gone comes with the bad value Merge and is
  // answered for the missing path, so paths are judged before folders. With a path that exists,
  // the same Merge is refused, because the choices are matched in lower case. An index such as
  // paths[1] counts positions in the array as it was sent.
  for (const auto& [arguments, message] : std::vector<Case>{
           {R"({"paths":[""]})", "\"paths\" is missing: the files or folders to copy, e.g. [\"~/Downloads/uart\"]."},
           {R"({"paths":["",3]})", "Invalid params: \"paths[1]\" must be a string."},
           {R"({"paths":["~/gone"],"folders":{"uart":"Merge"}})", "~/gone doesn't exist."},
           {R"({"paths":["src"]})",
            "src is already inside the project. add_files copies files from outside it; files in the project are found "
            "through its patterns (project_info lists them)."},
           {R"({"paths":[")" + folder.string() + R"("]})",
            folder.string() + " is already inside the project. add_files copies files from outside it; files in the "
                              "project are found through its patterns (project_info lists them)."},
           {R"({"paths":["~/into-project"]})",
            "~/into-project is already inside the project. add_files copies files from outside it; files in the project "
            "are found through its patterns (project_info lists them)."},
           {R"({"paths":["~/outside/uart"],"folders":{"uart":"Merge"}})", "\"folders\": uart must be merge, replace or skip."}})
    EXPECT_EQ(addFiles(*host, arguments), JSONValue(message)) << arguments;
  EXPECT_FALSE(window->importRequest.get()) << "no sheet opened";
  // This is where the link would have landed had it been copied into src.
  EXPECT_FALSE(fs::exists(folder / "src/into-project"));
}

TEST_F(AgentHostAddFiles, TheUsersCopyIsTheAnswer) {
  auto host = makeHost();
  const auto window = openWindow();
  // Must be in place before addFiles, which returns once the sheet has been answered.
  const auto copying = copyWhatIsShown(window);
  const auto copied = addFiles(*host, R"({"paths":["~/outside/uart"],"exclude":["uart/uart_tb.v"]})");
  // The folder's own name is kept below src, so uart/uart.v becomes src/uart/uart.v.
  EXPECT_EQ(field(copied, "copied"), R"(["uart/uart.v → src/uart/uart.v"])") << copied.encodedData();
  // A file left out by the agent's exclude is still listed here, next to the one the defaults
  // leave out, so the agent can account for the whole folder.
  EXPECT_EQ(field(copied, "notCopied"),
            R"(["uart/Makefile: other file, not copied by default","uart/uart_tb.v: "])");
  EXPECT_EQ(field(copied, "modules"), R"(["uart"])");
  EXPECT_TRUE(fs::exists(folder / "src/uart/uart.v"));
  // The answer alone would not show a stray copy, so the disk is checked as well.
  EXPECT_FALSE(fs::exists(folder / "sim/uart/uart_tb.v"));
}

TEST_F(AgentHostAddFiles, ACancelledSheetIsADeclinedCall) {
  auto host = makeHost();
  const auto window = openWindow();
  // The observer holds the window weakly, because the window's own property holds the observer and
  // a shared pointer would keep the window alive. It acts only while a request is set, and posts
  // the answer to the main executor so that the request isn't answered from inside its own
  // notification.
  const auto declining = window->importRequest.observe([weak = std::weak_ptr(window)] {
    if (const auto model = weak.lock(); model && model->importRequest.get())
      model->mainExecutor().post([weak] {
        // Locked again, because the window may have closed between the post and this task.
        if (const auto model = weak.lock()) model->answerImport(ImportOutcome{ImportOutcome::Declined{}});
      });
  });
  EXPECT_EQ(addFiles(*host, R"({"paths":["~/outside/uart"]})"),
            JSONValue("The user cancelled Add Files in Quarnel; nothing was copied. Don't try again unless they ask."));
}

// Runs seed_sweep against a project whose history starts without a sweep; a test that needs one
// calls storeSweep().
class AgentHostSeedSweep : public test::AgentHostToolsFixture {
 protected:
  void SetUp() override { writeProject(); }
  JSONValue sweep(AgentHost& host, std::string_view arguments) {
    return answer(call(host, request(Op::seedSweep, *JSONValue::parse(arguments))));
  }
  // Stores a finished sweep with one outcome for each pack answer: the default seed met timing,
  // seed 1 placed and routed but reached 10 MHz of the 12 MHz wanted, and seed 3 was cancelled. An
  // empty candidate is the default seed, so the sweep reads as "default, 1, 3".
  void storeSweep() {
    BuildRun run;
    run.id = Uuid::random();
    run.started = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    run.project = "Blinky";
    run.target = {"ice40", "hx1k", "tq144", std::nullopt};
    run.reports.push_back(BuildReport{});
    SeedSweep::Record record;
    SeedSweep::Outcome met{.candidate = {}, .exitStatus = 0, .reported = true};
    SeedSweep::Outcome missed{.candidate = {1}, .exitStatus = 0, .reported = true};
    missed.clocks = {BuildReport::ClockTiming{.name = "clk", .achievedMHz = 10, .targetMHz = 12}};
    SeedSweep::Outcome cancelled{.candidate = {3}, .cancelled = true};
    record.outcomes = {met, missed, cancelled};
    run.sweep = record;
    // A failed ASSERT returns from storeSweep only; the calling test goes on and then fails on its
    // answers.
    ASSERT_TRUE(RunHistory::forProject(folder).save(run));
  }
};

TEST_F(AgentHostSeedSweep, ArgumentsAndThePackChecks) {
  auto host = makeHost();
  // 1 and 17 are the nearest counts outside the range of 2 to 16. The last row is a well-formed
  // seed and gets past the argument check, to be refused because no sweep is stored yet.
  for (const auto& [arguments, message] : std::vector<std::pair<std::string, std::string>>{
           {R"({"count":1})", "\"count\" is 2\u201316."},
           {R"({"count":17})", "\"count\" is 2\u201316."},
           {R"({"pack":"one"})", "\"pack\" is a seed number or \"default\"."},
           {R"({"pack":"1"})",
            "The latest build isn't a seed sweep, so there's nothing to pack: run seed_sweep first."}})
    EXPECT_EQ(sweep(*host, arguments), JSONValue(message)) << arguments;
  // Has to come after the first table, whose last row needs a history without a sweep.
  storeSweep();
  // Seeds are matched loosely but quoted as sent: " 2 " is read as the number 2, and its spaces
  // reappear in the sentence, while DEFAULT matches default. Seed 3 was cancelled, so it has no
  // placed design, and seed 1 is refused because 10 MHz is below 12 MHz.
  for (const auto& [arguments, message] : std::vector<std::pair<std::string, std::string>>{
           {R"({"pack":" 2 "})", "The latest sweep had no seed  2 ; it had default, 1, 3."},
           {R"({"pack":"DEFAULT"})", "Seed DEFAULT is already the packed one."},
           {R"({"pack":"3"})", "Seed 3 didn't place and route, so there's nothing to pack."},
           {R"({"pack":"1"})",
            "Seed 1 misses timing: packing it would stop before the bitstream, as its own build would."}})
    EXPECT_EQ(sweep(*host, arguments), JSONValue(message)) << arguments;
}

TEST_F(AgentHostSeedSweep, TheWindowSweepsAndPacksItself) {
  auto host = makeHost();
  const auto window = openWindow();
  storeSweep();
  // The sentence is the same as without a window, so the agent can't tell which side judged the
  // pack.
  EXPECT_EQ(sweep(*host, R"({"pack":"1"})"),
            JSONValue("Seed 1 misses timing: packing it would stop before the bitstream, as its own build would."));
  // The flag is set by hand and no build runs. A count of 4 is in range, so the refusal comes from
  // the flag and not from the arguments.
  window->isBuilding.set(true);
  EXPECT_EQ(sweep(*host, R"({"count":4})"), JSONValue("A build or programming run is already in progress."));
  // Nothing else would clear the flag, as no build is there to end.
  window->isBuilding.set(false);
}

}  // namespace
}  // namespace quarnel
