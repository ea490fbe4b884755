/*
 * Tests MCPServer without a network: a message is given as JSON text, decoded, passed to handle(),
 * and its answer caught by a callback. Expected bodies are written as exact text, which works
 * because the encoder sorts the members by name. Many tests send a request in two eras: a modern
 * one carries a protocol version and capabilities under _meta, a legacy one doesn't. The result
 * builder, the registry and the tool's list entry are also called directly, with no message at
 * all.
 */
#include "mcp/MCPServer.hpp"

#include "mcp/AgentToolCatalog.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

const JSONValue emptySchema = JSONValue::object({{"type", "object"}});

// The handler may be empty for tests that only look at a tool's description and never call it.
MCPTool tool(std::string name, MCPTool::Handler handler, bool readOnly = false, bool destructive = false) {
  return MCPTool{std::move(name), "Title", "Does it.", emptySchema, readOnly, destructive, std::move(handler)};
}

// A tool whose schema names types, as the catalog's do.
MCPTool typedTool() {
  // Returns the arguments as text with no structured value, so a result shows what got through the
  // type checks.
  auto typed = tool("typed", [](MCPToolCall call, MCPTool::Completion done) {
    done(MCPToolOutput{call.arguments.encodedData(), std::nullopt, {}});
  });
  // Covers the plain types, objects inside an array and a map whose values may have either of two
  // types. The top level doesn't forbid other members, so an argument it doesn't name is let
  // through.
  typed.inputSchema = *JSONValue::parse(R"({"type":"object","properties":{
      "family":{"type":"string"},"strict":{"type":"boolean"},"line":{"type":"integer"},
      "outputs":{"type":"array","items":{"type":"object","properties":{"mhz":{"type":"number"}}}},
      "values":{"type":"object","additionalProperties":{"type":["string","integer"]}}}})");
  return typed;
}

// Registers echo, fail and typed in this order, and the tool list test relies on echo being first.
// Instructions are left out unless a test asks for them.
MCPServer testServer(std::optional<std::string> instructions = std::nullopt) {
  return MCPServer(
      {"quarnel", "1.2.3", std::move(instructions)},
      MCPToolRegistry({tool("echo", [](MCPToolCall call, MCPTool::Completion done) {
                         done(MCPToolOutput{call.arguments.encodedData(), call.arguments, {}});
                       }),
                       tool("fail", [](MCPToolCall, MCPTool::Completion done) {
                         done(std::unexpected(MCPTool::Failure{MCPToolError{"No project is open."}}));
                       }),
                       typedTool()}));
}

// Works only with handlers that complete before handle() returns, since the result is read
// straight afterwards. A completion that came later would write to a local that no longer exists.
// If no answer came, the check fails with the message printed and an empty Answer is returned, so
// the test can go on.
MCPServer::Answer answer(const MCPServer& server, std::string_view message) {
  std::optional<MCPServer::Answer> result;
  // Both value() calls throw on text that isn't JSON or isn't a proper message, so broken input
  // can't be tested through this helper.
  server.handle(JSONRPC::decode(JSONValue::parse(message).value()).value(), {}, {},
                [&](MCPServer::Answer a) { result = std::move(a); });
  EXPECT_TRUE(result) << message;
  return result.value_or(MCPServer::Answer{});
}

// A missing body becomes a visible marker, so a comparison reports it instead of failing on an
// empty optional.
std::string body(const MCPServer::Answer& a) { return a.body.value_or("<none>"); }
JSONValue parsedBody(const MCPServer::Answer& a) { return JSONValue::parse(a.body.value_or("")).value_or(JSONValue()); }

// A member to paste between the braces of params, without braces of its own. Both entries are
// needed: the noCapabilities case below leaves out the second and is refused.
const std::string modernMeta =
    R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":{}})";

TEST(MCPServer, NotificationsGetNoBody) {
  // Without an id the message is a notification, and even an unknown method gets 202 instead of an
  // error.
  EXPECT_EQ(answer(testServer(), R"({"jsonrpc":"2.0","method":"whatever"})"), (MCPServer::Answer{std::nullopt, 202}));
  EXPECT_EQ(answer(testServer(), R"({"jsonrpc":"2.0","method":"tools/call","params":{"name":"echo"}})").status, 202);
}

TEST(MCPServer, InitializeAnswersALegacyVersion) {
  const auto server = testServer("Use project_info first.");
  // The argument is pasted in after the method, so it is either empty or starts with a comma. The
  // closing brace is added here.
  const auto versionOf = [&](std::string_view params) {
    auto a = answer(server, std::string(R"({"jsonrpc":"2.0","id":1,"method":"initialize")") + std::string(params) + "}");
    return jsonString(*parsedBody(a).member("result")->member("protocolVersion"));
  };
  // A legacy version that the server knows is given back as asked.
  EXPECT_EQ(versionOf(R"(,"params":{"protocolVersion":"2025-06-18"})"), R"("2025-06-18")");
  // Asking for the modern version gets the newest legacy one, and so do a version that isn't text
  // and a missing one.
  EXPECT_EQ(versionOf(R"(,"params":{"protocolVersion":"2026-07-28"})"), R"("2025-11-25")");
  EXPECT_EQ(versionOf(R"(,"params":{"protocolVersion":5})"), R"("2025-11-25")");
  EXPECT_EQ(versionOf(""), R"("2025-11-25")");
  // Even with modern _meta, initialize answers in the legacy form, without resultType or a _meta
  // of its own.
  EXPECT_EQ(body(answer(server, R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{)" + modernMeta + "}}")),
            R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},)"
            R"("instructions":"Use project_info first.","protocolVersion":"2025-11-25",)"
            R"("serverInfo":{"name":"quarnel","version":"1.2.3"}}})");
}

TEST(MCPServer, ModernResultsCarryResultTypeAndServerInfo) {
  const auto server = testServer();
  // The same ping without _meta has an empty result; the modern form adds who answered and that
  // the result is complete.
  EXPECT_EQ(body(answer(server, R"({"jsonrpc":"2.0","id":2,"method":"ping","params":{)" + modernMeta + "}}")),
            R"({"id":2,"jsonrpc":"2.0","result":{"_meta":{"io.modelcontextprotocol/serverInfo":)"
            R"({"name":"quarnel","version":"1.2.3"}},"resultType":"complete"}})");
  EXPECT_EQ(body(answer(server, R"({"jsonrpc":"2.0","id":2,"method":"server/discover","params":{)" + modernMeta + "}}")),
            R"({"id":2,"jsonrpc":"2.0","result":{"_meta":{"io.modelcontextprotocol/serverInfo":)"
            R"({"name":"quarnel","version":"1.2.3"}},"cacheScope":"public","capabilities":{"tools":{"listChanged":false}},)"
            R"("resultType":"complete","supportedVersions":["2026-07-28","2025-11-25","2025-06-18","2025-03-26"],)"
            R"("ttlMs":3600000}})");
  const auto list = answer(server, R"({"jsonrpc":"2.0","id":3,"method":"tools/list","params":{)" + modernMeta + "}}");
  // 3,600,000 milliseconds are one hour, the same lifetime that server/discover gives above.
  EXPECT_EQ(parsedBody(list).member("result")->member("ttlMs"), JSONValue(3600000));
}

TEST(MCPServer, ToolListsCarryTheToolsWhateverTheId) {
  const auto server = testServer();
  JSONValue tools = JSONValue::array();
  // The expected list is built from the registry's own entries, so this test follows changes to
  // the tools and checks only how the answer is put together.
  for (const auto& tool : server.tools().tools()) tools.append(tool.listEntry());
  // One id is a number, one starts with an escaped null character followed by the word tools, and
  // one contains an escaped quote. None may disturb the list, and each must come back unchanged.
  for (const std::string id : {"1", R"("\u0000tools")", R"("a\"b")"}) {
    // Each id is tried in the legacy form and then in the modern one.
    for (const std::string& params : {std::string("{}"), "{" + modernMeta + "}"}) {
      const auto a = answer(server, R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/list","params":)" + params + "}");
      const auto parsed = parsedBody(a);
      EXPECT_EQ(parsed.member("result")->member("tools"), tools) << id << params;
      EXPECT_EQ(parsed.member("id"), JSONValue::parse(id).value()) << id;
      EXPECT_EQ(*a.body, parsed.encodedData());  // still the canonical text
    }
  }
}

TEST(MCPServer, LegacyToolListHasNoCacheMembers) {
  // A _meta that is text and not an object doesn't make the request modern, and isn't refused
  // either.
  const auto a = answer(testServer(), R"({"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"_meta":"x"}})");
  EXPECT_EQ(a.status, 200);
  const auto result = *parsedBody(a).member("result");
  // One member means that only the tools are there: no ttlMs, resultType or _meta, which belong to
  // modern answers.
  EXPECT_EQ(result.objectValue()->size(), 1u);
  EXPECT_EQ(jsonString(result.member("tools")->arrayValue()->at(0)),
            R"({"annotations":{"destructiveHint":false,"idempotentHint":false,"openWorldHint":false,)"
            R"("readOnlyHint":false,"title":"Title"},"description":"Does it.","inputSchema":{"type":"object"},)"
            R"("name":"echo","title":"Title"})");
}

struct ServerRefusal {
  const char* name;
  std::string message;
  // The HTTP status to send with the body. It depends on the era as well as on the error.
  int status;
  // The encoded error object alone, without the id and jsonrpc around it.
  std::string error;
};

class MCPServerRefusal : public testing::TestWithParam<ServerRefusal> {};

// Legacy refusals travel with status 200 and tell their story in the body, while modern ones use
// 404 for an unknown method and 400 for bad parameters. If the body has no error member, the
// dereference below has nothing to read, so each case in the table has to be a refusal.
TEST_P(MCPServerRefusal, AnswersCodeAndStatusOfItsEra) {
  const auto a = answer(testServer(), GetParam().message);
  EXPECT_EQ(a.status, GetParam().status);
  EXPECT_EQ(jsonString(*parsedBody(a).member("error")), GetParam().error);
}

// Left open on purpose: a case adds its params and the closing brace, and call + "}" is a call
// without params. Handlers that name their parameter call hide this string inside their body.
const std::string call = R"({"jsonrpc":"2.0","id":9,"method":"tools/call")";
// The messages show the order of the checks. A legacy version in _meta is refused although it is
// on the supported list. Echo with an array as arguments is reported as an unknown tool, so the
// name is looked up first, and with its case respected. Paths lead to the wrong value: in
// [{"mhz":12},{"mhz":"fast"}] it is outputs[1].mhz, counted from zero. A name of 7000 characters
// is cut to 100 and an ellipsis, so a caller can't have long text sent back.
INSTANTIATE_TEST_SUITE_P(
    Cases, MCPServerRefusal,
    testing::Values(
        ServerRefusal{"legacyVersionInMeta",
                R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2025-06-18"}}})",
                400,
                R"({"code":-32022,"data":{"requested":"2025-06-18","supported":["2026-07-28","2025-11-25","2025-06-18","2025-03-26"]},"message":"Unsupported protocol version"})"},
        ServerRefusal{"versionNotText",
                R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":1}}})",
                400, R"({"code":-32602,"message":"Invalid params: io.modelcontextprotocol/protocolVersion must be a string."})"},
        ServerRefusal{"noCapabilities",
                R"({"jsonrpc":"2.0","id":1,"method":"ping","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"}}})",
                400, R"({"code":-32602,"message":"Invalid params: io.modelcontextprotocol/clientCapabilities is missing."})"},
        ServerRefusal{"legacyUnknown", R"({"jsonrpc":"2.0","id":1,"method":"resources/list"})", 200,
                R"({"code":-32601,"message":"Method not found: resources/list"})"},
        ServerRefusal{"legacyDiscover", R"({"jsonrpc":"2.0","id":1,"method":"server/discover"})", 200,
                R"({"code":-32601,"message":"Method not found: server/discover"})"},
        ServerRefusal{"modernUnknown", R"({"jsonrpc":"2.0","id":1,"method":"nope","params":{)" + modernMeta + "}}", 404,
                R"({"code":-32601,"message":"Method not found: nope"})"},
        ServerRefusal{"modernBadCall", call + R"(,"params":{)" + modernMeta + "}}", 400,
                R"({"code":-32602,"message":"Invalid params: \"name\" is missing."})"},
        ServerRefusal{"callWithoutParams", call + "}", 200, R"({"code":-32602,"message":"Invalid params: \"name\" is missing."})"},
        ServerRefusal{"callWithArrayParams", call + R"(,"params":["echo"]})", 200,
                R"({"code":-32602,"message":"Invalid params: \"name\" is missing."})"},
        ServerRefusal{"numberName", call + R"(,"params":{"name":3}})", 200,
                R"({"code":-32602,"message":"Invalid params: \"name\" is missing."})"},
        ServerRefusal{"unknownTool", call + R"(,"params":{"name":"Echo","arguments":[]}})", 200,
                R"({"code":-32602,"message":"Unknown tool: Echo"})"},
        ServerRefusal{"argumentsArray", call + R"(,"params":{"name":"echo","arguments":[]}})", 200,
                R"({"code":-32602,"message":"Invalid params: \"arguments\" must be an object."})"},
        ServerRefusal{"argumentsText", call + R"(,"params":{"name":"echo","arguments":"x"}})", 200,
                R"({"code":-32602,"message":"Invalid params: \"arguments\" must be an object."})"},
        ServerRefusal{"numberForText", call + R"(,"params":{"name":"typed","arguments":{"family":12345}}})", 200,
                R"({"code":-32602,"message":"Invalid params: \"family\" must be a string."})"},
        ServerRefusal{"textForFlag", call + R"(,"params":{"name":"typed","arguments":{"strict":"yes"}}})", 200,
                R"({"code":-32602,"message":"Invalid params: \"strict\" must be true or false."})"},
        ServerRefusal{"fractionForInteger", call + R"(,"params":{"name":"typed","arguments":{"line":3.5}}})", 200,
                R"({"code":-32602,"message":"Invalid params: \"line\" must be an integer."})"},
        ServerRefusal{"textInAnArrayOfObjects",
                call + R"(,"params":{"name":"typed","arguments":{"outputs":[{"mhz":12},{"mhz":"fast"}]}}})", 200,
                R"({"code":-32602,"message":"Invalid params: \"outputs[1].mhz\" must be a number."})"},
        ServerRefusal{"flagInAMap", call + R"(,"params":{"name":"typed","arguments":{"values":{"a":1,"b":true}}}})", 200,
                R"({"code":-32602,"message":"Invalid params: \"values.b\" must be a string or an integer."})"},
        ServerRefusal{"longToolName", call + R"(,"params":{"name":")" + std::string(7000, 'x') + R"("}})", 200,
                R"({"code":-32602,"message":"Unknown tool: )" + std::string(100, 'x') + "\u2026\"}"},
        ServerRefusal{"longMethod", R"({"jsonrpc":"2.0","id":1,"method":")" + std::string(7000, 'm') + R"("})", 200,
                R"({"code":-32601,"message":"Method not found: )" + std::string(100, 'm') + "\u2026\"}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MCPServer, ToolCallsAnswerResultsAndFailures) {
  const auto server = testServer();
  // Arguments of null count as an empty object, which is what the tool then receives.
  EXPECT_EQ(body(answer(server, call + R"(,"params":{"name":"echo","arguments":null}})")),
            R"({"id":9,"jsonrpc":"2.0","result":{"content":[{"text":"{}","type":"text"}],"isError":false,"structuredContent":{}}})");
  // The text is the encoded object, so its quotes are escaped a second time, while
  // structuredContent holds the same object as it is.
  EXPECT_EQ(body(answer(server, call + R"(,"params":{"name":"echo","arguments":{"a/b":1}}})")),
            R"({"id":9,"jsonrpc":"2.0","result":{"content":[{"text":"{\"a/b\":1}","type":"text"}],"isError":false,"structuredContent":{"a/b":1}}})");
  // Types that fit, a whole number for an integer and null for an absent
  // member reach the handler.
  EXPECT_EQ(jsonString(*parsedBody(answer(server, call + R"(,"params":{"name":"typed","arguments":)"
                                                   R"({"family":"ice40","line":2.0,"strict":null,"extra":[1]}}})"))
                            .member("result")->member("isError")),
            "false");
  // A tool that fails still yields a result with status 200 and isError set. The error member is
  // kept for requests that never reached a tool.
  const auto failed = answer(server, call + R"(,"params":{"name":"fail"}})");
  EXPECT_EQ(failed.status, 200);
  EXPECT_EQ(body(failed),
            R"({"id":9,"jsonrpc":"2.0","result":{"content":[{"text":"No project is open.","type":"text"}],"isError":true}})");
}

// A schema that lets no other members through, as every catalog entry's
// does: a misspelt argument is refused with the names the tool takes
// instead of reading as absent.
TEST(MCPServer, ArgumentsAClosedSchemaDoesNotNameAreRefused) {
  // Gives text only, so the expected results below have no structuredContent.
  const auto echo = [](MCPToolCall call, MCPTool::Completion done) {
    done(MCPToolOutput{call.arguments.encodedData(), std::nullopt, {}});
  };
  auto closed = tool("device_info", echo);
  // The refusal lists the names as "device, family", in the order of the alphabet and not in the
  // order given here.
  closed.inputSchema = toolInputSchema(
      {{"family", toolProperty("string", "Family")}, {"device", toolProperty("string", "Device")}}, {});
  auto none = tool("build", echo);
  none.inputSchema = emptyInputSchema();
  const MCPServer server({"quarnel", "1.2.3", std::nullopt}, MCPToolRegistry({closed, none}));
  // Looks for famly in the arguments to decide whether to read error or result. A new case with
  // another misspelt name has to extend that test, or it would read a member that isn't there.
  const auto result = [&](std::string_view name, std::string_view arguments) {
    return jsonString(*parsedBody(answer(server, call + R"(,"params":{"name":")" + std::string(name) +
                                                     R"(","arguments":)" + std::string(arguments) + "}}"))
                           .member(arguments.find("famly") != std::string_view::npos ? "error" : "result"));
  };
  EXPECT_EQ(result("device_info", R"({"family":"ecp5","famly":"x"})"),
            R"({"code":-32602,"message":"Invalid params: \"famly\" isn't an argument of device_info; it takes device, family."})");
  // A null member of an argument the tool takes counts as absent; under
  // any other name it is refused like any value. A tool without arguments
  // refuses any.
  EXPECT_EQ(result("device_info", R"({"family":"ecp5","device":null})"),
            R"({"content":[{"text":"{\"device\":null,\"family\":\"ecp5\"}","type":"text"}],"isError":false})");
  EXPECT_EQ(result("device_info", R"({"family":"ecp5","famly":null})"),
            R"({"code":-32602,"message":"Invalid params: \"famly\" isn't an argument of device_info; it takes device, family."})");
  EXPECT_EQ(result("build", R"({"famly":true})"),
            R"({"code":-32602,"message":"Invalid params: \"famly\" isn't an argument of build; it takes none."})");
  EXPECT_EQ(result("build", R"({"famly":null})"),
            R"({"code":-32602,"message":"Invalid params: \"famly\" isn't an argument of build; it takes none."})");
}

TEST(MCPServer, ToolResultsSendImagesAndOnlyObjectsAsStructuredContent) {
  // The structured value is an array, so it is left out of the result, while the empty text still
  // comes first. The escape \x89 ends before the P, which isn't a hex digit, so the first image
  // has four bytes. In base64 they need two padding signs, and the two bytes of the second need
  // one.
  const MCPToolOutput output{"", JSONValue::array({1}), {{"image/png", "\x89PNG"}, {"image/jpeg", "ab"}}};
  EXPECT_EQ(jsonString(MCPServer::toolResult(output)),
            R"({"content":[{"text":"","type":"text"},{"data":"iVBORw==","mimeType":"image/png","type":"image"},)"
            R"({"data":"YWI=","mimeType":"image/jpeg","type":"image"}],"isError":false})");
  // A structured value that is present but isn't an object is left out in the same way.
  EXPECT_FALSE(MCPServer::toolResult(MCPToolOutput{"x", JSONValue(), {}}).member("structuredContent"));
  EXPECT_EQ(MCPServer::toolResult(std::unexpected(MCPTool::Failure{Cancelled{}})).member("content")->arrayValue()->at(0).member("text"),
            JSONValue("The tool call was cancelled."));
}

// The official SDK's stdio reader closes the session at a line over 10 MiB,
// so no answer comes near it, and a long answer isn't sent twice.
TEST(MCPServer, LongAnswersAreSentOnceAndTooLongOnesRefusedWithASentence) {
  // Builds the text and the structured value from the same content, as a real tool would. The text
  // is pasted in without escaping, so it must not contain quotes or backslashes.
  const auto withText = [](std::string text) {
    return MCPToolOutput{"{\"a\":\"" + text + "\"}", JSONValue::object({{"a", text}}), {}};
  };
  EXPECT_TRUE(MCPServer::toolResult(withText("short")).member("structuredContent"));
  // The braces, name and quotes add eight characters, so the text is just over the limit. The
  // structured copy is dropped, but the text is still sent and the call counts as a success.
  const auto longer = MCPServer::toolResult(withText(std::string(MCPServer::structuredTextLimit, 'x')));
  EXPECT_FALSE(longer.member("structuredContent"));
  EXPECT_EQ(longer.member("isError"), JSONValue(false));

  // Control characters grow sixfold when encoded: 1 MiB of them is too long.
  for (const auto& text : {std::string(MCPServer::answerBytesLimit, 'x'), std::string(std::size_t(1) << 20, '\x01')}) {
    const auto refused = MCPServer::toolResult(MCPToolOutput{text, std::nullopt, {}});
    EXPECT_EQ(refused.member("isError"), JSONValue(true));
    const auto sentence = refused.member("content")->arrayValue()->at(0).member("text")->stringValue().value();
    // The sizes in the middle of the sentence differ between the two texts, so only its beginning
    // and end are compared.
    EXPECT_TRUE(sentence.starts_with("The answer came to ")) << sentence;
    EXPECT_TRUE(sentence.ends_with("MiB an answer may carry, so it was left out; ask for less of it (a narrower "
                                   "query, a smaller range or fewer items)."))
        << sentence;
    // The refusal must not carry any large part of the answer it replaces.
    EXPECT_LT(jsonString(refused).size(), 1000u);
  }
  // Images count towards the limit as text does, and base64 makes them a third larger still.
  const MCPToolOutput image{"", std::nullopt, {{"image/png", std::string(MCPServer::answerBytesLimit, 'p')}}};
  EXPECT_EQ(MCPServer::toolResult(image).member("isError"), JSONValue(true));
}

TEST(MCPToolRegistry, LaterRecordOfANameReplacesTheEarlierInPlace) {
  auto first = tool("a", {});
  auto second = tool("b", {});
  auto replacement = tool("a", {});
  replacement.title = "Second";
  // Three records with two names leave two tools. The replacement takes the first place, so the
  // order of the list stays a, b.
  const MCPToolRegistry registry({first, second, replacement});
  ASSERT_EQ(registry.tools().size(), 2u);
  EXPECT_EQ(registry.tools()[0].title, "Second");
  EXPECT_EQ(registry.tools()[1].name, "b");
  // Names are matched with their case, so A doesn't find a.
  EXPECT_FALSE(registry.tool("A"));
}

TEST(MCPTool, ListEntryCarriesFlagsAsHints) {
  const auto hints = [](bool readOnly, bool destructive) {
    return jsonString(*tool("t", {}, readOnly, destructive).listEntry().member("annotations"));
  };
  // A tool that only reads is also marked as idempotent; the destructive one below is not. Neither
  // is marked as open to the outside world.
  EXPECT_EQ(hints(true, false),
            R"({"destructiveHint":false,"idempotentHint":true,"openWorldHint":false,"readOnlyHint":true,"title":"Title"})");
  EXPECT_EQ(hints(false, true),
            R"({"destructiveHint":true,"idempotentHint":false,"openWorldHint":false,"readOnlyHint":false,"title":"Title"})");
}

}  // namespace
}  // namespace quarnel
