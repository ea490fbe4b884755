// Calls search_packages with the official MCP TypeScript client through
// the stdio bridge, as an agent does, and checks the answer's shape.
// Usage: node packages-client.mjs <quarnel-mcp> <endpoint file> <project folder>
import assert from "node:assert/strict";
import Ajv from "ajv";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { CallToolResultSchema } from "@modelcontextprotocol/sdk/types.js";

const [bridge, endpointFile, folder] = process.argv.slice(2);
const transport = new StdioClientTransport({
  command: bridge,
  cwd: folder,
  env: { QUARNEL_MCP_ENDPOINT: endpointFile, QUARNEL_MCP_NO_LAUNCH: "1" },
  stderr: "inherit",
});
const client = new Client({ name: "packages-test", version: "1.0.0" });
await client.connect(transport);

const text = { type: "string" };
const record = (required, properties) => ({ type: "object", required, additionalProperties: false, properties });
const answer = record(["packs", "note"], {
  query: text,
  packs: { type: "array", items: record(["id", "name", "version", "boards", "verified", "index"], {
    id: text, name: text, version: text, boards: { type: "array", items: text }, description: text,
    maintainer: text, installed: text, verified: { type: "boolean" }, index: text,
  }) },
  morePacks: { type: "integer" },
  unavailableIndexes: { type: "array", items: text },
  note: text,
});
const check = new Ajv().compile(answer);

for (const args of [{}, { query: "tang nano" }]) {
  const result = await client.callTool({ name: "search_packages", arguments: args }, CallToolResultSchema);
  assert.equal(result.isError, false, JSON.stringify(result));
  assert.deepEqual(JSON.parse(result.content[0].text), result.structuredContent);
  assert.ok(check(result.structuredContent), JSON.stringify(check.errors));
  console.log(`ok ${JSON.stringify(result.structuredContent)}`);
}
// A query of the wrong type is refused with the argument's name.
await assert.rejects(client.callTool({ name: "search_packages", arguments: { query: 7 } }, CallToolResultSchema),
                     /"query" must be a string/);
console.log("ok refused a number as the query");
await client.close();
