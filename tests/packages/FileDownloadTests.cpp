// Downloads from the loopback server, which also misbehaves as real
// servers do, and the SHA-256 of files on disk.
#include "packages/FileDownload.hpp"

#include "common/TestHTTPServer.hpp"
#include "common/TestSupport.hpp"
#include "support/Sha256.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Reply = test::TestHTTPServer::Reply;
using DownloadFailureKind = FileDownload::Failure;

struct Reports {
  std::mutex mutex;
  std::vector<std::pair<std::int64_t, std::int64_t>> list;
  FileDownload::Progress callback() {
    return [this](std::int64_t received, std::int64_t total) {
      const std::lock_guard lock(mutex);
      list.emplace_back(received, total);
    };
  }
};

class FileDownloadTest : public ::testing::Test {
 protected:
  std::string url(std::string_view path = "/file") const { return "http://127.0.0.1:" + std::to_string(server.port()) + std::string(path); }
  std::expected<FileDownload::Downloaded, DownloadFailureKind> get(std::int64_t expected, std::optional<std::int64_t> limit = {},
                                                  std::stop_token stop = {}) {
    return FileDownload::download({url(), destination, expected, limit}, reports.callback(), stop);
  }
  /// Nothing but what the test put there: no temporary file left beside it.
  std::vector<std::string> folderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(temp.path())) names.push_back(entry.path().filename().string());
    return names;
  }

  test::TempFolder temp;
  fs::path destination = temp.path() / "archive.fpgapack";
  Reply reply;
  test::TestHTTPServer server{[this](const test::TestHTTPServer::Received&) { return reply; }};
  Reports reports;
};

TEST_F(FileDownloadTest, ASmallFileGetsOnlyTheFinalReportAndItsDigest) {
  reply.body = "pack bytes";
  const auto done = get(99);
  ASSERT_TRUE(done) << done.error().text();
  EXPECT_EQ(done->size, 10);
  EXPECT_EQ(done->sha256, Sha256::of("pack bytes"));
  EXPECT_EQ(temp.read("archive.fpgapack"), "pack bytes");
  EXPECT_EQ(reports.list, (std::vector<std::pair<std::int64_t, std::int64_t>>{{99, 99}}));
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"archive.fpgapack"});
}

// A report every MiB, totalled by the announced length when there is one,
// else by the expected size; the final one always carries the expected size.
TEST_F(FileDownloadTest, ProgressEveryMebibyteWithTheAnnouncedOrExpectedTotal) {
  reply.body = std::string(3 * 1024 * 1024 + 5, 'x');
  reply.pieceSize = 64 * 1024;
  ASSERT_TRUE(get(7));
  ASSERT_GE(reports.list.size(), 3u);
  for (std::size_t i = 0; i + 1 < reports.list.size(); ++i) {
    EXPECT_EQ(reports.list[i].second, std::int64_t(reply.body.size()));
    if (i > 0) { EXPECT_GE(reports.list[i].first - reports.list[i - 1].first, FileDownload::progressStep); }
  }
  EXPECT_EQ(reports.list.back(), (std::pair<std::int64_t, std::int64_t>(7, 7)));
  EXPECT_TRUE(FileDownload::isReportDue(FileDownload::progressStep, 0));
  EXPECT_FALSE(FileDownload::isReportDue(FileDownload::progressStep - 1, 0));
}

TEST_F(FileDownloadTest, FailuresLeaveNothingAtTheDestination) {
  reply = {404, "no such pack"};
  auto done = get(10);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().text(), "the server answered 404 (Not Found)");
  EXPECT_TRUE(folderEntries().empty());

  // Announced longer than what comes: the connection closes early.
  reply = {200, "short"};
  reply.announcedLength = 100;
  done = get(100);
  ASSERT_FALSE(done);
  EXPECT_TRUE(std::holds_alternative<DownloadFailureKind::Failed>(done.error().reason)) << done.error().text();
  EXPECT_TRUE(folderEntries().empty());

  // Nothing listens on a closed port.
  done = FileDownload::download({"http://127.0.0.1:1/x", destination, 1, {}}, {}, {});
  ASSERT_FALSE(done);
  EXPECT_TRUE(std::holds_alternative<DownloadFailureKind::Failed>(done.error().reason));
}

TEST_F(FileDownloadTest, AnExistingDestinationIsNeverReplaced) {
  temp.write("archive.fpgapack", "mine");
  reply.body = "theirs";
  const auto done = get(6);
  ASSERT_FALSE(done);
  EXPECT_TRUE(std::holds_alternative<DownloadFailureKind::Failed>(done.error().reason));
  EXPECT_EQ(temp.read("archive.fpgapack"), "mine");
  EXPECT_EQ(folderEntries(), std::vector<std::string>{"archive.fpgapack"});
}

// The size limit holds whatever the server says or sends: an announced
// length over it is refused before the body, and an endless body is cut
// off as soon as it passes it.
TEST_F(FileDownloadTest, TheLimitStopsLongAndEndlessBodies) {
  reply.body = std::string(2000, 'a');
  auto done = get(1000, 1000);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), (DownloadFailureKind{DownloadFailureKind::TooLarge{1000, 2000}})) << done.error().text();

  reply.announcedLength = 10;  // a lie: the body goes on after it
  reply.endless = true;
  reply.body = std::string(64 * 1024, 'b');
  done = get(10, 10);
  ASSERT_TRUE(done);  // the client reads what was announced, and no more
  EXPECT_EQ(done->size, 10);
  fs::remove(destination);

  reply.announcedLength = -1;  // no length at all
  done = get(1'000'000, 1'000'000);
  ASSERT_FALSE(done);
  const auto* tooLarge = std::get_if<DownloadFailureKind::TooLarge>(&done.error().reason);
  ASSERT_TRUE(tooLarge) << done.error().text();
  EXPECT_GT(tooLarge->size, 1'000'000);
  EXPECT_TRUE(folderEntries().empty());
}

TEST_F(FileDownloadTest, AStopEndsASlowTransferAsCancelled) {
  reply.body = std::string(400, 'c');
  reply.pieceSize = 1;
  reply.pause = 20ms;
  std::stop_source stop;
  std::jthread canceller([&] {
    std::this_thread::sleep_for(200ms);
    stop.request_stop();
  });
  // The whole body would take 8 s and succeed: the stop ended it.
  const auto done = get(400, {}, stop.get_token());
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), DownloadFailureKind{DownloadFailureKind::Cancelled{}});
  EXPECT_TRUE(folderEntries().empty());
}

TEST(FileDownloadHash, DigestsOfFiles) {
  test::TempFolder temp;
  const auto empty = temp.write("empty", "");
  EXPECT_EQ(FileDownload::sha256Hex(empty, {}).value(),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  const auto big = temp.write("big", std::string(9 * 1024 * 1024, 'q'));
  EXPECT_EQ(FileDownload::sha256Hex(big, {}).value(), Sha256::of(std::string(9 * 1024 * 1024, 'q')));
  const auto missing = temp.path() / "no such file";
  EXPECT_EQ(FileDownload::sha256Hex(missing, {}).error(), DownloadFailureKind{DownloadFailureKind::Failed{missing.string()}});
  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_EQ(FileDownload::sha256Hex(big, stopped.get_token()).error(), DownloadFailureKind{DownloadFailureKind::Cancelled{}});
}

}  // namespace
}  // namespace quarnel
