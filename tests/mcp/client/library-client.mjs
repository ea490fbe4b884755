// Finds a core with search_library and adds it with add_core through the
// stdio bridge, as an agent does, then asks for a copyleft core that the
// user declines. Usage: node library-client.mjs <quarnel-mcp> <endpoint file> <project folder>
import assert from "node:assert/strict";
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
const client = new Client({ name: "library-test", version: "1.0.0" });
await client.connect(transport);
const call = (name, args) => client.callTool({ name, arguments: args }, CallToolResultSchema, { timeout: 120000 });

const found = await call("search_library", { query: "debounce" });
assert.equal(found.isError, false, JSON.stringify(found));
assert.deepEqual(found.structuredContent.cores.map((core) => core.id), ["debouncer"]);
console.log(`ok search ${JSON.stringify(found.structuredContent)}`);

const added = await call("add_core", { id: "debouncer" });
assert.equal(added.isError, false, JSON.stringify(added));
assert.deepEqual(added.structuredContent.added, ["debouncer 1.0.0 (CC0-1.0)"]);
console.log(`ok added ${JSON.stringify(added.structuredContent)}`);

const declined = await call("add_core", { id: "gpl_blinker" });
assert.equal(declined.isError, true, JSON.stringify(declined));
assert.match(declined.content[0].text, /declined the licence of “gpl_blinker”/);
console.log("ok declined gpl_blinker");
await client.close();
