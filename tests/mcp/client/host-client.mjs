// Drives the application's agent host with the official MCP TypeScript
// client, as an agent session does: initialize, then project_info twice.
// The SDK checks every result against its own result schema.
// Usage: node host-client.mjs <port> <token> <project folder> <project name> <version>
import assert from "node:assert/strict";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import { CallToolResultSchema } from "@modelcontextprotocol/sdk/types.js";

const [port, token, folder, name, version] = process.argv.slice(2);
const encoded = folder.split("/").map(encodeURIComponent).join("/");
const transport = new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp`), {
  requestInit: { headers: { Authorization: `Bearer ${token}`, "X-Quarnel-Project": encoded } },
});
const client = new Client({ name: "host-test", version: "1.0.0" });
await client.connect(transport);
assert.equal(client.getServerVersion().name, "quarnel");
assert.equal(client.getServerVersion().version, version);
assert.ok(client.getInstructions().startsWith("Quarnel builds FPGA designs with the open-source flow"));
console.log("ok initialize");

for (let call = 0; call < 2; call++) {
  const info = await client.callTool({ name: "project_info", arguments: {} }, CallToolResultSchema);
  assert.equal(info.isError, false, JSON.stringify(info));
  assert.equal(info.structuredContent.name, name);
  assert.deepEqual(JSON.parse(info.content[0].text), info.structuredContent);
  console.log(`ok project_info ${JSON.stringify(info.structuredContent)}`);
}

const boards = await client.callTool({ name: "list_boards", arguments: {} }, CallToolResultSchema);
assert.equal(boards.isError, false);
assert.ok(Array.isArray(JSON.parse(boards.content[0].text)));
assert.ok(Array.isArray(boards.structuredContent.boards));
console.log("ok list_boards");
await client.close();
