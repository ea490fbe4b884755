// Drives the endpoint with the official MCP TypeScript client over its
// Streamable HTTP transport. Usage: node sdk-client.mjs <port> <token>
import assert from "node:assert/strict";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [port, token] = process.argv.slice(2);
const connect = () =>
  new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp`), {
    requestInit: { headers: { Authorization: `Bearer ${token}`, "X-Quarnel-Project": "/work/My%20Design" } },
  });
const transport = connect();
const client = new Client({ name: "endpoint-test", version: "1.0.0" });

await client.connect(transport);
assert.equal(client.getServerVersion().name, "quarnel");
assert.equal(client.getInstructions(), "Call project_info first.");
console.log("ok initialize");

await client.ping();
console.log("ok ping");

const { tools } = await client.listTools();
assert.equal(tools.length, 42);
assert.equal(tools[0].name, "project_info");
assert.equal(tools[41].name, "open_in_editor");
const program = tools.find((t) => t.name === "program_device");
assert.equal(program.annotations.destructiveHint, true);
assert.equal(program.annotations.readOnlyHint, false);
assert.equal(tools.find((t) => t.name === "lint").annotations.readOnlyHint, true);
assert.equal(tools.find((t) => t.name === "lint").annotations.idempotentHint, true);
console.log("ok listTools");

const info = await client.callTool({ name: "design_hierarchy", arguments: { top: "blinky" } });
assert.equal(info.isError, false);
assert.deepEqual(info.structuredContent.arguments, { top: "blinky" });
assert.equal(info.structuredContent.project, "/work/My Design");
assert.deepEqual(JSON.parse(info.content[0].text), info.structuredContent);
console.log("ok callTool");

const failed = await client.callTool({ name: "open_in_editor", arguments: {} });
assert.equal(failed.isError, true);
assert.equal(failed.content[0].text, '"file" is missing.');
console.log("ok toolError");

await assert.rejects(client.callTool({ name: "no_such_tool", arguments: {} }), (error) => {
  assert.equal(error.code, -32602);
  assert.match(error.message, /Unknown tool: no_such_tool/);
  return true;
});
console.log("ok unknownTool");

// The client gives up on a call at once; the server's call ends when the
// connection that carries it goes away, here when the client closes.
const abort = new AbortController();
const pending = client.callTool({ name: "simulate", arguments: {} }, undefined, { signal: abort.signal });
setTimeout(() => abort.abort("the user stopped it"), 300);
await assert.rejects(pending);
await client.close();

const second = new Client({ name: "endpoint-test", version: "1.0.0" });
await second.connect(connect());
let cancelled = 0;
for (let i = 0; i < 50 && cancelled === 0; i++) {
  await new Promise((resolve) => setTimeout(resolve, 100));
  cancelled = (await second.callTool({ name: "project_info", arguments: {} })).structuredContent.cancelledCalls;
}
assert.equal(cancelled, 1);
console.log("ok cancelled");
await second.close();
