// Adding files from outside: the user's choice and the agent's request
// open the same review, and the plan shown is the plan carried out.
#include "workspace/FilesModel.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Resolution = SourceImport::FolderResolution;

// Takes files from a folder outside the project through listing, planning and copying. addFiles or
// requestImport lists the chosen paths and publishes a request in the model's importRequest;
// importPlan turns that request and the choices into a plan, and copyImport carries the plan out
// and reports a failure or nothing. Listing and copying answer later, so the tests pump the main
// loop between the steps. Several tests change the disk before the copy, or between plan and copy,
// and then compare the project's files and p.quarnel with what was there before.
struct ImportFolder : test::WorkspaceFixture {
  test::TempFolder outside;
  ImportFolder() {
    folder.write("p.quarnel",
                 R"({"schema":1,"name":"p","target":{"family":"ice40","device":"up5k"},"top":"top",)"
                 R"("constraints":["constraints/*.pcf"]})");
    folder.write("src/top.v", "module top(input clk); endmodule\n");
    // Makes the imported folder "uart" clash with one the project already has; the merge, skip and
    // replace tests all depend on it.
    folder.write("src/uart/old.v", "module old_uart; endmodule\n");
    outside.write("uart/rtl/uart.v", "module uart(input clk, output tx);\n`include \"defs.vh\"\nendmodule\n");
    outside.write("uart/rtl/defs.vh", "localparam W = 8;\n");
    outside.write("uart/pins.pcf", "set_io tx 1\n");
    outside.write("uart/tb/uart_tb.v", "module uart_tb; uart dut(); initial $finish; endmodule\n");
    // ASSERT_TRUE can't be used in a constructor, because it returns from the function when it
    // fails. A failed load is recorded here and the test body still runs.
    EXPECT_TRUE(load());
  }
  // Waits for copyImport's callback and returns its failure, so an empty result means success and
  // callers write ASSERT_FALSE(f.copy(plan)). The callback writes to locals by reference, which is
  // why the loop is pumped before returning. If the wait runs out the result is empty too, but the
  // EXPECT_TRUE has then already failed the test.
  std::optional<std::string> copy(const SourceImport::Plan& plan) {
    bool finished = false;
    std::optional<std::string> failure;
    model->files().copyImport(plan, [&](std::optional<std::string> result) {
      failure = std::move(result);
      finished = true;
    });
    EXPECT_TRUE(test::pumpUntil(main, [&] { return finished; }));
    return failure;
  }
  fs::path at(std::string_view relative) const { return folder.path() / relative; }
};

TEST(WorkspaceImport, AFolderLandsWhereEachFileBelongsAndJoinsTheProject) {
  ImportFolder f;
  f.model->files().addFiles({f.outside.path() / "uart"});
  ASSERT_TRUE(test::pumpUntil(f.main, [&] { return f.model->importRequest.get().has_value(); }));
  const auto request = *f.model->importRequest.get();
  // A request without a requester comes from the user; requestImport passes on the name of whoever
  // asked.
  EXPECT_FALSE(request.requester);
  const std::string pins = (f.outside.path() / "uart/pins.pcf").string();
  // Choices are keyed by the file's full path as a string, not by its path within the chosen
  // folder.
  auto plan = f.model->files().importPlan(request, {.copy = {{pins, true}}});
  ASSERT_TRUE(plan);
  // src/uart exists already and no resolution was given, so this also pins merge as the default
  // for a clash.
  EXPECT_EQ(plan->folderClashes, (std::map<std::string, Resolution>{{"uart", Resolution::merge}}));
  ASSERT_FALSE(f.copy(*plan));
  // Sources keep their subfolders under src/uart, while the constraints file goes straight into
  // constraints/ and the testbench loses its tb/ level.
  for (const char* copied : {"src/uart/rtl/uart.v", "src/uart/rtl/defs.vh", "constraints/pins.pcf", "sim/uart/uart_tb.v"})
    EXPECT_TRUE(fs::exists(f.at(copied))) << copied;
  EXPECT_TRUE(fs::exists(f.at("src/uart/old.v"))) << "merge keeps the folder's other files";
  const auto& files = f.model->projectFiles->value();
  // Counting to exactly 1 catches a file that is missing as well as one listed twice. Testbenches
  // and constraints are full paths here, but include directories are relative to the project.
  EXPECT_EQ(std::ranges::count(files.testbenches, f.at("sim/uart/uart_tb.v")), 1);
  EXPECT_EQ(std::ranges::count(files.constraints, f.at("constraints/pins.pcf")), 1);
  EXPECT_EQ(std::ranges::count(files.includeDirectories, "src/uart/rtl"), 1);
  EXPECT_TRUE(f.model->moduleIndex.get()->files.contains(f.at("src/uart/rtl/uart.v")));
}

TEST(WorkspaceImport, ChoicesThatCantBeListedAreSaidAndOpenNothing) {
  ImportFolder f;
  // The folder's one file is hidden, and the import still reports that it contains no files:
  // hidden files don't count.
  f.outside.write("empty/.hidden", "x");
  for (const auto& [chosen, message] :
       std::vector<std::pair<fs::path, std::string>>{{f.outside.path() / "empty", "The chosen folders contain no files."},
                                                     {f.outside.path() / "gone", "\u201Cgone\u201D can't be read."}}) {
    f.model->files().addFiles({chosen});
    ASSERT_TRUE(test::pumpUntil(f.main, [&] { return f.model->files().importFailure.get().has_value(); }));
    EXPECT_EQ(*f.model->files().importFailure.get(), message);
    EXPECT_FALSE(f.model->importRequest.get());
    // Cleared so that the next round waits for its own message; a message left over would satisfy
    // pumpUntil at once.
    f.model->files().importFailure.set(std::nullopt);
  }
  f.model->files().addFiles({f.at("src/top.v")});
  // Nothing is expected to happen, so there is no condition to wait for. The loop runs for a fixed
  // time to give an unwanted request the chance to appear.
  test::pumpFor(f.main, std::chrono::milliseconds(50));
  EXPECT_FALSE(f.model->importRequest.get()) << "files of the project itself are not imported";
}

TEST(WorkspaceImport, TheAgentWaitsForTheSheetsAnswer) {
  ImportFolder f;
  std::optional<ImportOutcome> outcome;
  // Clears outcome before asking, so a value seen later belongs to this request and not to an
  // earlier one.
  const auto ask = [&](FilesModel::ImportAsk choices, std::stop_token stop = {}) {
    outcome.reset();
    f.model->files().requestImport({f.outside.path() / "uart"}, std::move(choices), stop,
                           [&](ImportOutcome answer) { outcome = std::move(answer); });
  };
  // Names in an ask start with the chosen folder's own name, as in "uart/pins.pcf". One that
  // matches no listed file fails the request with an answer to the caller.
  ask({.include = {"uart/nothing.v"}, .requester = "Claude"});
  ASSERT_TRUE(test::pumpUntil(f.main, [&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome, ImportOutcome{ImportOutcome::Failed{"\u201Cuart/nothing.v\u201D isn't among the chosen files."}});

  ask({.include = {"uart/pins.pcf"}, .exclude = {"uart/pins.pcf", "uart/rtl/defs.vh"},
       .resolutions = {{"uart", Resolution::skip}}, .requester = "Claude"});
  ASSERT_TRUE(test::pumpUntil(f.main, [&] { return f.model->importRequest.get().has_value(); }));
  const auto request = *f.model->importRequest.get();
  EXPECT_EQ(request.requester, "Claude");
  // The ask named the file by its relative path; the request holds the same choice under the full
  // path, which is the form importPlan takes.
  EXPECT_EQ(request.choices.at((f.outside.path() / "uart/pins.pcf").string()), false) << "excluded wins";
  EXPECT_EQ(request.resolutions.at("uart"), Resolution::skip);
  // A second request while the sheet is open is refused; the user's own
  // Add Files does nothing.
  std::optional<ImportOutcome> second;
  f.model->files().requestImport({f.outside.path()}, {}, {}, [&](ImportOutcome answer) { second = answer; });
  // Checked without pumping: the refusal reaches the callback before requestImport returns.
  EXPECT_EQ(second, ImportOutcome{ImportOutcome::Failed{std::string(FilesModel::importBusyText)}});
  f.model->files().addFiles({f.outside.path() / "uart/pins.pcf"});
  test::pumpFor(f.main, std::chrono::milliseconds(50));
  // An unchanged id shows that the open request was neither replaced nor renewed.
  EXPECT_EQ(f.model->importRequest.get()->id, request.id);

  const auto plan = f.model->files().importPlan(request, {request.choices, request.resolutions});
  ASSERT_TRUE(plan);
  EXPECT_TRUE(plan->copiedEntries().empty()) << "the skipped folder copies nothing by default";
  // A plan with nothing to copy still succeeds, so the requester gets a Copied answer and not a
  // failure.
  ASSERT_FALSE(f.copy(*plan));
  f.model->answerImport(ImportOutcome{ImportOutcome::Copied{*plan}});
  // answerImport both hands the outcome to the waiting requester and clears the request, with no
  // pumping in between.
  EXPECT_EQ(outcome, ImportOutcome{ImportOutcome::Copied{*plan}});
  EXPECT_FALSE(f.model->importRequest.get());

  // The agent going away withdraws the sheet; so does the window closing.
  std::stop_source stop;
  ask({}, stop.get_token());
  ASSERT_TRUE(test::pumpUntil(f.main, [&] { return f.model->importRequest.get().has_value(); }));
  stop.request_stop();
  ASSERT_TRUE(test::pumpUntil(f.main, [&] { return outcome.has_value(); }));
  EXPECT_EQ(outcome, ImportOutcome{ImportOutcome::Declined{}});
  EXPECT_FALSE(f.model->importRequest.get());
  ask({});
  // The loop isn't pumped between ask and close, so no sheet has been published yet. close()
  // itself has to give the answer, or the requester would be left waiting.
  f.model->close();
  EXPECT_EQ(outcome, ImportOutcome{ImportOutcome::Declined{}}) << "answered while its files were listed";
}

TEST(WorkspaceImport, ReplacedFilesGoToTheTrashFirst) {
  ImportFolder f;
  // Puts the Trash in the temporary folder, where the test can look at what arrives in it.
  f.model->trashFolder = f.outside.path() / "Trash";
  f.outside.write("lib/top.v", "module top(input clk, input rst); endmodule\n");
  f.model->files().addFiles({f.outside.path() / "uart", f.outside.path() / "lib/top.v"});
  ASSERT_TRUE(test::pumpUntil(f.main, [&] { return f.model->importRequest.get().has_value(); }));
  const auto plan = f.model->files().importPlan(*f.model->importRequest.get(), {.folders = {{"uart", Resolution::replace}}});
  ASSERT_TRUE(plan);
  // plan->trash lists the files that replacing the folder "uart" removes. src/top.v isn't among
  // them, although the lone top.v overwrites it and the old text also ends up in the Trash.
  EXPECT_EQ(plan->trash, std::vector<std::string>{"src/uart/old.v"});
  ASSERT_FALSE(f.copy(*plan));
  EXPECT_FALSE(fs::exists(f.at("src/uart/old.v")));
  EXPECT_TRUE(fs::exists(f.outside.path() / "Trash/files/old.v"));
  EXPECT_EQ(f.folder.read("src/top.v"), "module top(input clk, input rst); endmodule\n");
  EXPECT_TRUE(fs::exists(f.outside.path() / "Trash/files/top.v")) << "the replaced file is in the Trash, not deleted";
}

// Without a Trash that can take them, nothing is deleted instead and
// nothing is copied.
TEST(WorkspaceImport, ATrashThatFailsStopsTheImportBeforeAnyCopy) {
  ImportFolder f;
  // The parent of this Trash is a regular file, so the folder can't be created and moving a file
  // there must fail.
  f.model->trashFolder = f.outside.write("not-a-folder", "x") / "Trash";
  f.model->files().addFiles({f.outside.path() / "uart"});
  ASSERT_TRUE(test::pumpUntil(f.main, [&] { return f.model->importRequest.get().has_value(); }));
  const auto plan = f.model->files().importPlan(*f.model->importRequest.get(), {.folders = {{"uart", Resolution::replace}}});
  const auto before = f.folder.read("p.quarnel");
  const auto failure = f.copy(*plan);
  ASSERT_TRUE(failure);
  // Only the start of the message is compared, because the reason after the colon depends on the
  // system.
  EXPECT_TRUE(failure->starts_with("\u201Csrc/uart/old.v\u201D couldn't be moved to the Trash: ")) << *failure;
  EXPECT_TRUE(fs::exists(f.at("src/uart/old.v")));
  EXPECT_FALSE(fs::exists(f.at("src/uart/rtl/uart.v")));
  EXPECT_EQ(f.folder.read("p.quarnel"), before);
}

// A copy that fails names the copy's own error, never "Success", and takes
// back the earlier copies; the project file stays as it was.
TEST(WorkspaceImport, AFailedCopySaysWhyAndTakesBackEveryCopy) {
  ImportFolder f;
  // The destination folder has to exist beforehand so that it can be made immutable, which stops
  // new files being created in it.
  fs::create_directories(f.at("sim/uart"));
  const int fd = ::open(f.at("sim/uart").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int flags = 0;
  // Reads the current flags first and adds the immutable one, so the folder's other flags are
  // kept. The && chain stops at the first step that fails. Setting the flag takes a Linux
  // capability and a file system that supports it, hence the skip below.
  const bool immutable = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                         (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
  if (!immutable) {
    if (fd >= 0) ::close(fd);
    GTEST_SKIP() << "the immutable flag can't be set here";
  }
  f.model->files().addFiles({f.outside.path() / "uart"});
  ASSERT_TRUE(test::pumpUntil(f.main, [&] { return f.model->importRequest.get().has_value(); }));
  const auto plan = f.model->files().importPlan(*f.model->importRequest.get(), {});
  const auto before = f.folder.read("p.quarnel");
  const auto failure = f.copy(*plan);
  // The flag is cleared before the assertions that follow: a failed ASSERT leaves the test at
  // once, and a folder still immutable couldn't be deleted with the temporary folder.
  flags &= ~FS_IMMUTABLE_FL;
  ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  ::close(fd);
  ASSERT_TRUE(failure);
  EXPECT_EQ(*failure, "\u201Cuart_tb.v\u201D couldn't be copied: \u201Csim/uart/uart_tb.v\u201D: Operation not permitted. "
                      "Nothing was copied.");
  EXPECT_FALSE(fs::exists(f.at("src/uart/rtl/uart.v"))) << "earlier copies are taken back";
  EXPECT_EQ(f.folder.read("p.quarnel"), before);
}

// A FIFO or a file larger than any source is listed with why, unticked,
// and never copied, even when chosen; the rest of the choice is.
TEST(WorkspaceImport, SpecialAndHugeFilesAreRefusedWhenPlanned) {
  ImportFolder f;
  const auto fifo = test::makeFifo(f.outside, "uart/rtl/pipe.v");
  const auto huge = f.outside.write("uart/rtl/huge.v", "");
  // The cast matters: 2 << 30 is 2147483648, one more than a 32-bit int can hold.
  fs::resize_file(huge, std::uintmax_t{2} << 30);  // sparse: 2 GB that cost nothing
  f.model->files().addFiles({f.outside.path() / "uart"});
  ASSERT_TRUE(test::pumpUntil(f.main, [&] { return f.model->importRequest.get().has_value(); }));
  const auto request = *f.model->importRequest.get();
  // Both files are ticked explicitly, which shows that a refusal outweighs the user's choice.
  const auto plan = f.model->files().importPlan(request, {.copy = {{fifo.string(), true}, {huge.string(), true}}});
  ASSERT_TRUE(plan);
  std::map<std::string, SourceImport::Entry> entries;
  for (const auto& entry : plan->entries) entries.emplace(entry.file.path, entry);
  for (const char* path : {"uart/rtl/pipe.v", "uart/rtl/huge.v"}) {
    const auto& entry = entries.at(path);
    EXPECT_TRUE(entry.refused) << path;
    EXPECT_FALSE(entry.copied) << path;
    EXPECT_FALSE(entry.copiedByDefault) << path;
    ASSERT_EQ(entry.problems.size(), 1u) << path;
  }
  EXPECT_EQ(entries.at("uart/rtl/pipe.v").problems[0].sentence(""),
            "It's a named pipe (FIFO), not a regular file: it can't be copied.");
  EXPECT_TRUE(entries.at("uart/rtl/huge.v").problems[0].sentence("").starts_with("It holds "));
  // Opening a FIFO for reading normally blocks until something opens it for writing, so a copy
  // that tried to read pipe.v would hang here.
  ASSERT_TRUE(test::returnsWithoutWaitingOn(fifo, [&] { EXPECT_FALSE(f.copy(*plan)); }));
  EXPECT_TRUE(fs::exists(f.at("src/uart/rtl/uart.v")));
  EXPECT_FALSE(fs::exists(f.at("src/uart/rtl/pipe.v")));
  EXPECT_FALSE(fs::exists(f.at("src/uart/rtl/huge.v")));
}

// A file that turned into a FIFO after the sheet listed it stops the copy
// before anything in the project changes, and no staging folder is left.
TEST(WorkspaceImport, AFileThatChangedSinceTheSheetStopsTheImportWhole) {
  ImportFolder f;
  f.model->files().addFiles({f.outside.path() / "uart"});
  ASSERT_TRUE(test::pumpUntil(f.main, [&] { return f.model->importRequest.get().has_value(); }));
  const auto plan = f.model->files().importPlan(*f.model->importRequest.get(), {});
  ASSERT_TRUE(plan);
  // The plan was made while this was a regular file, so the copy has to check the type again. The
  // file is removed first because a FIFO can't be created over an existing path.
  fs::remove(f.outside.path() / "uart/tb/uart_tb.v");
  const auto fifo = test::makeFifo(f.outside, "uart/tb/uart_tb.v");
  std::optional<std::string> failure;
  ASSERT_TRUE(test::returnsWithoutWaitingOn(fifo, [&] { failure = f.copy(*plan); }));
  ASSERT_TRUE(failure);
  EXPECT_EQ(*failure, "\u201Cuart_tb.v\u201D couldn't be copied: uart/tb/uart_tb.v isn't a regular file. Nothing was copied.");
  // The testbench is the file that changed, yet the sources are absent as well: a single bad file
  // keeps the good ones out.
  for (const char* absent : {"src/uart/rtl", "sim/uart"}) EXPECT_FALSE(fs::exists(f.at(absent))) << absent;
  std::error_code code;
  // The order of the two checks matters, since is_empty reports an error for a folder that doesn't
  // exist.
  EXPECT_TRUE(!fs::exists(f.at(".quarnel")) || fs::is_empty(f.at(".quarnel"), code)) << "no staging folder left";
}

// A copy that can't be moved into place after the replaced files went to
// the Trash takes everything back: the copies, the folders made for them
// and the trashed files.
TEST(WorkspaceImport, AnImportIsCopiedWholeOrNotAtAll) {
  ImportFolder f;
  f.model->trashFolder = f.outside.path() / "Trash";
  // With a regular file named sim, the folder sim/uart can't be made. The sources have no such
  // obstacle, so the failure comes with work already done that must be undone.
  f.folder.write("sim", "a file where the testbench's folder would go\n");
  ASSERT_TRUE(f.load());
  f.model->files().addFiles({f.outside.path() / "uart"});
  ASSERT_TRUE(test::pumpUntil(f.main, [&] { return f.model->importRequest.get().has_value(); }));
  const auto plan = f.model->files().importPlan(*f.model->importRequest.get(), {.folders = {{"uart", Resolution::replace}}});
  ASSERT_TRUE(plan);
  // Without a file to trash, the checks on putting it back would prove nothing, so the test stops
  // here if the plan has none.
  ASSERT_EQ(plan->trash, std::vector<std::string>{"src/uart/old.v"});
  const auto before = f.folder.read("p.quarnel");
  const auto failure = f.copy(*plan);
  ASSERT_TRUE(failure);
  EXPECT_TRUE(failure->starts_with("\u201Cuart_tb.v\u201D couldn't be copied: ")) << *failure;
  EXPECT_TRUE(failure->ends_with(" Nothing was copied.")) << *failure;
  EXPECT_FALSE(fs::exists(f.at("src/uart/rtl"))) << "copies and their folders taken back";
  EXPECT_EQ(f.folder.read("src/uart/old.v"), "module old_uart; endmodule\n") << "put back from the Trash";
  EXPECT_FALSE(fs::exists(f.outside.path() / "Trash/files/old.v"));
  // A Trash keeps a file in files/ and its record in info/. Both must go, or the Trash would list
  // a file it no longer holds.
  EXPECT_FALSE(fs::exists(f.outside.path() / "Trash/info/old.v.trashinfo"));
  EXPECT_EQ(f.folder.read("p.quarnel"), before);
}

}  // namespace
}  // namespace quarnel
