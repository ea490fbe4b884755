// The application's BSDL rows, fetches from a loopback server and imports
// matched by entity or IDCODE.
#include "workspace/BSDLModel.hpp"

#include "common/TestHTTPServer.hpp"
#include "jtag/simulated/SimulatedPinChip.hpp"
#include "support/Sha256.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Chip = SimulatedPinChip;

// An ECP5 part in one package; "25k" gives the name "LFE5U-25k". Without sources `bsdl` stays
// unset instead of holding an empty list.
DeviceEntry device(std::string id, std::optional<std::string> idcode, std::vector<BSDLSource> sources = {}) {
  DeviceEntry d;
  d.family = "ecp5";
  d.id = std::move(id);
  d.displayName = "LFE5U-" + d.id;
  d.packages = {"CABGA381"};
  d.idcode = std::move(idcode);
  if (!sources.empty()) d.bsdl = std::move(sources);
  return d;
}

// Connects a model to a loopback server, a device database and a store in a temporary folder. The
// order of the members matters: `body` feeds `reply` and `source`, the server's port goes into the
// source's URL, and the source goes into the database that the model gets by address.
class BSDLModelTest : public testing::Test {
 protected:
  ManualExecutor main;
  test::TempFolder folder;
  std::string body = Chip::bsdlText();
  // The handler returns `reply` as it stands when a request comes in, so a test sets up an outcome
  // by changing it before the fetch.
  test::TestHTTPServer server{[this](const test::TestHTTPServer::Received&) { return reply; }};
  test::TestHTTPServer::Reply reply{.body = body};
  // Checksum and size are taken from the original `body`, so any other reply is refused. The
  // entity is in small letters here, while the row's id is in capitals.
  BSDLSource source{.package = "CABGA381", .entity = "sim_lfe5u_85f_cabga381",
                    .url = "http://127.0.0.1:" + std::to_string(server.port()) + "/sim.bsd", .sha256 = Sha256::of(body),
                    .size = std::int64_t(body.size()), .vendor = "Lattice", .page = "https://example.com/bsdl"};
  // Only 85k has a source and therefore a row; 25k shows what happens without one.
  DeviceDatabase database{.devices = {device("25k", "0x41111043"), device("85k", "0x41113043", {source})}};
  std::shared_ptr<BSDLModel> model = BSDLModel::create(main, BSDLStore{folder.path() / "BSDL"}, &database);

  // Waits for the end of a row's fetch, pumping `main` because the callback arrives there. True
  // means that the fetch has ended, not that it succeeded; the tests read `operations` and
  // `entries` for that.
  bool fetched(const std::string& id) {
    bool done = false;
    model->waitForFetch(id, [&] { done = true; });
    return test::pumpUntil(main, [&] { return done; });
  }
};

TEST_F(BSDLModelTest, FetchesARowsFileAndShowsItsFailures) {
  auto rows = model->rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].id, "SIM_LFE5U_85F_CABGA381") << "the source's entity in capitals";
  EXPECT_EQ(rows[0].deviceName, "LFE5U-85k \u00B7 CABGA381");
  EXPECT_EQ(model->rowForTarget({"ecp5", "85k", "CABGA381", std::nullopt}), rows[0]);
  EXPECT_FALSE(model->rowForTarget({"ecp5", "25k", "CABGA381", std::nullopt}));

  // The server now sends something other than what the source's checksum was made from, so the
  // transfer works and the check afterwards fails.
  reply.body = "changed";
  model->fetch(rows[0]);
  EXPECT_TRUE(model->operations->at(rows[0].id).downloading);
  // A copy of the state while the fetch runs; a second fetch of the same row must leave it
  // unchanged.
  const auto before = model->operations.get();
  model->fetch(rows[0]);
  EXPECT_EQ(model->operations.get(), before) << "one fetch a row";
  model->dismissFailure(rows[0].id);
  EXPECT_TRUE(model->operations->contains(rows[0].id)) << "a running fetch keeps its spinner";
  ASSERT_TRUE(fetched(rows[0].id));
  EXPECT_EQ(model->operations->at(rows[0].id).failure,
            "The vendor's file isn't the one Quarnel checked (its checksum differs): it may have been updated. "
            "Download it from the vendor's page and import it.");
  EXPECT_TRUE(model->entries->empty());

  // With the right content back, the same row can be fetched again. Success removes its entry from
  // `operations`, and the earlier failure goes with it.
  reply.body = body;
  model->fetch(rows[0]);
  ASSERT_TRUE(fetched(rows[0].id));
  EXPECT_FALSE(model->operations->contains(rows[0].id));
  ASSERT_EQ(model->entries->size(), 1u);
  // The row now carries the stored entry, which is what `remove` needs in order to drop it again.
  EXPECT_EQ(model->rows()[0].entry, model->entries->front());
  model->remove(model->rows()[0]);
  EXPECT_TRUE(model->entries->empty());
}

// The application's end stops a fetch under way and waits for it; its
// outcome reaches no one.
TEST_F(BSDLModelTest, TheEndStopsTheFetchesAndWaitsForThem) {
  // At one byte every 50 ms, 1,000 bytes take 50 seconds. The wait of 20 seconds below can thus
  // only succeed if the fetch is cut short.
  reply.pieceSize = 1;  // a download that would take minutes
  reply.pause = std::chrono::milliseconds(50);
  const auto row = model->rows().at(0);
  model->fetch(row);
  // Runs what the start of the fetch may have queued, so the count of 0 below speaks only of what
  // came after it.
  main.runPending();
  EXPECT_TRUE(model->stopWork(std::chrono::seconds(20))) << "the fetch has ended once the wait returns";
  EXPECT_EQ(main.pendingCount(), 0u) << "a stopped fetch hands nothing over";
  main.runPending();
  EXPECT_TRUE(model->operations->at(row.id).downloading) << "the outcome of a stopped fetch is dropped";
}

TEST_F(BSDLModelTest, ImportsByEntityOrIDCODEAndHoldsWhatIsUncertain) {
  folder.write("sim.bsd", body);
  model->importFile(folder.path() / "sim.bsd");
  EXPECT_FALSE(model->importError.get());
  EXPECT_FALSE(model->pendingImport.get()) << "the entity is a source's: stored at once";
  ASSERT_EQ(model->entries->size(), 1u);
  EXPECT_EQ(model->entries->front().device, "ecp5/85k");
  EXPECT_EQ(model->entries->front().package, "CABGA381");

  // With the source gone and the entity renamed below, the IDCODE in the file is the only thing
  // left to match.
  database.devices[1].bsdl.reset();
  auto other = body;
  // Turns each "SIM_LFE5U" into "OWN_LFE5U". The search can start from the beginning each time,
  // because a replaced name no longer matches, and so the loop ends.
  for (auto at = other.find("SIM_LFE5U"); at != std::string::npos; at = other.find("SIM_LFE5U")) other.replace(at, 3, "OWN");
  folder.write("own.bsd", other);
  model->importFile(folder.path() / "own.bsd");
  // A match by IDCODE alone is held back: nothing is stored until `confirmImport`, which then adds
  // the second entry beside the first.
  ASSERT_TRUE(model->pendingImport.get());
  EXPECT_EQ(model->pendingImport.get()->deviceKey, "ecp5/85k") << "matched by its IDCODE";
  EXPECT_TRUE(model->pendingImport.get()->matchedByIDCODE);
  model->confirmImport();
  EXPECT_FALSE(model->pendingImport.get());
  EXPECT_EQ(model->entries->size(), 2u);

  folder.write("bad.bsd", "entity X is\n");
  model->importFile(folder.path() / "bad.bsd");
  ASSERT_TRUE(model->importError.get());
  EXPECT_TRUE(model->importError.get()->starts_with("The file isn't a usable BSDL file: ")) << *model->importError.get();
  // A file that can't be read gets a different message from one that can't be parsed, and it
  // replaces the earlier error.
  model->importFile(folder.path() / "missing.bsd");
  EXPECT_TRUE(model->importError.get()->starts_with("The file couldn't be stored: "));
}

}  // namespace
}  // namespace quarnel
