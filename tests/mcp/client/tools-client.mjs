// Calls the build, simulate and editor tools of the application's agent
// host with the official MCP TypeScript client. The SDK checks each result
// against its result schema; ajv checks each answer record against the
// shape of its record, and no answer may hold null.
// Usage: node tools-client.mjs <port> <token> <project folder>
import assert from "node:assert/strict";
import Ajv from "ajv";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import { CallToolResultSchema } from "@modelcontextprotocol/sdk/types.js";

const [port, token, folder] = process.argv.slice(2);
const encoded = folder.split("/").map(encodeURIComponent).join("/");
const client = new Client({ name: "tools-test", version: "1.0.0" });
await client.connect(new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp`), {
  requestInit: { headers: { Authorization: `Bearer ${token}`, "X-Quarnel-Project": encoded } },
}));

const integer = { type: "integer" };
const text = { type: "string" };
const number = { type: "number" };
const object = { type: "object" };
const list = (items) => ({ type: "array", items });
const uuid = { type: "string", pattern: "^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$" };
const problem = {
  type: "object", required: ["severity", "message", "tool"], additionalProperties: false,
  properties: { severity: { enum: ["error", "warning", "note"] }, message: text, at: text, tool: text, code: text },
};
const buildStatus = { enum: ["succeeded", "failed", "cancelled"] };
const phase = { enum: ["synthesis", "placeAndRoute", "pack", "simulation", "program"] };
const buildSummary = {
  type: "object", required: ["id", "status", "phases", "problems"], additionalProperties: false,
  properties: {
    id: uuid, status: buildStatus, stoppedAfter: phase,
    phases: list({ type: "object", required: ["phase", "status", "seconds"], additionalProperties: false,
                   properties: { phase, status: buildStatus, seconds: number, errors: integer, warnings: integer } }),
    problems: list(problem), moreProblems: integer,
    utilization: list({ type: "object", required: ["name", "used", "available", "percent"], additionalProperties: false,
                        properties: { name: text, used: integer, available: integer, percent: integer } }),
    clocks: list(object), slowestPath: object, bitstream: text, changes: object, sweep: object,
  },
};
const simulationStatus = { enum: ["passed", "failed", "noVerdict", "compileFailed", "timedOut"] };
const simulationSummary = {
  type: "object", required: ["id", "testbench", "status", "seconds"], additionalProperties: false,
  properties: {
    id: uuid, testbench: text, status: simulationStatus, seconds: number, simulatedTime: text,
    failures: list(object), moreFailures: integer, problems: list(problem), moreProblems: integer,
    output: list(text), moreOutput: integer, vcd: text, previousStatus: simulationStatus,
    writeWall: { enum: ["outputs", "projectFolders"] },
  },
};
const ajv = new Ajv({ strict: true, allErrors: true });
const checks = { build: ajv.compile(buildSummary), simulate: ajv.compile(simulationSummary) };

const noNull = (value, path) => {
  assert.notEqual(value, null, `null at ${path}`);
  if (typeof value === "object") for (const [key, member] of Object.entries(value)) noNull(member, `${path}.${key}`);
};

async function answer(name, args, kind) {
  const result = await client.callTool({ name, arguments: args }, CallToolResultSchema, { timeout: 300000 });
  assert.equal(result.isError, false, `${name}: ${JSON.stringify(result)}`);
  const record = result.structuredContent;
  assert.deepEqual(JSON.parse(result.content[0].text), record);
  noNull(record, name);
  assert.ok(checks[kind](record), `${name}: ${ajv.errorsText(checks[kind].errors)} in ${JSON.stringify(record)}`);
  console.log(`ok ${name} ${JSON.stringify(record)}`);
  return record;
}

const synthesized = await answer("synthesize", {}, "build");
assert.equal(synthesized.stoppedAfter, "synthesis");
// A tool without arguments refuses one its closed schema leaves out.
await assert.rejects(client.callTool({ name: "build", arguments: { phase: "synthesis" } }), /-32602.*"phase" isn't an argument of build; it takes none\./);
const built = await answer("build", {}, "build");
assert.equal(built.status, "succeeded");
assert.equal(built.stoppedAfter, undefined);
assert.ok(built.bitstream);
assert.notEqual(built.id, synthesized.id);
const simulated = await answer("simulate", { testbench: "sim/blinky_tb.v", timeoutS: 30 }, "simulate");
assert.equal(simulated.status, "passed");
assert.equal(simulated.previousStatus, undefined);

const refused = await client.callTool({ name: "open_in_editor", arguments: { file: "src/blinky.v" } }, CallToolResultSchema);
assert.equal(refused.isError, true);
assert.equal(refused.content[0].text, "The project isn't open in Quarnel; open it there first.");
console.log("ok open_in_editor");
await client.close();
