// The official MCP TypeScript client reaching an endpoint through the stdio
// bridge, as an agent does: it spawns quarnel-mcp and talks over its pipes.
// Usage:
//   node bridge-client.mjs <quarnel-mcp> <endpoint file>   against a running endpoint
//   node bridge-client.mjs <quarnel-mcp> <endpoint file> sdk-server
// The second form first serves an independent endpoint made with the SDK's
// own Streamable HTTP server transport (stateless, JSON answers, bearer
// check) and publishes it in the endpoint file.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import { writeFileSync, chmodSync, renameSync } from "node:fs";
import { createServer } from "node:http";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { McpServer } from "@modelcontextprotocol/sdk/server/mcp.js";
import { StreamableHTTPServerTransport } from "@modelcontextprotocol/sdk/server/streamableHttp.js";
import { z } from "zod";

const [bridge, endpointFile, mode] = process.argv.slice(2);

function connect() {
  const transport = new StdioClientTransport({
    command: bridge,
    env: { QUARNEL_MCP_ENDPOINT: endpointFile, QUARNEL_MCP_NO_LAUNCH: "1" },
    stderr: "inherit",
  });
  const client = new Client({ name: "bridge-test", version: "1.0.0" });
  const late = [];
  client.onerror = (error) => late.push(String(error.message));
  return { client, transport, late };
}

async function serveWithTheSDK() {
  const token = randomBytes(32).toString("hex");
  let tokensSeen = 0;
  const http = createServer(async (req, res) => {
    if (req.headers.authorization !== `Bearer ${token}`) {
      res.writeHead(401, { "Content-Type": "text/plain" }).end("Missing or wrong bearer token.");
      return;
    }
    tokensSeen++;
    const server = new McpServer({ name: "sdk-endpoint", version: "1.0.0" });
    server.registerTool("echo", { inputSchema: { text: z.string() } }, async ({ text }) => ({
      content: [{ type: "text", text: `${text} from ${decodeURIComponent(req.headers["x-quarnel-project"])}` }],
    }));
    const transport = new StreamableHTTPServerTransport({ sessionIdGenerator: undefined, enableJsonResponse: true });
    res.on("close", () => {
      transport.close();
      server.close();
    });
    await server.connect(transport);
    await transport.handleRequest(req, res);
  });
  await new Promise((resolve) => http.listen(0, "127.0.0.1", resolve));
  const temporary = `${endpointFile}.tmp`;
  writeFileSync(temporary, JSON.stringify({ pid: process.pid, token, url: `http://127.0.0.1:${http.address().port}/mcp` }), { mode: 0o600 });
  chmodSync(temporary, 0o600);
  renameSync(temporary, endpointFile);
  return { http, tokens: () => tokensSeen };
}

if (mode === "sdk-server") {
  const served = await serveWithTheSDK();
  const { client, transport } = connect();
  await client.connect(transport);
  assert.equal(client.getServerVersion().name, "sdk-endpoint");
  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((t) => t.name), ["echo"]);
  const answer = await client.callTool({ name: "echo", arguments: { text: "hello" } });
  assert.equal(answer.content[0].text, `hello from ${process.cwd()}`);
  assert.ok(served.tokens() >= 3);
  await client.close();
  served.http.close();
  console.log("ok sdk-server");
} else {
  const { client, transport, late } = connect();
  await client.connect(transport);
  assert.equal(client.getServerVersion().name, "quarnel");
  console.log("ok initialize");
  const { tools } = await client.listTools();
  assert.equal(tools.length, 42);
  console.log("ok listTools");
  const info = await client.callTool({ name: "design_hierarchy", arguments: { top: "blinky" } });
  assert.deepEqual(info.structuredContent.arguments, { top: "blinky" });
  assert.equal(info.structuredContent.project, process.cwd());
  console.log("ok callTool");

  // simulate runs until it is cancelled: the quick call started after it ends first.
  const order = [];
  const abort = new AbortController();
  const slow = client
    .callTool({ name: "simulate", arguments: {} }, undefined, { signal: abort.signal, timeout: 60000 })
    .then(() => order.push("slow"), (error) => order.push(`slow failed: ${error.message}`));
  await client.ping().then(() => order.push("fast"));
  assert.deepEqual(order, ["fast"]);
  console.log("ok completion order");
  const projectInfo = async () => (await client.callTool({ name: "project_info", arguments: {} })).structuredContent;
  // The call must have reached the application before it can be cancelled there.
  for (let i = 0; i < 250 && (await projectInfo()).waitingCalls !== 1; i++) await new Promise((r) => setTimeout(r, 20));
  abort.abort("agent stopped it");
  await slow;
  // The client forgets an aborted request; the bridge's answer for it arrives later.
  let cancelledCalls = 0;
  for (let i = 0; i < 250 && (cancelledCalls < 1 || late.length === 0); i++) {
    await new Promise((resolve) => setTimeout(resolve, 20));
    cancelledCalls = (await projectInfo()).cancelledCalls;
  }
  assert.equal(cancelledCalls, 1);
  assert.ok(late.some((message) => message.includes("The request was cancelled.")), late.join("\n"));
  console.log("ok cancelled");
  await client.close();
}
