/*
 * Starts and stops real AgentHost objects built on the fixture's services and checks what each
 * step leaves in the host's observable fields, in the settings and in the endpoint file on disk. A
 * start settles later on the main executor, so tests wait with start or pumpUntil before they read
 * server, port and startError; a stop has taken effect when it returns. The endpoint file and the
 * lock beside it are shared with other processes, so several tests plant records under foreign
 * process ids and check who may replace or remove them. The last test compares the shipped
 * instruction text with the outline that the host hands to agents.
 */
#include "agenthost/AgentHost.hpp"

#include "AgentHostFixture.hpp"
#include "common/LockHeldElsewhere.hpp"
#include "mcp/MCPEndpointLocation.hpp"
#include "support/Files.hpp"
#include "support/SettingsStore.hpp"
#include "support/UserFolders.hpp"
#include "tools/Runner.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <regex>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::AgentHostFixture;

// Uses lstat, so a symbolic link reports its own mode and not its target's. The mask keeps the
// setuid, setgid and sticky bits, so a stray one fails a comparison with 0600. A missing path
// gives -1, which equals no mode.
int modeOf(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

using AgentHostLifecycle = AgentHostFixture;

TEST_F(AgentHostLifecycle, StartPublishesThePortOnlyOnceTheEndpointFileIsOnDisk) {
  auto host = AgentHost::create(services());
  EXPECT_TRUE(host->isEnabled.get());
  bool fileWhenPortCame = false;
  // The file is looked for inside the observer, at the moment the port changes. A check after the
  // start would pass even if the port had been published first, and a client reacting to the port
  // would then find no file.
  auto watch = host->port.observe([&] { fileWhenPortCame = fs::exists(endpointLocation()); });
  ASSERT_TRUE(start(*host));

  // A true result from start only means that the attempt settled; a failed one settles too. The
  // port is therefore asserted before it is dereferenced below, with the start error as the
  // message.
  ASSERT_TRUE(host->port.get()) << host->startError.get().value_or("");
  EXPECT_TRUE(host->server.get());
  EXPECT_FALSE(host->startError.get());
  // Read before stopServer, because the observer overwrites the flag when it runs again and the
  // stop changes the port once more.
  EXPECT_TRUE(fileWhenPortCame);
  // The file holds the server's token, so only its owner may read it, and only the owner may enter
  // the folder.
  EXPECT_EQ(modeOf(endpointLocation()), 0600);
  EXPECT_EQ(modeOf(endpointLocation().parent_path()), 0700);
  EXPECT_EQ(modeOf(endpointLocation().parent_path() / "mcp-endpoint.lock"), 0600);
  // Compared as exact text: keys in the order pid, token, url, with no spaces and no newline at
  // the end. A change of the writer's formatting fails here even if the JSON means the same.
  const std::string expected = "{\"pid\":" + std::to_string(::getpid()) + ",\"token\":\"" +
                               host->server.get()->token() + "\",\"url\":\"http://127.0.0.1:" +
                               std::to_string(*host->port.get()) + "/mcp\"}";
  EXPECT_EQ(*readFile(endpointLocation()), expected);
  EXPECT_TRUE(std::regex_match(host->server.get()->token(), std::regex("[0-9a-f]{64}")));

  host->stopServer();
  EXPECT_FALSE(host->server.get());
  EXPECT_FALSE(host->port.get());
  EXPECT_FALSE(fs::exists(endpointLocation()));
}

TEST_F(AgentHostLifecycle, TheStoredSwitchDecidesAndCountsAsOnWhenNotABool) {
  struct Row {
    const char* stored;
    bool expected;
  };
  // Only the stored boolean false turns the host off. A null pointer leaves the key absent, while
  // "no" and 0 are valid JSON of another type and count as on.
  for (const auto& row : {Row{nullptr, true}, Row{"false", false}, Row{"true", true}, Row{"\"no\"", true},
                          Row{"0", true}}) {
    // Each row has its own settings file, so a value stored by one row can't decide the next,
    // least of all the row that needs the key absent.
    SettingsStore settings(temp.path() / (std::string("settings-") + (row.stored ? row.stored : "none") + ".json"));
    if (row.stored) settings.setValue(AgentHost::enabledKey, *parseJson(row.stored));
    auto s = services();
    s.defaults = &settings;
    EXPECT_EQ(AgentHost::create(s)->isEnabled.get(), row.expected) << (row.stored ? row.stored : "absent");
  }
}

TEST_F(AgentHostLifecycle, SwitchingStoresTheValueAndStartsOrStopsOnce) {
  SettingsStore settings(temp.path() / "settings.json");
  auto s = services();
  s.defaults = &settings;
  auto host = AgentHost::create(s);
  bool done = false;
  // Nothing is stored yet, so the host already counts as enabled, but it has no server. Setting
  // the same value must still start one; the callback tells when that start has settled.
  host->setEnabled(true, [&] { done = true; });
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  const auto port = host->port.get();
  // Holding the pointer keeps the first server alive, so a replacement couldn't get the same
  // address and pass the comparison below.
  const auto running = host->server.get();
  ASSERT_TRUE(port);

  // On while running: stored, and the same server on the same port.
  done = false;
  host->setEnabled(true, [&] { done = true; });
  ASSERT_TRUE(pumpUntil([&] { return done; }));
  EXPECT_EQ(host->port.get(), port);
  EXPECT_EQ(host->server.get(), running);
  EXPECT_EQ(settings.get<bool>(AgentHost::enabledKey), true);

  // No callback and no pumping here: the switch, the stored value, the port and the file must all
  // have changed by the time the call returns.
  host->setEnabled(false);
  EXPECT_FALSE(host->isEnabled.get());
  EXPECT_EQ(settings.get<bool>(AgentHost::enabledKey), false);
  EXPECT_FALSE(host->port.get());
  EXPECT_FALSE(fs::exists(endpointLocation()));
}

TEST_F(AgentHostLifecycle, StopRemovesOnlyARegularFileOfThisUserNamingThisProcess) {
  struct Row {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool removed;
  };
  // Carries this process's id, so the row with the link differs from the first row only in how the
  // record is reached. Nothing listens on the port it names.
  const auto ownRecord = MCPEndpointFile(1234, std::string(64, 'a'), std::int32_t(::getpid()));
  const std::vector<Row> rows{
      {"own", [&](const fs::path& at) { ASSERT_TRUE(ownRecord.write(at)); }, true},
      {"another process's", [](const fs::path& at) { ASSERT_TRUE(MCPEndpointFile(1234, "t", 1).write(at)); }, false},
      {"a link to our own record",
       [&](const fs::path& at) {
         ASSERT_TRUE(ownRecord.write(at.parent_path() / "elsewhere.json"));
         fs::create_symlink(at.parent_path() / "elsewhere.json", at);
       },
       false},
      {"not JSON", [](const fs::path& at) { ASSERT_TRUE(writeFileAtomically(at, "{")); }, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Every row begins with an empty folder; otherwise elsewhere.json from the link's row would
    // still be there for the next one.
    fs::remove_all(endpointLocation().parent_path());
    fs::create_directories(endpointLocation().parent_path());
    row.make(endpointLocation());
    auto host = AgentHost::create(services());
    // This host was never started, so the decision to remove rests on what lies at the path and
    // not on a memory of having written it.
    host->stopServer();
    // symlink_status looks at the entry itself. A plain exists would follow the link and so answer
    // for its target.
    EXPECT_EQ(!fs::exists(fs::symlink_status(endpointLocation())), row.removed);
    // Only the link's row makes this file. Leaving the link in place isn't enough: its target must
    // also survive and still read as a record.
    if (fs::exists(endpointLocation().parent_path() / "elsewhere.json")) {
      EXPECT_TRUE(MCPEndpointFile::read(endpointLocation().parent_path() / "elsewhere.json"));
    }
  }
}

TEST_F(AgentHostLifecycle, AFailedStartIsPublishedAndTheNextStartClearsIt) {
  auto s = services();
  std::atomic<int> listens = 0;
  // The first call fails and later ones really listen. The return type is spelled out because the
  // two return statements have different types, which a lambda can't deduce.
  s.listen = [&](MCPHTTPServer& server) -> std::expected<int, MCPHTTPServer::Failure> {
    if (listens++ == 0) return std::unexpected(MCPHTTPServer::Failure{MCPHTTPServer::Failure::Listener{"no ports"}});
    return server.start();
  };
  // An endpoint file of a process that ended is replaced by the next start.
  ASSERT_TRUE(MCPEndpointFile(1, "old", 999999).write(endpointLocation()));
  auto host = AgentHost::create(s);
  ASSERT_TRUE(start(*host));
  EXPECT_FALSE(host->server.get());
  EXPECT_FALSE(host->port.get());
  EXPECT_EQ(host->startError.get(), "The MCP endpoint couldn't listen: no ports.");
  // A start that fails at the listener must leave the file as it was: the old record goes only
  // when a new one can take its place.
  EXPECT_EQ(MCPEndpointFile::read(endpointLocation())->pid, 999999);

  ASSERT_TRUE(start(*host));
  EXPECT_TRUE(host->port.get());
  EXPECT_FALSE(host->startError.get());
  EXPECT_EQ(MCPEndpointFile::read(endpointLocation())->pid, ::getpid());

  // A stop keeps an earlier error; here there is none.
  host->stopServer();
  EXPECT_FALSE(host->startError.get());
}

TEST_F(AgentHostLifecycle, AnEndpointFileThatCannotBeWrittenIsAFailedStartWithNoServer) {
  auto s = services();
  fs::create_directories(endpointLocation());  // a folder where the file belongs
  auto host = AgentHost::create(s);
  ASSERT_TRUE(start(*host));
  // Listening isn't what fails here, yet neither server nor port may be published, since clients
  // couldn't find the server without its file.
  EXPECT_FALSE(host->server.get());
  EXPECT_FALSE(host->port.get());
  ASSERT_TRUE(host->startError.get());
  EXPECT_THAT(*host->startError.get(), testing::HasSubstr("mcp-endpoint.json"));
}

// A start held at its listener while a stop and a second start arrive: the
// stop makes the first start stale, the second start makes its own server,
// and the stale listener is closed, so exactly one server is published.
TEST_F(AgentHostLifecycle, AStopCancelsAPendingStartAndNoSecondServerAppears) {
  auto s = services();
  std::promise<void> releaseFirst;
  // A shared future, so that the lambda can hold a copy and stay copyable itself. The wait in
  // listen must not run on the main thread, which is the one that releases it.
  auto first = releaseFirst.get_future().share();
  std::atomic<int> listens = 0;
  std::vector<MCPHTTPServer*> listened;
  std::mutex mutex;
  s.listen = [&, first](MCPHTTPServer& server) {
    if (listens++ == 0) first.wait();
    std::lock_guard guard(mutex);
    listened.push_back(&server);
    return server.start();
  };
  auto host = AgentHost::create(s);
  int settled = 0;
  host->startServer([&] { ++settled; });
  host->startServer([&] { ++settled; });  // joins the pending start
  host->stopServer();
  // Checked without pumping: the stop itself calls back both the first caller and the one that
  // joined, so neither is left waiting for a start that was cancelled.
  EXPECT_EQ(settled, 2);
  bool secondDone = false;
  host->startServer([&] { secondDone = true; });
  // Released only after the second start was asked for, so the stale start is still pending while
  // its successor exists. Released earlier, it could end before the two ever overlap.
  releaseFirst.set_value();
  ASSERT_TRUE(pumpUntil([&] { return secondDone && listens == 2; }));
  // Runs what is queued on the main executor, so a stale start waiting there to publish its server
  // would show in the checks below.
  main->runPending();
  EXPECT_EQ(listens, 2);
  ASSERT_TRUE(host->server.get());
  EXPECT_EQ(host->server.get().get(), listened.back());
  // The file must name the published server's port too; the stale start could otherwise leave its
  // own address behind with the right server in memory.
  EXPECT_EQ(MCPEndpointFile::read(endpointLocation())->url,
            "http://127.0.0.1:" + std::to_string(*host->port.get()) + "/mcp");
  host->stopServer();
}

TEST_F(AgentHostLifecycle, AnotherProcessHoldingTheLockKeepsItsEndpointFile) {
  QUARNEL_NEEDS_PROGRAMS("flock");
  auto child = test::holdLockElsewhere(endpointLocation().parent_path() / "mcp-endpoint.lock");
  ASSERT_TRUE(child);
  // The child's endpoint file names the child.
  ASSERT_TRUE(MCPEndpointFile(4321, std::string(64, 'b'), child->pid()).write(endpointLocation()));

  auto host = AgentHost::create(services());
  ASSERT_TRUE(start(*host));
  EXPECT_FALSE(host->server.get());
  // flock passes its open lock on to the sleep it runs, so either program may be found as the
  // holder and the pattern accepts both.
  EXPECT_THAT(host->startError.get().value_or(""),
              testing::MatchesRegex("process [0-9]+ \\((flock|sleep)\\) holds .*/mcp-endpoint\\.lock, which the agent "
                                    "server needs; it starts as soon as that process lets go\\."));
  // A host that never got the lock must not clean up: the file names the child, which is still
  // alive.
  host->stopServer();
  EXPECT_EQ(MCPEndpointFile::read(endpointLocation())->pid, child->pid());
  child->stop();
  child->finish();

  // Once that process has ended, its file is replaced.
  ASSERT_TRUE(start(*host));
  EXPECT_TRUE(host->server.get());
  EXPECT_EQ(MCPEndpointFile::read(endpointLocation())->pid, ::getpid());
  host->stopServer();
}

// A lock held while the application starts used to leave the agent server
// off for good, though the holder let go later.
TEST_F(AgentHostLifecycle, AHeldLockIsTriedAgainUntilTheServerStarts) {
  QUARNEL_NEEDS_PROGRAMS("flock");
  auto child = test::holdLockElsewhere(endpointLocation().parent_path() / "mcp-endpoint.lock");
  ASSERT_TRUE(child);

  auto host = AgentHost::create(services());
  ASSERT_TRUE(start(*host));
  ASSERT_FALSE(host->server.get());
  // Moves the executor's clock by one retry delay instead of sleeping. This first retry still
  // finds the lock held, so it must arrange another one, or the advance after the child's end
  // would start nothing.
  main->advance(AgentHost::lockRetryDelay);
  EXPECT_FALSE(host->server.get()) << "still held";
  child->stop();
  child->finish();
  main->advance(AgentHost::lockRetryDelay);
  ASSERT_TRUE(pumpUntil([&] { return host->server.get() != nullptr; }));
  EXPECT_FALSE(host->startError.get());
  EXPECT_EQ(MCPEndpointFile::read(endpointLocation())->pid, ::getpid());
  host->stopServer();
}

TEST_F(AgentHostLifecycle, DescribesTheServerAndTheOpenProjects) {
  auto host = AgentHost::create(services());
  const auto description = host->serverDescription();
  EXPECT_EQ(description->info(), (MCPServer::Info{"quarnel", "9.8.7", "Call project_info first."}));
  EXPECT_EQ(description->tools().tools().size(), 42u);
  EXPECT_EQ(description->tools().tools().front().name, "project_info");
  // The bridge is expected beside the running executable, which in this test is the test program
  // itself, found through /proc.
  EXPECT_EQ(AgentHost::bridgeExecutableURL(), fs::read_symlink("/proc/self/exe").parent_path() / "quarnel-mcp");

  auto loaded = WorkspaceModel::create(temp.path() / "a", *main);
  auto notLoaded = WorkspaceModel::create(temp.path() / "b", *main);
  // The comma expression in the last argument creates the folder and then yields the path, so the
  // folder exists before save writes into it.
  ASSERT_TRUE(ProjectFile::save(Project::newProject("A", {"ice40", "hx1k", "tq144", std::nullopt},
                                                    ConstraintFormat::pcf, "top", std::nullopt),
                                (fs::create_directories(temp.path() / "a"), temp.path() / "a" / "a.quarnel")));
  loaded->project.set(*ProjectFile::load(temp.path() / "a" / "a.quarnel"));
  // The window without a project comes first, so a host that took every window, or just the first,
  // would give a different list.
  open = {notLoaded, loaded};
  EXPECT_EQ(host->openProjectFolders(), std::vector<fs::path>{temp.path() / "a"});
}

// Settings asked from one window offered another window's project first.
TEST_F(AgentHostLifecycle, TheSingleProjectChoicesAreTheAskingWindowsProject) {
  auto host = AgentHost::create(services());
  for (const char* name : {"a", "b"}) {
    fs::create_directories(temp.path() / name);
    ASSERT_TRUE(ProjectFile::save(Project::newProject(name, {"ice40", "hx1k", "tq144", std::nullopt},
                                                      ConstraintFormat::pcf, "top", std::nullopt),
                                  temp.path() / name / (std::string(name) + ".quarnel")));
    auto model = WorkspaceModel::create(temp.path() / name, *main);
    model->project.set(*ProjectFile::load(temp.path() / name / (std::string(name) + ".quarnel")));
    open.push_back(model);
  }
  fs::create_directories(temp.path() / "c");
  // The trailing "." spells the same folder differently; the match must survive that, and the
  // answer is the plain path.
  EXPECT_EQ(host->singleProjectChoices(temp.path() / "b" / "."), std::vector<fs::path>{temp.path() / "b"});
  // A folder that no open project has gives an empty list and not all projects; those are offered
  // only when no folder is given, as in the next check.
  EXPECT_EQ(host->singleProjectChoices(temp.path() / "c"), std::vector<fs::path>{}) << "a window without a project";
  EXPECT_EQ(host->singleProjectChoices(std::nullopt), (std::vector<fs::path>{temp.path() / "a", temp.path() / "b"}));
}

TEST(AgentHostInstructions, TheShippedTextFollowsTheOutline) {
  const auto text = readFile(resourcesFolder() / "AgentInstructions.txt");
  ASSERT_TRUE(text);
  std::vector<std::string> lines;
  // Splits without adding an empty last line: "a\nb\n" gives "a" and "b", then start is 4, the
  // size, and the loop ends. Without a final newline, end is npos and substr stops at the end of
  // the text.
  for (std::size_t start = 0; start < text->size();) {
    const auto end = text->find('\n', start);
    lines.push_back(text->substr(start, end - start));
    start = end == std::string::npos ? text->size() : end + 1;
  }
  // One opening line and 35 topics. Asserted, because the loop below reads lines[i + 1] for every
  // topic; a new topic means changing both counts and the list.
  ASSERT_EQ(lines.size(), 36u);
  EXPECT_EQ(lines[0],
            "Quarnel builds FPGA designs with the open-source flow (Yosys, nextpnr, packers) for the project in your "
            "working directory.");
  EXPECT_TRUE(lines[1].starts_with(
      "- Call project_info first in a new session: it names the part, the board, its clocks (MHz) and signals "
      "(active-low ones are marked), the top module and the files. Respect the part."));
  // One line per topic, in the outline's order, each naming its tool or subject.
  const std::vector<std::string> topics{
      "project_info", "read_verilog -sv", "search_library", "hdmi_out", "image_rom", "i2s_clocks", "UDP",
      "gtx_10g", "filter_setup", "MachXO2", "ordinary routing wires", "Wi-Fi", "add_files", "synthesize",
      "read_log", "seed_sweep", "compare_builds", "design_hierarchy", "toolchain_changes", "lint", "sim/",
      "waveform_query", "statistics", "waveform_compare", "la_configure", "vin_configure", "schematic_netlist",
      "list_boards", "pin_states", "serial", "hid_input", "hdmi_capture", "hdmi_audio", "program_device",
      "flash_data"};
  ASSERT_EQ(topics.size(), 35u);
  for (std::size_t i = 0; i < topics.size(); ++i) {
    EXPECT_TRUE(lines[i + 1].starts_with("- ")) << i + 1;
    EXPECT_NE(lines[i + 1].find(topics[i]), std::string::npos) << i + 1 << ": " << topics[i];
  }
  // Only the executor and a path are given, so the instructions and the version must come from the
  // host's own defaults.
  const auto host = AgentHost::create({.mainThread = std::make_shared<ManualExecutor>(), .endpointLocation = "/nowhere"});
  // The host drops the one character the file ends with, its final newline; the rest must match
  // byte for byte.
  EXPECT_EQ(host->serverDescription()->info().instructions, text->substr(0, text->size() - 1));
  EXPECT_FALSE(host->serverDescription()->info().version.empty());
}

}  // namespace
}  // namespace quarnel
