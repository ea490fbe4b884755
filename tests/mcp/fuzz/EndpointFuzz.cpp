// Fuzz target: any bytes on the endpoint's socket, and any body behind a
// valid head, are answered by the request parser, the endpoint's checks,
// JSON-RPC and the server's dispatch over the whole tool catalog (whose
// operations answer at once), never with a crash. The first byte picks
// which; the bytes after it are also read as the endpoint file, which
// reads back from its own bytes unchanged.

#include "mcp/AgentToolCatalog.hpp"
#include "mcp/HTTPRequestParser.hpp"
#include "mcp/MCPEndpointFile.hpp"
#include "mcp/MCPEndpointRules.hpp"
#include "mcp/MCPServer.hpp"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

using namespace quarnel;

namespace {

const std::string token(64, 'a');
constexpr int port = 41234;

// Every operation answers with its name's refusal, so each tool's own
// checks and the server's answer are what runs.
class Refusing final : public AgentOperations {
 public:
  void perform(Request, MCPTool::Completion done) override {
    done(std::unexpected(MCPTool::Failure{MCPToolError{"Not in this test."}}));
  }
  MCPTool::Result performNow(const Request&) override {
    return std::unexpected(MCPTool::Failure{MCPToolError{"Not in this test."}});
  }
  std::vector<BoardListEntry> boardList() override { return {{"a.b", "Board", "Vendor", "ice40-hx1k-tq144"}}; }
};

// The catalog's main-thread work runs here after each call.
const std::shared_ptr<ManualExecutor>& mainThread() {
  static const auto made = std::make_shared<ManualExecutor>();
  return made;
}

const MCPEndpointRules& rules() {
  static const MCPEndpointRules made{
      std::make_shared<MCPServer>(MCPServer::Info{"quarnel", "1", std::nullopt},
                                  MCPToolRegistry(agentToolCatalog(std::make_shared<Refusing>(), mainThread()))),
      token, port};
  return made;
}

void answer(const HTTPRequestParser::State& state) {
  if (const auto* complete = std::get_if<HTTPRequestParser::Complete>(&state)) {
    std::optional<HTTPResponse> response;
    rules().handle(complete->request, {}, [&](HTTPResponse r) { response = std::move(r); });
    mainThread()->runPending();
    if (response) (void)response->serialize();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  if (const auto file = MCPEndpointFile::decode("endpoint.json", bytes))
    if (MCPEndpointFile::decode("endpoint.json", file->encoded()) != file) std::abort();
  HTTPRequestParser parser;
  if (data[0] % 2 == 0) {
    // Raw bytes, fed in two pieces as a socket may deliver them.
    const auto half = bytes.size() / 2;
    auto state = parser.feed(bytes.substr(0, half));
    if (std::holds_alternative<HTTPRequestParser::Incomplete>(state)) state = parser.feed(bytes.substr(half));
    if (const auto& head = parser.head()) (void)rules().checkHead(head->request);
    return answer(state), 0;
  }
  const std::string request = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nAuthorization: Bearer " + token +
                              "\r\nContent-Type: application/json\r\nAccept: application/json, text/event-stream"
                              "\r\nX-Quarnel-Project: /tmp/none\r\nContent-Length: " +
                              std::to_string(bytes.size()) + "\r\n\r\n" + std::string(bytes);
  answer(parser.feed(request));
  return 0;
}
