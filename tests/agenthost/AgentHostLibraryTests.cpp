// search_library and add_core: the shipped cores and a copyleft one found
// by words and in full, added through the window, the licence question
// answered as the user would, and agent input refused before any lookup.
#include "AgentHostToolsFixture.hpp"
#include "AgentLibrary.hpp"

#include "workspace/ProjectCoresModel.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

// Exercises searchLibrary and addCore with one shared library that the tests hand to the window or
// straight to the host. A search works with or without a window, while adding a core needs one,
// because the window writes the files and asks about the licence. Licence questions appear in the
// window's coreLicenceRequest, and a call waits there until the question is answered or the call
// is cancelled. The tests therefore observe that property or pump until it is set.
class AgentHostLibrary : public test::AgentHostToolsFixture {
 protected:
  void SetUp() override { writeProject(); }
  std::shared_ptr<WorkspaceModel> window() {
    WorkspaceModel::Services s;
    // The initialiser copies the shared pointer into the callback, which then doesn't depend on
    // the fixture.
    s.coreLibrary = [library = library] { return library; };
    return openWindow(s);
  }
  JSONValue search(AgentHost& host, std::string_view arguments) {
    return answer(call(host, request(Op::searchLibrary, *JSONValue::parse(arguments))));
  }
  JSONValue add(AgentHost& host, std::string_view arguments) {
    return answer(call(host, request(Op::addCore, *JSONValue::parse(arguments))));
  }
  std::shared_ptr<const CoreLibrary> library = test::agentLibrary();
};

TEST_F(AgentHostLibrary, SearchFindsByWordsAndGivesOneCoreInFull) {
  auto host = makeHost();
  const auto opened = window();
  // Words match whatever their case: UART here and uart in the next test both find two cores.
  const auto found = search(*host, R"({"query":"UART"})");
  EXPECT_EQ(field(found, "family"), "ice40");
  const auto cores = found.member("cores")->arrayValue();
  ASSERT_TRUE(cores);
  ASSERT_EQ(cores->size(), 2u) << found.encodedData();
  EXPECT_EQ(field(cores->front(), "licenceKind"), "permissive");

  // With an id the answer describes that core itself, without the list under cores.
  const auto detail = search(*host, R"({"id":"debouncer"})");
  EXPECT_EQ(field(detail, "top"), "debouncer");
  EXPECT_NE(field(detail, "instantiation").find("debouncer"), std::string::npos);
  EXPECT_EQ(field(detail, "testbenches"), R"(["debouncer_tb"])");
  // Two different refusals: ../uart_tx doesn't have the form of an id, while spi has the form but
  // names no installed core.
  EXPECT_EQ(search(*host, R"({"id":"../uart_tx"})"),
            JSONValue("“../uart_tx” is not a core id: ids are like uart_tx, from search_library."));
  EXPECT_EQ(search(*host, R"({"id":"spi"})"),
            JSONValue("There is no core “spi” in the installed library packs. search_library without id lists them."));
}

// The application hands its library over: a search without a project
// window finds the installed cores.
TEST_F(AgentHostLibrary, WithoutAWindowTheSearchReadsTheLibraryHandedOver) {
  // The library goes into the host's own services, since no window is there to supply one.
  auto s = services();
  s.coreLibrary = [library = library] { return library; };
  auto host = AgentHost::create(s);
  const auto cores = search(*host, R"({"query":"uart"})").member("cores")->arrayValue();
  ASSERT_TRUE(cores);
  EXPECT_EQ(cores->size(), 2u);
  EXPECT_EQ(field(search(*host, R"({"id":"debouncer"})"), "top"), "debouncer");
}

TEST_F(AgentHostLibrary, AddCoreChecksItsInputFirstAndAnswersWithTheFiles) {
  auto host = makeHost();
  // The id is a good one, so this answer can only come from the missing window.
  EXPECT_EQ(add(*host, R"({"id":"debouncer"})"), JSONValue(std::string(AgentHost::addCoreNotOpenText)));
  const auto opened = window();
  // The last row marks the border between form and lookup: 0.9 is a well-formed version and is
  // refused with the one that exists, while ../1 is refused for its form.
  for (const auto& [arguments, message] : std::vector<std::pair<std::string, std::string>>{
           {R"({"id":""})", "\"id\" is missing: a core id from search_library, e.g. \"debouncer\"."},
           {R"({"id":"../../etc"})", "“../../etc” is not a core id: ids are like uart_tx, from search_library."},
           {R"({"id":"debouncer","version":"../1"})", "“../1” is not a core version."},
           {R"({"id":"debouncer","version":"0.9"})", "Core “debouncer” is available in version 1.0.0, not 0.9."}})
    EXPECT_EQ(add(*host, arguments), JSONValue(message)) << arguments;
  // Has to stand before the successful add, which creates this folder.
  EXPECT_FALSE(fs::exists(folder / "src/lib"));

  const auto added = add(*host, R"({"id":"debouncer"})");
  // The x delimiter is needed because the text contains a closing parenthesis followed by a quote,
  // which would end a plain raw string early.
  EXPECT_EQ(field(added, "added"), R"x(["debouncer 1.0.0 (CC0-1.0)"])x") << added.encodedData();
  EXPECT_EQ(field(added, "testbenches"), R"(["debouncer_tb"])");
  EXPECT_TRUE(fs::exists(folder / "src/lib/debouncer/debouncer.v"));
  // The project in the window's memory must list the core too, not just the files on disk.
  EXPECT_EQ(opened->project->value().project.cores->size(), 1u);
}

TEST_F(AgentHostLibrary, ACopyleftCoreAsksTheUserAndADeclineWritesNothing) {
  auto host = makeHost();
  const auto opened = window();
  // Declared before the observer that writes to it, so it is destroyed after the observer's
  // handle.
  std::optional<CoreLicenceRequest> asked;
  const auto declining = opened->coreLicenceRequest.observe([&, weak = std::weak_ptr(opened)] {
    const auto model = weak.lock();
    if (!model || !model->coreLicenceRequest.get()) return;
    // Copied, because the request is gone from the window once it is answered and the checks below
    // run after that.
    asked = *model->coreLicenceRequest.get();
    model->mainExecutor().post([weak] {
      if (const auto model = weak.lock()) model->answerCoreLicence(false);
    });
  });
  // The whole project file is kept, so that any change to it after the decline shows.
  const auto before = readFile(folder / "blinky.quarnel");
  EXPECT_EQ(add(*host, R"({"id":"gpl_blinker"})"),
            JSONValue("The user declined the licence of “gpl_blinker” in Quarnel; nothing was added. Don't try again "
                      "unless they ask."));
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->requester, "Claude");
  EXPECT_EQ(asked->licences.front().kind, "strongCopyleft");
  EXPECT_FALSE(fs::exists(folder / "src/lib"));
  EXPECT_EQ(readFile(folder / "blinky.quarnel"), before);
}

// A cancelled call withdraws its own licence question, known by its id:
// one the user opened after answering it stays open.
TEST_F(AgentHostLibrary, ACancelledCallAnswersOnlyItsOwnQuestion) {
  auto host = makeHost();
  const auto opened = window();
  std::stop_source cancel;
  auto asked = request(Op::addCore, *JSONValue::parse(R"({"id":"gpl_blinker"})"));
  // The token links the call to cancel, so the test can end it while its question is open.
  asked.stop = cancel.get_token();
  // Starts the call without waiting; the slot is filled when the call ends.
  const auto slot = start(*host, std::move(asked));
  ASSERT_TRUE(pump([&] { return opened->coreLicenceRequest.get().has_value(); }));
  // Kept now, because the next question takes this one's place in the same property.
  const auto agents = opened->coreLicenceRequest.get()->id;
  cancel.request_stop();             // the withdrawal waits for the main thread...
  opened->answerCoreLicence(false);  // ...where the user answers first
  // The window declines the question when it closes, after this test's
  // locals are gone: the outcome lives as long as the callback.
  const auto users = std::make_shared<std::optional<CoreAddOutcome>>();
  // The user's question must be open before the main thread runs the withdrawal. When that task
  // comes, it finds a question that isn't its own and has to leave it alone.
  opened->projectCores().addCore("gpl_blinker", std::nullopt, std::nullopt,
                                 [users](CoreAddOutcome outcome) { *users = outcome; });
  ASSERT_TRUE(opened->coreLicenceRequest.get());
  EXPECT_NE(opened->coreLicenceRequest.get()->id, agents);
  // A cancelled call still has to complete; without an answer the slot would stay empty.
  EXPECT_TRUE(pump([&] { return slot->has_value(); }));
  // Runs whatever is still queued, so a late withdrawal would have done its damage before the
  // checks below.
  while (main->runPending() > 0) {
  }
  EXPECT_TRUE(opened->coreLicenceRequest.get().has_value()) << "the user's own question stays open";
  // The user's callback has not run, so the question was neither answered nor withdrawn.
  EXPECT_FALSE(*users);
  // A count of one means that the test holds the last reference and the host has let go of its
  // completion.
  EXPECT_TRUE(pump([&] { return slot.use_count() == 1; }, 5s)) << "the host still holds the ended call's completion";
}

}  // namespace
}  // namespace quarnel
