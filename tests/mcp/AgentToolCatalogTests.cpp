/*
 * Checks the agent tool catalogue from three sides: the records and schemas it lists, the requests
 * its handlers pass on, and how the server's argument checks treat its schemas. Each test builds
 * its own catalogue, joined to a recording fake of the application and to a main-thread queue that
 * is drained by hand. A call goes from handler to fake, for some tools by way of that queue, and
 * comes back through a completion, so a test drains the queue before it reads the outcome. Tests
 * that go through MCPServer put its argument checks in front of the handler; tests that call a
 * handler directly skip them.
 */
#include "mcp/AgentToolCatalog.hpp"
#include "mcp/ToolArguments.hpp"

#include "generators/MemoryRequest.hpp"
#include "mcp/MCPServer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>

namespace quarnel {
namespace {

using Op = AgentOperations::Operation;

// Records what reaches the application and answers with a fixed record.
class FakeOperations : public AgentOperations {
 public:
  // Completes before it returns, so the only delay a test can see is the one the catalogue adds by
  // queueing on the main thread.
  void perform(Request request, MCPTool::Completion done) override {
    requests.push_back(request);
    done(answer(request));
  }
  // Records into the same list as perform, so a test counts and inspects requests without knowing
  // which of the two entry points a tool uses.
  MCPTool::Result performNow(const Request& request) override {
    requests.push_back(request);
    return answer(request);
  }
  // Leaves no trace in requests: a test of the board list has to look at the result instead.
  std::vector<BoardListEntry> boardList() override { return boards; }

  // Builds the reply for both entry points. With failure set, it is an error carrying that text;
  // otherwise the operation's number is returned both as JSON text and as the structured record.
  // The request is already recorded by then, so a failing call counts as one that arrived.
  MCPTool::Result answer(const Request& request) const {
    if (failure) return std::unexpected(MCPTool::Failure{MCPToolError{*failure}});
    const auto record = JSONValue::object({{"operation", int(request.operation)}});
    return MCPToolOutput{record.encodedData(), record, {}};
  }

  // Grows with every call on the same catalogue. Tests that make several calls clear it first, so
  // that the first entry belongs to the call under test.
  std::vector<Request> requests;
  std::vector<BoardListEntry> boards;
  // While this is set, every perform and performNow fails with this text; boardList ignores it.
  std::optional<std::string> failure;
};

// The catalogue under test with the two collaborators a test has to reach. Members are initialised
// in declaration order and the tools are built from the other two, so operations and mainThread
// must stay above tools.
struct Catalog {
  std::shared_ptr<FakeOperations> operations = std::make_shared<FakeOperations>();
  std::shared_ptr<ManualExecutor> mainThread = std::make_shared<ManualExecutor>();
  std::vector<MCPTool> tools = agentToolCatalog(operations, mainThread);

  // The name must be one the catalogue has, because the search result is dereferenced without a
  // check. The reference points into tools and lives as long as this object.
  const MCPTool& tool(std::string_view name) const {
    return *std::find_if(tools.begin(), tools.end(), [&](const MCPTool& t) { return t.name == name; });
  }
  // Calls a handler directly, without the server's checks, so arguments the schema doesn't name
  // get through as well. The default context has a project root, which lets a test see whether a
  // tool passes it on. The result is empty if the handler never completed.
  std::optional<MCPTool::Result> call(std::string_view name, JSONValue arguments = JSONValue::object(),
                                      MCPToolContext context = {std::filesystem::path("/work/blinky")}) {
    std::optional<MCPTool::Result> result;
    tool(name).handler(MCPToolCall{std::move(arguments), std::move(context), {}},
                       [&](MCPTool::Result r) { result = std::move(r); });
    // Work queued for the main thread runs only here. Without this line, tools that wait for that
    // thread would return an empty result.
    mainThread->runPending();
    return result;
  }
  const JSONValue& schema(std::string_view name) const { return tool(name).inputSchema; }
};

// Compares schemas as encoded text. The expected strings have the keys of each object in
// alphabetical order, as the encoder writes them, while arrays such as "required" keep the order
// of the schema.
std::string text(const JSONValue& value) { return jsonString(value); }

TEST(AgentToolCatalog, HasTheFortyTwoToolsInOrderWithTheirFlags) {
  const Catalog catalog;
  std::vector<std::string> names;
  for (const auto& tool : catalog.tools) names.push_back(tool.name);
  // Compares whole vectors, so a tool that is added, dropped or moved fails here until this list
  // is changed with it.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "project_info", "device_info", "list_boards", "search_packages", "search_library", "board_info",
                       "design_hierarchy", "lint", "compare_builds", "toolchain_changes", "pin_check", "clock_setup",
                       "memory_setup", "fifo_setup", "filter_setup", "image_rom", "font_rom", "pin_assign",
                       "schematic_netlist", "add_core", "add_files", "synthesize", "place_and_route", "build",
                       "seed_sweep", "program_device", "pin_states", "serial", "la_configure", "la_arm", "la_read",
                       "vin_configure", "vin_set", "hdmi_capture", "hdmi_audio", "hid_input", "simulate", "read_log",
                       "timing_paths", "waveform_query", "waveform_compare", "open_in_editor"}));
  std::vector<std::string> readOnly, destructive, preAllowed;
  for (const auto& tool : catalog.tools) {
    if (tool.readOnly) readOnly.push_back(tool.name);
    if (tool.destructive) destructive.push_back(tool.name);
    // A tool is pre-allowed when it is neither destructive nor on the approval list.
    if (!tool.destructive && !approvalRequiredTools().contains(tool.name)) preAllowed.push_back(tool.name);
    EXPECT_FALSE(tool.title.empty());
    EXPECT_FALSE(tool.description.empty());
  }
  EXPECT_EQ(readOnly.size(), 17u);
  EXPECT_EQ(destructive, std::vector<std::string>{"program_device"});
  // The counts fit together: 42 tools less the 1 destructive one and the 25 pre-allowed ones leave
  // 16, the size of the approval list. So each name on that list is a tool of the catalogue, and a
  // misspelt one would upset the sum.
  EXPECT_EQ(approvalRequiredTools().size(), 16u);
  EXPECT_EQ(preAllowed.size(), 25u);
  // The destructive tool isn't on the approval list, so code that asks for approval can't rely on
  // that list alone and has to look at the destructive flag too.
  EXPECT_FALSE(approvalRequiredTools().contains("program_device"));
  // Being pre-allowed doesn't mean that nobody asks: the agents page test below expects "Always"
  // for add_files, because the window asks.
  EXPECT_TRUE(std::find(preAllowed.begin(), preAllowed.end(), "add_files") != preAllowed.end());
  EXPECT_EQ(catalog.tool("la_configure").title, "Configure the logic analyzer");
  EXPECT_NE(catalog.tool("toolchain_changes").description.find("from changelog.quarnel.dev, newest first"), std::string::npos);
}

TEST(AgentToolCatalog, SchemasFollowTheirForms) {
  const Catalog catalog;
  // Tools without arguments share one schema, which still forbids additional properties, so a
  // stray argument can be told from none.
  for (const char* name : {"project_info", "list_boards", "pin_check", "synthesize", "place_and_route", "build"})
    EXPECT_EQ(catalog.schema(name), emptyInputSchema()) << name;
  EXPECT_EQ(text(emptyInputSchema()), R"({"additionalProperties":false,"properties":{},"type":"object"})");
  for (const auto& tool : catalog.tools) {
    EXPECT_EQ(tool.inputSchema.member("additionalProperties"), JSONValue(false)) << tool.name;
    // A schema without mandatory arguments leaves "required" out instead of giving an empty list;
    // device_info is the example below.
    if (auto required = tool.inputSchema.member("required")) { EXPECT_FALSE(required->arrayValue()->empty()) << tool.name; }
  }
  EXPECT_FALSE(catalog.schema("device_info").member("required"));
  EXPECT_EQ(text(*catalog.schema("memory_setup").member("required")), R"(["kind","width","depth"])");
  EXPECT_EQ(text(*catalog.schema("device_info").member("properties")->member("family")),
            R"({"description":"ice40, ecp5, machxo2, gowin, gatemate, xilinx7, max10 or cyclone10lp","type":"string"})");

  // Looks up one argument's rule, and expects both the tool and the argument to exist. The plain
  // auto return type makes it a copy, so the result doesn't depend on the temporaries of the
  // lookup.
  const auto property = [&](std::string_view tool, std::string_view name) {
    return *catalog.schema(tool).member("properties")->member(name);
  };
  EXPECT_EQ(text(property("clock_setup", "outputs")),
            R"j({"description":"Wanted frequencies, the first is the main clock","items":{"properties":{"mhz":)j"
            R"j({"description":"MHz, e.g. 74.25","type":"number"},"phase":{"description":"Degrees, for further outputs )j"
            R"j((ECP5; GateMate 90/180/270 at the fastest frequency)","type":"number"}},"required":["mhz"],"type":"object"},)j"
            R"j("type":"array"})j");
  // The crop rectangle is closed to unknown keys and needs all four numbers. The nested objects
  // checked after it (systemFont, assignments, inputs) leave additionalProperties out.
  EXPECT_EQ(text(property("image_rom", "crop")),
            R"({"additionalProperties":false,"properties":{"height":{"description":"Height in pixels","type":"integer"},)"
            R"("width":{"description":"Width in pixels","type":"integer"},"x":{"description":"Left edge in pixels",)"
            R"("type":"integer"},"y":{"description":"Top edge in pixels","type":"integer"}},)"
            R"("required":["x","y","width","height"],"type":"object"})");
  EXPECT_FALSE(property("font_rom", "systemFont").member("additionalProperties"));
  EXPECT_EQ(property("font_rom", "systemFont").member("description"), JSONValue("Draw an installed font instead"));
  EXPECT_FALSE(property("pin_assign", "assignments").member("items")->member("additionalProperties"));
  EXPECT_FALSE(property("vin_configure", "inputs").member("items")->member("additionalProperties"));
  // Here the keys are chosen by the caller, folder names for add_files and signal paths for
  // vin_set, so additionalProperties holds the rule for the values instead of false.
  EXPECT_EQ(text(*property("add_files", "folders").member("additionalProperties")),
            R"({"enum":["merge","replace","skip"],"type":"string"})");
  EXPECT_EQ(text(*property("vin_set", "values").member("additionalProperties")), R"({"type":["string","integer"]})");
  EXPECT_EQ(text(*property("filter_setup", "kind").member("enum")), R"(["iir","fir"])");
  EXPECT_EQ(text(*property("memory_setup", "byteOrder").member("enum")), R"(["little","big"])");
  EXPECT_EQ(text(*property("image_rom", "scaling").member("enum")), R"(["average","nearest"])");

  // The expected list comes from the enum's own name table, so a new memory kind must appear in
  // the schema too, in the same order.
  JSONValue kinds = JSONValue::array();
  for (const auto& [kind, name] : jsonNames(MemoryRequest::Kind{})) kinds.append(name);
  EXPECT_EQ(*property("memory_setup", "kind").member("enum"), kinds);

  // All four tools must describe radix identically; a change to one of them alone fails here.
  const auto radix = property("waveform_query", "radix");
  for (const char* tool : {"waveform_compare", "la_arm", "la_read"}) EXPECT_EQ(property(tool, "radix"), radix) << tool;
  // Reading takes no time limit, unlike arming, whose form further down passes timeoutS.
  EXPECT_FALSE(catalog.schema("la_read").member("properties")->member("timeoutS"));

  // The schema's bound is the server's: simulate took -1, 0 and 2^62.
  EXPECT_EQ(text(property("simulate", "timeoutS")),
            R"({"description":"Wall-clock limit in seconds, default 60, at most 600","maximum":600,"minimum":1,"type":"integer"})");
  // The last value is 2^62, which still fits a signed 64-bit integer, so it is refused for being
  // above 600 and not for being unreadable.
  for (const char* arguments : {R"({"timeoutS":-1})", R"({"timeoutS":0})", R"({"timeoutS":4611686018427387904})"})
    EXPECT_EQ(ToolArguments::typeMismatch(*JSONValue::parse(arguments), catalog.schema("simulate")),
              "\"timeoutS\" must be from 1 to 600.")
        << arguments;
  // Both ends of the range are allowed, and leaving timeoutS out passes as well.
  for (const char* arguments : {R"({"timeoutS":1})", R"({"timeoutS":600})", R"({"testbench":"sim/a_tb.v"})"})
    EXPECT_EQ(ToolArguments::typeMismatch(*JSONValue::parse(arguments), catalog.schema("simulate")), std::nullopt)
        << arguments;
}

// The guide's agents page has a row per tool the server lists, and says who
// asks: the window for programming and added files, the Agent panel for the
// tools it asks about, nobody for the rest.
TEST(AgentToolCatalog, TheAgentsPageHasARowPerToolSayingWhoAsks) {
  std::ifstream page(QUARNEL_TESTS_DIR "/../docs/guide/agents.md");
  ASSERT_TRUE(page);
  // Takes the tool name from a first cell in backquotes and the answer from the last cell, with at
  // least one cell between them. For example, "| `build` | Runs all steps | No |" gives build and
  // "No". Heading and separator rows have no backquoted name and are passed over.
  const std::regex row(R"(^\| `(\w+)` \|.*\| ([^|]+) \|$)");
  std::map<std::string, std::string> asks;
  for (std::string line; std::getline(page, line);)
    if (std::smatch match; std::regex_match(line, match, row)) asks[match[1]] = match[2];
  const Catalog catalog;
  for (const auto& tool : catalog.tools) {
    const auto found = asks.find(tool.name);
    ASSERT_NE(found, asks.end()) << tool.name << " has no row";
    // The order of the choice matters: add_files and destructive tools are settled first as
    // "Always", and only the others are looked up on the approval list.
    const bool inWindow = tool.destructive || tool.name == "add_files";
    const std::string expected = inWindow ? "Always"
                                 : approvalRequiredTools().contains(tool.name) ? "Agent panel"
                                                                               : "No";
    // Only the start of the cell is compared, so the page may go on with an explanation after the
    // word.
    EXPECT_TRUE(found->second.starts_with(expected)) << tool.name << ": " << found->second;
    // Matched rows are removed, so whatever is left after the loop is a row for a tool the
    // catalogue doesn't have.
    asks.erase(found);
  }
  // The message reads the first leftover row. That is valid because it is evaluated only when the
  // check fails, and then the map isn't empty.
  EXPECT_TRUE(asks.empty()) << asks.begin()->first << " is no tool";
}

TEST(AgentToolCatalog, BuildingTwiceGivesEqualRecords) {
  // The two catalogues have separate fakes and queues, so equal entries show that a tool's listing
  // doesn't depend on the objects it was built with.
  const Catalog a, b;
  ASSERT_EQ(a.tools.size(), b.tools.size());
  for (std::size_t i = 0; i < a.tools.size(); ++i) EXPECT_EQ(a.tools[i].listEntry(), b.tools[i].listEntry());
}

TEST(AgentToolCatalog, HandlersHandCallsToTheirOperations) {
  Catalog catalog;
  // The same argument goes to every tool, whether or not its schema has "top". That works because
  // the handler is called directly; the server would refuse it for tools that don't take it.
  const auto arguments = JSONValue::object({{"top", "blinky"}});
  struct Expected {
    const char* tool;
    Op operation;
    // When false, the handler must replace the given arguments with an empty object instead of
    // passing them on.
    bool getsArguments;
    // When false, the request must arrive without a project root although the call had one. In
    // this table only search_packages does so.
    bool getsContext;
  };
  for (const auto& e : {Expected{"project_info", Op::projectInfo, false, true},
                        Expected{"pin_check", Op::pinCheck, false, true},
                        Expected{"design_hierarchy", Op::designHierarchy, true, true},
                        Expected{"device_info", Op::deviceInfo, true, true},
                        Expected{"search_packages", Op::searchPackages, true, false},
                        Expected{"open_in_editor", Op::openInEditor, true, true},
                        Expected{"program_device", Op::programDevice, true, true},
                        Expected{"la_configure", Op::configureLogicAnalyzer, true, true},
                        Expected{"waveform_compare", Op::waveformCompare, true, true}}) {
    catalog.operations->requests.clear();
    auto result = catalog.call(e.tool, arguments);
    ASSERT_TRUE(result && *result) << e.tool;
    ASSERT_EQ(catalog.operations->requests.size(), 1u) << e.tool;
    const auto& request = catalog.operations->requests.front();
    EXPECT_EQ(request.operation, e.operation) << e.tool;
    EXPECT_EQ(request.arguments, e.getsArguments ? arguments : JSONValue::object()) << e.tool;
    EXPECT_EQ(request.context.projectRoot.has_value(), e.getsContext) << e.tool;
  }

  // The three build tools share one operation and drop their arguments, so the stop is all that
  // tells them apart. It is returned by value, because the request it comes from is cleared by the
  // next call.
  const auto stopOf = [&](const char* tool) {
    catalog.operations->requests.clear();
    catalog.call(tool, arguments);
    const auto& request = catalog.operations->requests.at(0);
    EXPECT_EQ(request.operation, Op::runBuildTool);
    EXPECT_EQ(request.arguments, JSONValue::object());
    return request.stopAfter;
  };
  EXPECT_EQ(stopOf("synthesize"), AgentOperations::BuildStop::synthesis);
  EXPECT_EQ(stopOf("place_and_route"), AgentOperations::BuildStop::placeAndRoute);
  // No stop means the build runs through to its end.
  EXPECT_EQ(stopOf("build"), std::nullopt);

  // Arming and reading are one operation as well, told apart by the arm flag.
  for (bool arm : {true, false}) {
    catalog.operations->requests.clear();
    catalog.call(arm ? "la_arm" : "la_read", arguments);
    EXPECT_EQ(catalog.operations->requests.at(0).operation, Op::readLogicAnalyzer);
    EXPECT_EQ(catalog.operations->requests.at(0).arm, arm);
  }
}

TEST(AgentToolCatalog, MainThreadOperationsWaitForTheMainThread) {
  Catalog catalog;
  std::optional<MCPTool::Result> result;
  // Calls the handler itself instead of using Catalog::call, which would drain the queue at once
  // and hide the wait.
  catalog.tool("read_log").handler(MCPToolCall{}, [&](MCPTool::Result r) { result = std::move(r); });
  EXPECT_FALSE(result);
  // The operation itself has to wait, not just its answer: nothing may reach the application
  // before the queue runs.
  EXPECT_TRUE(catalog.operations->requests.empty());
  catalog.mainThread->runPending();
  EXPECT_TRUE(result);
}

TEST(AgentToolCatalog, ListBoardsIgnoresArgumentsAndProject) {
  Catalog catalog;
  // The ids are deliberately not in alphabetical order. The expected text keeps b.one first, so
  // the tool must hand on the order it was given.
  catalog.operations->boards = {{"b.one", "One", "Vendor", "ice40-up5k-sg48"}, {"a.two", "Two", "V", "ecp5-25k"}};
  const auto first = catalog.call("list_boards", JSONValue::object({{"x", 1}}), {std::filesystem::path("/p")});
  // This call has neither the argument nor the project of the first one, and must still give the
  // same result.
  const auto second = catalog.call("list_boards", JSONValue::object(), {});
  ASSERT_TRUE(first && *first);
  EXPECT_EQ(*first, *second);
  EXPECT_EQ((*first)->text,
            R"([{"id":"b.one","name":"One","part":"ice40-up5k-sg48","vendor":"Vendor"},)"
            R"({"id":"a.two","name":"Two","part":"ecp5-25k","vendor":"V"}])");
}

// The server's check of argument names holds for every tool alike: an
// argument the tool takes may be null (absent), any other name is refused
// whatever its value, so that a misspelt name never reads as absent.
TEST(AgentToolCatalog, EveryToolRefusesAnUnknownArgumentEvenWhenItIsNull) {
  Catalog catalog;
  const MCPServer server({"quarnel", "1", {}}, MCPToolRegistry(catalog.tools));
  // Sends a complete tools/call request and returns the parsed reply, or a JSON null if none came.
  // The queue is drained after handle, because an accepted call may be waiting there for the main
  // thread.
  const auto call = [&](const std::string& tool, JSONValue arguments) {
    std::optional<MCPServer::Answer> answer;
    server.handle(JSONRPC::Request{1, "tools/call", JSONValue::object({{"name", tool}, {"arguments", arguments}})}, {},
                  {}, [&](MCPServer::Answer a) { answer = std::move(a); });
    catalog.mainThread->runPending();
    return answer ? *JSONValue::parse(*answer->body) : JSONValue();
  };
  struct Row {
    const char* tool;
    // Null for tools that take no arguments; the loop then skips the half that sends a known one.
    const char* known;  ///< an argument it takes
  };
  for (const auto& row : {Row{"vin_configure", "clock"}, Row{"la_configure", "clock"}, Row{"simulate", "testbench"},
                          Row{"clock_setup", "name"}, Row{"read_log", "phase"}, Row{"project_info", nullptr},
                          Row{"build", nullptr}}) {
    for (const auto& value : {JSONValue(), JSONValue("x")}) {
      const auto refused = call(row.tool, JSONValue::object({{"clockk", value}}));
      const auto error = refused.member("error");
      ASSERT_TRUE(error) << row.tool << ": " << jsonString(refused);
      // -32602 is JSON-RPC's code for invalid parameters. The refusal is a protocol error under
      // "error", whereas a tool that ran and failed answers under "result" with isError set.
      EXPECT_EQ(error->member("code"), JSONValue(-32602)) << row.tool;
      EXPECT_TRUE(error->member("message")->stringValue()->starts_with(
          std::string("Invalid params: \"clockk\" isn't an argument of ") + row.tool + ";"))
          << jsonString(*error);
    }
    if (!row.known) continue;
    catalog.operations->requests.clear();
    const auto taken = call(row.tool, JSONValue::object({{row.known, JSONValue()}}));
    // A null for a known argument counts as absent, so the call must succeed and reach the
    // application exactly once.
    EXPECT_EQ(taken.member("result")->member("isError"), JSONValue(false)) << row.tool << ": " << jsonString(taken);
    EXPECT_EQ(catalog.operations->requests.size(), 1u) << row.tool;
  }
}

// Each argument of every tool in each form its handler takes, through the
// server's checks of the catalogue's schema: a form the schema refused would
// be an argument no agent can pass. Every argument a schema names needs a
// form here, so a tool or an argument added without one fails.
TEST(AgentToolCatalog, EveryFormAHandlerTakesPassesTheServersChecks) {
  // Maps a tool's name to argument texts that together use every argument of its schema. A tool
  // has several texts where an argument comes in more than one type or where alternatives exclude
  // each other: baseAddress is "0xE000" in one and 57344, the same number, in the other, and
  // triggerValue is "0x12c" and then 300. For vin_configure one list mixes both forms, objects and
  // a bare name.
  const std::map<std::string, std::vector<std::string>> forms{
      {"project_info", {"{}"}},
      {"device_info", {R"({"family":"ice40","device":"up5k","package":"sg48"})"}},
      {"list_boards", {"{}"}},
      {"search_packages", {R"({"query":"tang nano"})"}},
      {"search_library", {R"({"query":"uart","family":"ice40","id":"quarnel.uart"})"}},
      {"board_info", {R"({"id":"icebreaker"})"}},
      {"design_hierarchy", {R"({"top":"top"})"}},
      {"lint", {R"({"testbench":"sim/counter_tb.v","strict":true})"}},
      {"compare_builds", {R"({"build":"1a2b3c4d","with":"5e6f7a8b"})"}},
      {"toolchain_changes", {R"({"family":"ecp5","deviceOnly":true})"}},
      {"pin_check", {"{}"}},
      {"clock_setup", {R"({"outputs":[{"mhz":74.25},{"mhz":25,"phase":90}],"name":"pll","inputPort":"clk",)"
                       R"("inputMHz":12,"check":true,"insert":false})"}},
      {"memory_setup", {R"({"kind":"rom","width":8,"depth":1024,"name":"boot","initFile":"fw/boot.hex",)"
                        R"("format":"intelHex","byteOrder":"big","baseAddress":"0xE000","byteEnables":false,)"
                        R"("outputRegister":true,"separateClocks":false,"check":true})",
                        R"({"kind":"rom","width":8,"depth":1024,"baseAddress":57344})"}},
      {"fifo_setup", {R"({"width":8,"depth":512,"name":"buffer","separateClocks":true,"almostFull":4,"almostEmpty":2,)"
                      R"("check":true})"}},
      {"filter_setup", {R"({"response":"bandPass","frequency":300,"upperFrequency":3400,"kind":"fir","design":"chebyshev",)"
                        R"("sampleRate":48000,"order":4,"taps":63,"attenuation":60,"transition":200,"ripple":0.5,"q":0.707,)"
                        R"("gain":6,"clockMHz":12,"dataBits":24,"coefficientBits":18,"name":"voice","at":[100,1000.5],)"
                        R"("check":true})"}},
      {"image_rom", {R"({"source":"logo.png","format":"rgb332","transparency":"alpha8","alphaThreshold":128,"dither":true,)"
                     R"("frameWidth":16,"frameHeight":16,"tiles":true,"crop":{"x":0,"y":0,"width":32,"height":32},)"
                     R"("scaledWidth":64,"scaledHeight":64,"scaling":"nearest","name":"logo","check":true})"}},
      {"font_rom", {R"({"font":"assets/font.hex","characters":"custom","custom":"0123456789","name":"digits",)"
                    R"("check":true})",
                    R"({"systemFont":{"family":"DejaVu Sans Mono","size":16},"characters":"ascii"})",
                    R"({"macFont":{"family":"DejaVu Sans Mono","size":16}})"}},
      {"pin_assign", {R"({"assignments":[{"port":"led","signal":"led[0]"},{"port":"tx","pin":"9","pull":"up",)"
                      R"("drive":8,"ioStandard":"LVCMOS33"}],"bus":"led","group":"LEDs"})"}},
      {"schematic_netlist", {R"({"path":"hw/board.kicad_sch","net":"CLK","part":"U1"})"}},
      {"add_core", {R"({"id":"quarnel.uart","version":"1.0.0"})"}},
      {"add_files", {R"({"paths":["/home/you/rtl"],"include":["*.v"],"exclude":["*_tb.v"],"folders":{"rtl":"merge"}})"}},
      {"synthesize", {"{}"}},
      {"place_and_route", {"{}"}},
      {"build", {"{}"}},
      {"seed_sweep", {R"({"count":8,"keep":true})", R"({"pack":"seed-3"})"}},
      {"program_device", {R"({"target":"flash"})"}},
      {"pin_states", {R"({"duration_ms":500,"signals":["led[0]"]})"}},
      {"serial", {R"({"send":"hi","send_hex":"0d0a","line_ending":"crlf","seconds":1.5,"until":"OK","quiet_ms":200,)"
                  R"("baud":115200,"port":"/dev/ttyUSB1","list":false})"}},
      {"la_configure", {R"({"probes":["u_counter.count"],"triggerProbe":"u_counter.count","triggerCondition":"equals",)"
                        R"("triggerValue":"0x12c","sampleEvery":2,"storeWhenProbe":"u_counter.count",)"
                        R"("storeWhenCondition":"notEquals","storeWhenValue":"0b1","samples":1024,"preTrigger":25,)"
                        R"("clock":"clk","readout":"jtagPins","jtagPins":["a","b","c","d"],"uartPins":["e","f"],)"
                        R"("baud":115200,"build":false})",
                        R"({"probes":["u_counter.count"],"triggerProbe":"u_counter.count","triggerValue":300,)"
                        R"("storeWhenProbe":"u_counter.count","storeWhenValue":1})"}},
      {"la_arm", {R"({"timeoutS":30,"radix":"hex"})"}},
      {"la_read", {R"({"radix":"ascii"})"}},
      {"vin_configure", {R"({"inputs":[{"path":"u_counter.rst","default":"0x1"},{"path":"preset","default":5},"mode"],)"
                         R"("clock":"clk","build":false})"}},
      {"vin_set", {R"({"values":{"preset":5,"mode":"0x1F"},"pulse":["rst"]})"}},
      {"hdmi_capture", {R"({"wait_s":2,"device":"USB3 Video","compare":true})"}},
      {"hdmi_audio", {R"({"seconds":2,"wait_s":1,"device":"USB3 Video"})"}},
      {"hid_input", {R"({"text":"hello","keys":["cmd+o"],"x":10,"y":20,"dx":-3,"dy":4,"click":"left","wheel":-1,)"
                     R"("gap_ms":20})"}},
      {"simulate", {R"({"testbench":"sim/counter_tb.v","timeoutS":60})"}},
      {"read_log", {R"({"phase":"synthesis","id":"1a2b3c4d","grep":"warning","offset":0,"limit":100})"}},
      {"timing_paths", {R"({"id":"1a2b3c4d","count":5})"}},
      {"waveform_query", {R"({"vcd":"sim/counter_tb.vcd","signals":["counter_tb.dut.count"],"fromNs":0,"toNs":1000.5,)"
                          R"("atNs":12,"maxChanges":100,"radix":"signed","stats":true,"cursor":"1.0000004"})"}},
      {"waveform_compare", {R"({"a":"sim/a.vcd","b":"sim/b.vcd","signals":["*"],"alignOn":"count=300","aNs":0,"bNs":10,)"
                            R"("aStepNs":10,"bStepNs":20.5,"radix":"binary"})"}},
      {"open_in_editor", {R"({"file":"src/top.v","line":12})"}},
  };
  const Catalog catalog;
  const MCPServer server({"quarnel", "1", {}}, MCPToolRegistry(catalog.tools));
  for (const auto& tool : catalog.tools) {
    const auto found = forms.find(tool.name);
    ASSERT_NE(found, forms.end()) << tool.name << " has no forms";
    // Collects argument names over all forms of a tool, since no single form has to have them all:
    // font_rom needs its three texts to cover font, systemFont and macFont.
    std::set<std::string> given;
    for (const auto& text : found->second) {
      const auto arguments = *JSONValue::parse(text);
      for (const auto& [key, value] : arguments.json().items()) given.insert(key);
      const auto checked =
          server.checkedCall(JSONValue::object({{"name", tool.name}, {"arguments", arguments}}), {}, {});
      EXPECT_TRUE(checked) << tool.name << " " << text << ": " << (checked ? "" : checked.error().message);
    }
    // Covers only the top-level names. A key added to a nested object, such as crop, isn't noticed
    // here and has to be added to a form by hand.
    for (const auto& [key, rule] : tool.inputSchema.json().at("properties").items())
      EXPECT_TRUE(given.contains(key)) << tool.name << " has no form of " << key;
  }
}

TEST(AgentToolCatalog, OperationFailuresReachTheAgentUnchanged) {
  Catalog catalog;
  catalog.operations->failure = "The project isn't open in Quarnel; open it there first.";
  const MCPServer server({"quarnel", "1", {}}, MCPToolRegistry(catalog.tools));
  std::optional<MCPServer::Answer> answer;
  // The request has no "arguments" member at all and must still get as far as the operation, whose
  // failure is what the test looks for.
  server.handle(JSONRPC::Request{1, "tools/call", JSONValue::object({{"name", "open_in_editor"}})}, {}, {},
                [&](MCPServer::Answer a) { answer = std::move(a); });
  catalog.mainThread->runPending();
  ASSERT_TRUE(answer);
  // The failure text arrives word for word as the content of an ordinary result with isError true,
  // so the agent can read the reason.
  EXPECT_EQ(jsonString(*JSONValue::parse(*answer->body)->member("result")),
            R"({"content":[{"text":"The project isn't open in Quarnel; open it there first.","type":"text"}],"isError":true})");
}

}  // namespace
}  // namespace quarnel
