/*
 * Checks how SessionStore keeps sessions under a project's .quarnel folder: an index in
 * sessions.json and one appended log per session. The fixture gives each test an empty root, so
 * the tests can also check that calls with nothing to store create no folder. Logs are replayed
 * into a transcript and compared with one built directly from the same lines. The last test makes
 * .quarnel a link out of the project and expects writes to be refused.
 */
#include "agent/SessionStore.hpp"

#include "common/TestSupport.hpp"
#include "support/Files.hpp"
#include "support/FolderBoundary.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Session = SessionStore::Session;

// Fixed times let whole sessions be compared after a round trip through the index.
Date atSecond(std::int64_t seconds) { return Date{} + std::chrono::seconds(seconds); }

class SessionStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("store-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    store.root = root;
  }
  void TearDown() override { fs::remove_all(root); }
  // Keeps only the permission bits. If stat fails, the zeroed struct gives 0, which matches none
  // of the expected modes.
  static unsigned modeOf(const fs::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 0777;
  }
  fs::path root;
  SessionStore store;
};

TEST_F(SessionStoreTest, SessionIDsAreCheckedBeforeTheyNameFiles) {
  // 64 characters is the longest ID accepted, and 65 is refused. The last bad ID ends in a
  // two-byte UTF-8 letter, so letters outside ASCII are refused too.
  EXPECT_TRUE(store.logURL(std::string(64, 'a')));
  for (std::string bad : {std::string(65, 'a'), std::string(), std::string("a_b"), std::string("a.b"),
                          std::string("../x"), std::string("caf\xc3\xa9")}) {
    EXPECT_EQ(store.logURL(bad), std::unexpected(SessionStore::Failure{SessionStore::Failure::InvalidSessionID{bad}}));
    EXPECT_FALSE(store.appendLog({"{}"}, bad));
  }
  EXPECT_FALSE(fs::exists(root / ".quarnel/sessions"));
}

TEST_F(SessionStoreTest, IndexOrdersSessionsAndKeepsLastOpenedValid) {
  EXPECT_TRUE(store.sessions().empty());
  EXPECT_TRUE(store.setLastOpened(std::nullopt));
  EXPECT_FALSE(fs::exists(root / ".quarnel"));

  // Both sessions have the same times, so b before a pins the order of a tie, although a was
  // stored first.
  const Session a{"a", "", atSecond(100), atSecond(200), 0.5, {{"hi", atSecond(150), 3}, {"again", atSecond(160), std::nullopt}}};
  const Session b{"b", "B", atSecond(100), atSecond(200), 0, {}};
  ASSERT_TRUE(store.upsertSession(a));
  ASSERT_TRUE(store.upsertSession(b));
  EXPECT_EQ(store.sessions(), (std::vector<Session>{b, a}));
  EXPECT_EQ(modeOf(root / ".quarnel"), 0700u);
  EXPECT_EQ(modeOf(root / ".quarnel/sessions.json"), 0600u);

  ASSERT_TRUE(store.setLastOpened("a"));
  EXPECT_EQ(store.lastOpenedSession(), a);
  // The surrounding blanks and line breaks go first, then the 100 characters are cut to 60, here
  // without an ellipsis.
  ASSERT_TRUE(store.rename("a", "  \n" + std::string(100, 't') + "\n"));
  EXPECT_EQ(store.lastOpenedSession()->title, std::string(60, 't'));
  // An unknown ID can be stored, but reading it back finds no session.
  ASSERT_TRUE(store.setLastOpened("nobody"));
  EXPECT_EQ(store.lastOpenedSession(), std::nullopt);

  ASSERT_TRUE(store.setLastOpened("b"));
  ASSERT_TRUE(store.deleteSession("b"));
  EXPECT_EQ(store.sessions().size(), 1u);
  EXPECT_EQ(readFile(root / ".quarnel/sessions.json")->find("lastOpened"), std::string::npos);

  ASSERT_TRUE(writeFileAtomically(root / ".quarnel/sessions.json", R"({"sessions":[]})"));
  EXPECT_TRUE(store.sessions().empty()) << "no version: not an index";
}

TEST_F(SessionStoreTest, LogsAreAppendedPrivatelyAndNeverReplaced) {
  EXPECT_TRUE(store.appendLog({}, "s1"));
  EXPECT_FALSE(fs::exists(root / ".quarnel"));
  ASSERT_TRUE(store.appendLog({"one", "two"}, "s1"));
  ASSERT_TRUE(store.appendLog({"three"}, "s1"));
  const auto log = *store.logURL("s1");
  EXPECT_EQ(readFile(log), "one\ntwo\nthree\n");
  EXPECT_EQ(modeOf(log), 0600u);
  EXPECT_EQ(modeOf(log.parent_path()), 0700u);

  fs::permissions(log, fs::perms::owner_read);
  // Root can write despite the read-only mode, so the check is skipped for it.
  if (::geteuid() != 0) {
    EXPECT_FALSE(store.appendLog({"four"}, "s1")) << "an unwritable log is reported";
    EXPECT_EQ(readFile(log), "one\ntwo\nthree\n");
  }
}

TEST_F(SessionStoreTest, ReplayingALogRebuildsTheTranscript) {
  // The answer before the first prompt gets a turn of its own, so the two prompts become turns 2
  // and 3. The line that isn't JSON is skipped, and the U+2028 in a prompt must not split its log
  // line.
  const std::vector<std::string> lines{
      R"({"type":"assistant","message":{"content":[{"type":"text","text":"before any prompt"}]}})",
      SessionStore::promptLine("first\u2028line"),
      R"({"type":"assistant","message":{"content":[{"type":"text","text":"answer"}]}})",
      "not json",
      R"({"type":"result","subtype":"success","total_cost_usd":0.25})",
      SessionStore::promptLine("second"),
  };
  ASSERT_TRUE(store.appendLog(lines, "s1"));
  AgentTranscript live;
  // Prompt lines open a turn and the rest are applied as events, which is the result
  // loadTranscript has to reproduce.
  for (const auto& line : lines) {
    if (line.find("vintrop_prompt") != std::string::npos) live.openTurn(*JSONValue::parse(line)->member("prompt")->stringValue());
    else if (auto event = AgentEvent::parseLine(line)) live.apply(*event);
  }
  const auto replayed = store.loadTranscript("s1");
  EXPECT_EQ(replayed, live);
  ASSERT_EQ(replayed.turns.size(), 3u);
  EXPECT_EQ(replayed.turns[1].prompt, "first\u2028line");
  EXPECT_EQ(replayed.turns[2].id, 3);
  EXPECT_EQ(store.loadTranscript("bad id"), AgentTranscript{});
}

TEST(SessionStoreTitleTest, TitlesComeFromTheFirstLine) {
  EXPECT_EQ(SessionStore::title("\n\n  hello world  \nmore"), "hello world");
  EXPECT_EQ(SessionStore::title("\n\r\n"), "");
  // Empty lines at the start are skipped, but a line of blanks counts as the first line and gives
  // an empty title.
  EXPECT_EQ(SessionStore::title("   \nlater"), "");
  EXPECT_EQ(SessionStore::title(std::string(60, 'a')), std::string(60, 'a'));
  // These 61 characters are one over the limit. The cut keeps 59 to leave room for the ellipsis,
  // and the space left at its end is trimmed, so 58 letters remain.
  EXPECT_EQ(SessionStore::title(std::string(58, 'a') + "  b"), std::string(58, 'a') + "\u2026");
  EXPECT_EQ(SessionStore::title(std::string(61, 'e') + "\xcc\x81"), std::string(59, 'e') + "\u2026");
}

// A clone's `.quarnel` may be a link to a folder of the user's: the index,
// the logs and a deletion are refused by name, and nothing there changes.
TEST_F(SessionStoreTest, AStateFolderLinkedOutOfTheProjectIsNeverWrittenThrough) {
  test::TempFolder outside;
  outside.write("sessions.json", "the user's\n");
  outside.write("sessions/abc.jsonl", "the user's\n");
  fs::create_directory_symlink(outside.path(), root / ".quarnel");
  const auto before = test::folderContents(outside.path());
  const auto upserted = store.upsertSession(Session{"abc", "t", atSecond(1), atSecond(2), 0, {}});
  ASSERT_FALSE(upserted);
  // The linked sessions.json isn't a valid index either, so the error code is checked to show that
  // the link caused the refusal.
  const auto* refused = std::get_if<FileError>(&upserted.error().value);
  ASSERT_TRUE(refused);
  EXPECT_TRUE(FolderBoundary::leadsOut(refused->code)) << upserted.error().message();
  EXPECT_FALSE(store.appendLog({"{}"}, "abc"));
  EXPECT_FALSE(store.deleteSession("abc"));
  EXPECT_EQ(test::folderContents(outside.path()), before);
}

}  // namespace
}  // namespace quarnel
