/*
 * Uploads a six-byte bitstream to a local HTTP server and checks the requests, log lines and saved
 * records that result. An upload is one POST; if the board has a status path and accepts the file,
 * GET requests follow until an answer settles the load, the time runs out or a stop is requested.
 * Each test scripts the board's answers in the server's handler and reads the outcome from the
 * last report of the run. The collected lines belong to the fixture, so a test with several
 * uploads clears them in between. The last test covers JTAGAdapterUnlock, which sends a token to
 * an adapter and turns the HTTP status into an outcome.
 */
#include "programmers/JTAGAdapterUnlock.hpp"
#include "programmers/NetworkProgrammer.hpp"

#include "flow/RunHistory.hpp"
#include "common/TestHTTPServer.hpp"
#include "common/TestSupport.hpp"

#include <gmock/gmock.h>

namespace quarnel {
namespace {

using testing::ElementsAre;
using Code = BuildDiagnostic::Code;
using Reply = test::TestHTTPServer::Reply;

class NetworkUpload : public testing::Test {
 protected:
  // The length 6 is needed because the data starts with a zero byte, where a plain C string would
  // end. The literal is split because b is a hex digit and would otherwise become part of the \xff
  // escape. Polling every 5 ms keeps the tests quick, while the 5 s limit leaves slow machines
  // room.
  NetworkUpload() {
    file.project.name = "blinky";
    file.file.url = folder.path() / "blinky.quarnel";
    folder.write("build/top.bin", std::string("\x00\xff" "bits", 6));
    programmer.pollInterval = std::chrono::milliseconds(5);
    programmer.loadTimeout = std::chrono::seconds(5);
  }
  // Points a board at the local server. Passing std::nullopt as status makes a board that can't be
  // polled, so the upload ends with the answer to the POST.
  NetworkBoard boardAt(const test::TestHTTPServer& server, std::optional<std::string> status = "/status") const {
    return NetworkBoard{.name = "Desk board", .host = "127.0.0.1", .port = server.port(), .part = "up5k-sg48",
                        .uploadPath = "/upload", .statusPath = std::move(status)};
  }
  // For uploads that must yield a run, whether it succeeded or not. It passes no earlier run and
  // no stop token; tests that need either, or that expect an error, call programmer.upload
  // themselves.
  BuildRun upload(const NetworkBoard& board, std::optional<std::string> password = std::nullopt) {
    auto run = programmer.upload(file, "build/top.bin", board, password, std::nullopt,
                                 [&](const std::string& line) { lines.push_back(line); });
    EXPECT_TRUE(run);
    return run ? *run : BuildRun{};
  }
  // Needs a run with at least one report. The result refers into the run, so the run has to be
  // kept in a variable for as long as the report is used.
  static const BuildReport& programReport(const BuildRun& run) { return run.reports.back(); }

  test::TempFolder folder;
  ProjectFile file;
  NetworkProgrammer programmer;
  std::vector<std::string> lines;
};

TEST_F(NetworkUpload, SendsTheFileWithThePasswordAndFollowsTheStatusUntilTheUploadIsLoaded) {
  // Declared before the server because the handler refers to it. The POST answer numbers this
  // upload 3. Polls 1 and 2 still speak of upload 2, so they say nothing about the new file; poll
  // 3 names upload 3 but is still loading; poll 4 reports it configured and ends the wait.
  int polls = 0;
  test::TestHTTPServer server([&](const test::TestHTTPServer::Received& request) -> Reply {
    if (request.path == "/upload") return {200, R"({"upload": 3, "message": "stored"})"};
    ++polls;
    if (polls <= 2) return {200, R"({"loadedUpload": 2})"};
    if (polls == 3) return {200, R"({"loadedUpload": 3, "loading": true})"};
    return {200, R"({"loadedUpload": 3, "configured": true})"};
  });
  const auto run = upload(boardAt(server), "pa ss");
  const auto received = server.received();
  // One POST and four polls make five requests.
  ASSERT_GE(received.size(), 5u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].path, "/upload");
  EXPECT_EQ(received[0].body, std::string("\x00\xff" "bits", 6));
  EXPECT_EQ(received[0].headers.at("content-type"), "application/octet-stream");
  EXPECT_EQ(received[0].headers.at("x-upload-password"), "pa ss");
  EXPECT_EQ(received[1].method, "GET");
  EXPECT_EQ(received[1].path, "/status");
  const auto url = "http://127.0.0.1:" + std::to_string(server.port()) + "/upload";
  // Four polls leave three status lines, because the first two answers are the same text.
  EXPECT_THAT(lines, ElementsAre("POST " + url + " (6 bytes of build/top.bin) to Desk board",
                                 R"(HTTP 200: {"upload": 3, "message": "stored"})",
                                 R"(Status: {"loadedUpload": 2})", R"(Status: {"loadedUpload": 3, "loading": true})",
                                 R"(Status: {"loadedUpload": 3, "configured": true})", "The FPGA runs the new design."));
  const auto& report = programReport(run);
  EXPECT_EQ(report.status, BuildReport::Status::succeeded);
  // For an upload, exitStatus carries the HTTP status of the POST, not the exit code of a process.
  EXPECT_EQ(report.exitStatus, 200);
  EXPECT_EQ(report.commandLine, (std::vector<std::string>{"POST", url}));
  // The password reaches the board only: never the log or the record.
  const auto log = folder.read(*report.logPath);
  EXPECT_EQ(log.find("pa ss"), std::string::npos);
  EXPECT_EQ(log.substr(0, 5), "POST ");
  ASSERT_EQ(RunHistory::forProgramming(folder.path()).loadRuns().size(), 1u);
}

// The path comes from a run record on disk: one that leaves the project,
// directly or through a link, names no file the board receives.
TEST_F(NetworkUpload, APathOutsideTheProjectIsRefusedBeforeAnythingIsSent) {
  test::TempFolder outside;
  outside.write("secret.bin", "private");
  // The link's own path lies inside the project and only its target is outside. A check on the
  // path's text would let it through, so links have to be resolved first.
  std::filesystem::create_symlink(outside.path() / "secret.bin", folder.path() / "build" / "link.bin");
  test::TestHTTPServer server([](const auto&) { return Reply{200, ""}; });
  // Four ways to be refused: climbing out with "..", an absolute path, a link that leads outside,
  // and a directory, which is inside the project but isn't a file.
  for (const std::string& path : std::vector<std::string>{"../outside.bin", (outside.path() / "secret.bin").string(),
                                                          "build/link.bin", "build"}) {
    const auto run = programmer.upload(file, path, boardAt(server), std::nullopt, std::nullopt, {});
    ASSERT_FALSE(run) << path;
    EXPECT_TRUE(std::holds_alternative<NetworkProgrammer::Failure::Refused>(run.error().value)) << path;
  }
  // A path that stays inside the project but has no file is a different error, NoBitstream, so the
  // user can tell a missing build from a refused path.
  EXPECT_EQ(programmer.upload(file, "build/none.bin", boardAt(server), std::nullopt, std::nullopt, {}).error(),
            NetworkProgrammer::Failure{NetworkProgrammer::Failure::NoBitstream{"build/none.bin"}});
  EXPECT_TRUE(server.received().empty());
}

// Without a status path the upload counts as succeeded once the board answers 200, and the last
// line says that the board reports no status. The single received request shows that nothing was
// polled.
TEST_F(NetworkUpload, WithoutAPasswordSendsNoPasswordHeader) {
  test::TestHTTPServer server([](const auto&) { return Reply{200, ""}; });
  const auto run = upload(boardAt(server, std::nullopt));
  ASSERT_EQ(server.received().size(), 1u);
  EXPECT_FALSE(server.received()[0].headers.contains("x-upload-password"));
  // An empty body still gives the prefix with its trailing space. Using at() makes a missing line
  // throw instead of reading past the end.
  EXPECT_EQ(lines.at(1), "HTTP 200: ");
  EXPECT_EQ(lines.at(2), "Desk board has stored the bitstream and loads it now (it reports no status).");
  EXPECT_EQ(programReport(run).status, BuildReport::Status::succeeded);
}

// An answer to the POST and what must come of it: the last log line and the diagnostic code. The
// HTTP status is also expected as the report's exitStatus.
struct AnswerCase {
  std::string name;
  int status;
  std::string body;
  std::string line;
  Code code;
};

class NetworkUploadAnswer : public NetworkUpload, public testing::WithParamInterface<AnswerCase> {};

// The board has a status path here, so the count of one request at the end proves that a refused
// upload isn't polled.
TEST_P(NetworkUploadAnswer, FailsTheProgramPhaseWithItsSentence) {
  const auto& c = GetParam();
  test::TestHTTPServer server([&](const auto&) { return Reply{c.status, c.body}; });
  const auto run = upload(boardAt(server));
  const auto& report = programReport(run);
  EXPECT_EQ(lines.back(), c.line);
  EXPECT_EQ(report.status, BuildReport::Status::failed);
  EXPECT_EQ(report.exitStatus, c.status);
  ASSERT_EQ(report.diagnostics.size(), 1u);
  EXPECT_EQ(report.diagnostics[0].code, c.code);
  EXPECT_EQ(report.diagnostics[0].tool, "Quarnel (Wi-Fi)");
  EXPECT_EQ(server.received().size(), 1u);
}

// White space around the body is dropped before it is quoted. "card full\n" is shown as "card
// full", while " \n" leaves nothing and the sentence falls back to "HTTP 500". For 404, which has
// no sentence of its own, the body follows a colon, and without a body the colon goes too.
INSTANTIATE_TEST_SUITE_P(
    Answers, NetworkUploadAnswer,
    testing::Values(AnswerCase{"refused", 401, "no", "Desk board refused the upload password.", Code::wrongUploadPassword},
                    AnswerCase{"off", 403, "", "Desk board takes no uploads: its firmware has no upload password set.",
                               Code::uploadOff},
                    AnswerCase{"storageEmpty", 500, " \n", "Desk board couldn't store the bitstream: HTTP 500",
                               Code::boardStorageFailed},
                    AnswerCase{"storage", 500, "card full\n", "Desk board couldn't store the bitstream: card full",
                               Code::boardStorageFailed},
                    AnswerCase{"other", 404, "nope", "Desk board answered HTTP 404: nope.", Code::toolFailed},
                    AnswerCase{"otherEmpty", 404, "", "Desk board answered HTTP 404.", Code::toolFailed}),
    [](const auto& info) { return info.param.name; });

TEST_F(NetworkUpload, RejectedOrSilentLoadsFail) {
  // The answer to the POST carries no upload number, so the status is judged without one. A load
  // that is over with configured false means the FPGA rejected the design.
  test::TestHTTPServer rejecting([](const test::TestHTTPServer::Received& request) {
    return request.path == "/upload" ? Reply{200, "{}"} : Reply{200, R"({"configured": false, "loaded": true})"};
  });
  auto run = upload(boardAt(rejecting));
  EXPECT_EQ(lines.back(), "Desk board stored the bitstream, but the FPGA didn't take it: is it built for up5k-sg48?");
  EXPECT_EQ(programReport(run).diagnostics.at(0).code, Code::designNotStarted);

  // ElementsAre below compares the whole list, so lines from the first upload would make it fail.
  lines.clear();
  // With 60 ms the wait ends after a few polls. The sentence gives the limit in whole seconds,
  // which is why it reads "0 s".
  programmer.loadTimeout = std::chrono::milliseconds(60);
  test::TestHTTPServer loading([](const test::TestHTTPServer::Received& request) {
    return request.path == "/upload" ? Reply{200, ""} : Reply{200, R"({"loading": true})"};
  });
  run = upload(boardAt(loading));
  // Identical answers give one status line.
  EXPECT_THAT(lines, ElementsAre(testing::StartsWith("POST "), "HTTP 200: ", R"(Status: {"loading": true})",
                                 "Desk board stored the bitstream but didn't report loading it within 0 s."));
  EXPECT_EQ(programReport(run).diagnostics.at(0).code, Code::timedOut);
  EXPECT_EQ(programReport(run).status, BuildReport::Status::failed);
}

TEST_F(NetworkUpload, IsARecordOfItsOwnBesideTheBuildItLoads) {
  test::TestHTTPServer server([](const auto&) { return Reply{200, ""}; });
  // The earlier run lends its project name, "built", which differs from the file's "blinky". Its
  // id and its two reports must not be carried over: the upload gets a new id and a single program
  // report.
  BuildRun earlier;
  earlier.id = Uuid::random();
  earlier.project = "built";
  earlier.reports = {BuildReport{.phase = BuildReport::Phase::program}, BuildReport{.phase = BuildReport::Phase::synthesis}};
  const auto run = programmer.upload(file, "build/top.bin", boardAt(server, std::nullopt), std::nullopt, earlier, {});
  ASSERT_TRUE(run);
  EXPECT_NE(run->id, earlier.id);
  EXPECT_EQ(run->project, "built");
  ASSERT_EQ(run->reports.size(), 1u);
  EXPECT_EQ(run->reports[0].phase, BuildReport::Phase::program);
  // Uploads are kept in the programming history, so the project's build history stays empty.
  EXPECT_TRUE(RunHistory::forProject(folder.path()).loadRuns().empty());
}

TEST_F(NetworkUpload, MissingBitstreamOrUnusableAddressOrSilentBoard) {
  // A default NetworkBoard is enough, because the missing file is noticed before the address
  // matters. No run comes back and no report folder is made.
  auto missing = programmer.upload(file, "build/none.bin", NetworkBoard{}, std::nullopt, std::nullopt, {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(std::get<NetworkProgrammer::Failure::NoBitstream>(missing.error().value).path, "build/none.bin");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "build/.reports"));

  // The sentence shows the host as "a b": the zone "%en0" and the final dot are removed, but the
  // space still makes it unusable. With no URL to show, the log and the command line carry just
  // the path, and exitStatus stays empty because no HTTP answer came.
  const auto run = upload(NetworkBoard{.name = "Odd", .host = "a b%en0.", .port = 80, .uploadPath = "/up"});
  EXPECT_THAT(lines, ElementsAre("POST /up (6 bytes of build/top.bin) to Odd",
                                 "Odd announced an address Quarnel can't use (a b:80/up)."));
  EXPECT_EQ(programReport(run).exitStatus, std::nullopt);
  EXPECT_EQ(programReport(run).commandLine, (std::vector<std::string>{"POST", "/up"}));
  EXPECT_EQ(programReport(run).diagnostics.at(0).code, Code::boardUnreachable);

  // Nothing listens on a port just closed.
  std::int64_t port = 0;
  { test::TestHTTPServer closed([](const auto&) { return Reply{}; }); port = closed.port(); }
  lines.clear();
  const auto silent = upload(NetworkBoard{.name = "Gone", .host = "127.0.0.1", .port = port, .uploadPath = "/up"});
  // Only the start is compared, since the text after the colon describes the connection error and
  // isn't fixed by this test.
  EXPECT_THAT(lines.back(), testing::StartsWith("Gone (127.0.0.1) didn't answer: "));
  EXPECT_EQ(programReport(silent).diagnostics.at(0).code, Code::boardUnreachable);
}

TEST_F(NetworkUpload, StopDuringTheWaitCancelsWithoutALine) {
  std::stop_source stop;
  test::TestHTTPServer server([&](const test::TestHTTPServer::Received& request) {
    // The stop comes from inside the first status request, so the file is already stored and the
    // programmer is waiting. The answer says loading, which would otherwise keep the polling going
    // until the 5 s limit.
    if (request.path != "/upload") stop.request_stop();
    return request.path == "/upload" ? Reply{200, ""} : Reply{200, R"({"loading": true})"};
  });
  const auto run = programmer.upload(file, "build/top.bin", boardAt(server), std::nullopt, std::nullopt,
                                     [&](const std::string& line) { lines.push_back(line); }, stop.get_token());
  ASSERT_TRUE(run);
  EXPECT_EQ(programReport(*run).status, BuildReport::Status::cancelled);
  EXPECT_TRUE(programReport(*run).diagnostics.empty());
}

TEST(JTAGAdapterUnlock, SendsTheTokenAndReadsTheStatus) {
  int status = 200;
  // The handler reads status by reference, so changing the variable between sends changes the next
  // answer. 200 unlocks and 401 means a refused token, while 403 becomes a general failure that
  // carries the text "HTTP 403".
  test::TestHTTPServer server([&](const auto&) { return Reply{status, "ignored"}; });
  const NetworkJTAGAdapter adapter{.name = "probe", .host = "127.0.0.1", .port = server.port()};
  using Outcome = JTAGAdapterUnlock::Outcome;
  const JTAGAdapterUnlock unlock;
  EXPECT_EQ(unlock.send(adapter, "t0k"), Outcome{Outcome::Unlocked{}});
  status = 401;
  EXPECT_EQ(unlock.send(adapter, "t0k"), Outcome{Outcome::TokenRefused{}});
  status = 403;
  EXPECT_EQ(unlock.send(adapter, "t0k"), Outcome{Outcome::UnlockFailed{"HTTP 403"}});
  const auto received = server.received();
  ASSERT_EQ(received.size(), 3u);
  EXPECT_EQ(received[0].method, "POST");
  EXPECT_EQ(received[0].path, "/jtag/unlock");
  EXPECT_EQ(received[0].headers.at("x-adapter-token"), "t0k");
  EXPECT_TRUE(received[0].body.empty());

  // Removing the zone and the final dot leaves "fe80::1 x", whose space rules it out as a host.
  // The failure then carries that cleaned host instead of an HTTP status.
  const NetworkJTAGAdapter unusable{.name = "odd", .host = "fe80::1 x%en0."};
  EXPECT_EQ(unlock.send(unusable, "t"), Outcome{Outcome::UnlockFailed{"fe80::1 x"}});
}

}  // namespace
}  // namespace quarnel
