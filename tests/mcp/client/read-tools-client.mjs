// Calls the read-only tools of the application's agent host with the
// official MCP TypeScript client on a project that the caller built twice
// (the later build second in the history), synthesized once and simulated.
// The SDK checks each result against its result schema; ajv checks each
// answer record against the shape of its record (required members, no
// others, no null, finite numbers); refusals must answer at once.
// Usage: node read-tools-client.mjs <port> <token> <project folder> <seed 3 build id> <seed 7 build id>
import assert from "node:assert/strict";
import Ajv from "ajv";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";
import { CallToolResultSchema } from "@modelcontextprotocol/sdk/types.js";

const [port, token, folder, seed3, seed7] = process.argv.slice(2);
const encoded = folder.split("/").map(encodeURIComponent).join("/");
const client = new Client({ name: "read-tools-test", version: "1.0.0" });
await client.connect(new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp`), {
  requestInit: { headers: { Authorization: `Bearer ${token}`, "X-Quarnel-Project": encoded } },
}));

const integer = { type: "integer" };
const text = { type: "string" };
const number = { type: "number" };
const flag = { type: "boolean" };
const object = { type: "object" };
const list = (items) => ({ type: "array", items });
const record = (required, properties) => ({ type: "object", required, additionalProperties: false, properties });
const id = { type: "string", pattern: "^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$" };
const severity = { enum: ["error", "warning", "info"] };
const status = { enum: ["succeeded", "failed", "cancelled"] };
const problem = record(["severity", "message", "tool"], { severity, message: text, at: text, tool: text, code: text });
const lastBuild = record(["id", "status", "started"], { id, status, started: text });
const chipPercent = record([], { lut: number, ff: number, bram: number, dsp: number });
const resources = record(["lut", "ff"], {
  lut: integer, ff: integer, carry: integer, bram: integer, bramHalves: integer, dsp: integer, chipPercent,
});
const node = { $id: "node", ...record(["type", "kind"], {
  instance: text, type: text, kind: { enum: ["module", "encrypted", "primitive", "missing", "recursive"] }, at: text,
  conditional: { const: true }, resources, children: list({ $ref: "node" }),
}) };
const clock = record(["clock", "achievedMHz", "passed"], { clock: text, achievedMHz: number, targetMHz: number, passed: flag });
const path = record(["from", "to", "delayNs"], { from: text, to: text, delayNs: number, sources: list(text) });
const comparedValue = record(["sample", "aNs", "bNs", "a", "b"], { sample: integer, aNs: number, bNs: number, a: text, b: text });
const comparedSignal = record(["a", "b", "compared", "differences"], {
  a: text, b: text, compared: integer, differences: integer, unknown: integer, firstDifference: comparedValue,
});
const shapes = {
  device_info: record(["part", "packages", "resources", "constraintFormat", "synthesis", "placeAndRoute", "pack"], {
    part: object, vendor: text, packages: list(text), speedGrades: list(text), resources: object,
    constraintFormat: text, synthesis: text, placeAndRoute: text, pack: text, note: text,
  }),
  design_hierarchy: record(["issues"], {
    top: text, tree: node, issues: list(text), moreNodes: integer,
    resourcesFrom: record(["built", "sourcesChanged", "design", "note"], {
      built: text, sourcesChanged: flag, design: resources, unassigned: resources, logicAnalyzer: resources, note: text,
      chip: record([], { lut: integer, lutUsed: integer, ff: integer, bram: integer, dsp: integer }),
    }),
  }),
  lint: record(["errors", "warnings", "notes", "problems"], {
    errors: integer, warnings: integer, notes: integer, omitted: integer, strict: { const: true }, testbench: text,
    problems: list(record(["severity", "message"], { severity, at: text, code: text, message: text })),
  }),
  compare_builds: record(["earlier", "later", "unchanged"], {
    earlier: lastBuild, later: lastBuild, unchanged: flag, partChanged: { const: true },
    resources: list(record(["name", "available", "delta"], { name: text, before: integer, after: integer, available: integer, delta: integer })),
    clocks: list(record(["clock"], { clock: text, beforeMHz: number, afterMHz: number, targetMHz: number,
                                     passedBefore: flag, passedAfter: flag, percent: number })),
    newProblems: list(problem), resolvedProblems: list(problem),
    instances: list(record(["path"], { path: text, before: resources, after: resources })), moreInstances: integer,
    seedBefore: text, seedAfter: text, toolchainBefore: text, toolchainAfter: text,
  }),
  read_log: record(["phase", "totalLines", "offset", "lines"], {
    phase: { enum: ["synthesis", "placeAndRoute", "pack", "simulation", "program"] }, totalLines: integer,
    matchingLines: integer, offset: integer, lines: list(text), nextOffset: integer,
  }),
  timing_paths: record(["id", "clocks", "paths"], { id, clocks: list(clock), paths: list(path), morePaths: integer }),
  waveform_signals: record(["vcd", "timescale", "endNs", "scopes"], {
    vcd: text, timescale: text, endNs: number, scopes: list(text), moreScopes: integer,
  }),
  waveform_query: record(["vcd", "timescale", "endNs", "fromNs", "toNs", "radix", "signals"], {
    vcd: text, timescale: text, endNs: number, fromNs: number, toNs: number,
    radix: { enum: ["hex", "unsigned", "signed", "binary", "ascii"] }, unknown: list(text), moreSignals: integer,
    signals: list(record(["path", "width"], {
      path: text, width: integer, aliases: list(text), atStart: text, changes: list(text), moreChanges: integer, clock: text,
      stats: record(["signed", "min", "max", "mean", "changes"], {
        signed: flag, min: number, max: number, mean: number, changes: integer, unknown: integer, cycles: integer,
        periodNs: number, frequencyHz: number, changesPerPeriod: number,
      }),
    })),
  }),
  waveform_compare: record(["a", "b", "verdict", "alignment", "aStepNs", "bStepNs", "samples", "signals"], {
    a: text, b: text, verdict: { enum: ["same", "different"] }, alignment: text, aStepNs: number, bStepNs: number,
    samples: text, firstDifference: comparedSignal, signals: list(comparedSignal), unmatched: list(text),
    widthMismatches: list(text),
  }),
};
const ajv = new Ajv({ strict: true, allErrors: true });
const checks = Object.fromEntries(Object.entries(shapes).map(([name, shape]) => [name, ajv.compile(shape)]));

const clean = (value, at) => {
  assert.notEqual(value, null, `null at ${at}`);
  if (typeof value === "number") assert.ok(Number.isFinite(value), `${value} at ${at}`);
  if (typeof value === "object") for (const [key, member] of Object.entries(value)) clean(member, `${at}.${key}`);
};

async function answer(name, args, shape = name) {
  const result = await client.callTool({ name, arguments: args }, CallToolResultSchema, { timeout: 120000 });
  assert.equal(result.isError, false, `${name}: ${JSON.stringify(result)}`);
  const answered = result.structuredContent;
  assert.deepEqual(JSON.parse(result.content[0].text), answered);
  clean(answered, name);
  assert.ok(checks[shape](answered), `${name}: ${ajv.errorsText(checks[shape].errors)} in ${JSON.stringify(answered)}`);
  console.log(`ok ${name} ${JSON.stringify(answered)}`);
  return answered;
}

async function refusal(name, args, sentence) {
  const began = Date.now();
  const result = await client.callTool({ name, arguments: args }, CallToolResultSchema, { timeout: 10000 });
  assert.equal(result.isError, true, `${name} ${JSON.stringify(args)}: ${JSON.stringify(result)}`);
  assert.ok(Date.now() - began < 1000, `${name} ${JSON.stringify(args)} took ${Date.now() - began} ms`);
  const said = result.content[0].text;
  if (sentence instanceof RegExp) assert.match(said, sentence);
  else assert.equal(said, sentence);
  console.log(`ok refused ${name} ${said}`);
  return said;
}

const device = await answer("device_info", {});
assert.equal(device.part.device, "hx1k");
await answer("device_info", { family: "ecp5", device: "25k" });
await refusal("device_info", { family: "ecp5", device: "nope" }, /^Unknown device ecp5\/nope\. Devices of ecp5: .*\.$/);
await refusal("board_info", {}, "The project has no board; pass a board id (list_boards).");
await refusal("board_info", { id: "" }, "Unknown board . Use list_boards for the ids.");

const tree = await answer("design_hierarchy", {});
assert.equal(tree.top, "blinky");
assert.ok(tree.resourcesFrom, "the built project has usage");
assert.equal(tree.resourcesFrom.sourcesChanged, false);

// By default the newest run, the synthesis, against the seed 7 build.
const latest = await answer("compare_builds", {});
assert.equal(latest.earlier.id, seed7);
const prefix = seed7.slice(0, 8);
const comparison = await answer("compare_builds", { build: prefix.toUpperCase(), with: seed3 });
assert.equal(comparison.seedBefore, "3");
assert.equal(comparison.seedAfter, "7");
assert.equal(comparison.later.id, seed7);
await refusal("compare_builds", { build: prefix.slice(0, 7) }, /^No build .* Recent builds: /);
await refusal("compare_builds", { build: prefix, with: prefix }, "That's the same build twice: name two different builds.");

const paths = await answer("timing_paths", { id: comparison.later.id, count: 3 });
assert.ok(paths.clocks.length > 0);
await refusal("timing_paths", {}, /has no timing results \(place_and_route didn't finish\)\.$/);

const page = await answer("read_log", { phase: "place_and_route", id: comparison.later.id, limit: 5 }, "read_log");
assert.equal(page.lines.length, 5);
assert.equal(page.nextOffset, 5);
await answer("read_log", { phase: "synthesis", grep: "warning" }, "read_log");
await refusal("read_log", { phase: "bogus" }, "\"phase\" must be synthesis, place_and_route, pack or simulation.");

const lint = await answer("lint", {});
assert.equal(lint.errors, 0);
await answer("lint", { testbench: "sim/blinky_tb.v", strict: true });
await refusal("lint", { testbench: "sim/none_tb.v" }, "sim/none_tb.v doesn't exist.");

await answer("waveform_query", {}, "waveform_signals");
const counted = await answer("waveform_query", { signals: ["led"], atNs: 1000, radix: "hex" });
assert.equal(counted.signals.length, 1);
await answer("waveform_query", { signals: ["blinky_tb.clk"], fromNs: 1e300 });
await answer("waveform_query", { signals: ["led"], stats: true });
await refusal("waveform_query", { vcd: "/etc/passwd" }, "/etc/passwd is outside the project.");
await refusal("waveform_query", { vcd: "/dev/zero" }, "/dev/zero is outside the project.");
await refusal("waveform_query", { vcd: "build/pipe.vcd" }, "build/pipe.vcd isn't a regular file.");

const vcd = counted.vcd;
const same = await answer("waveform_compare", { a: vcd, b: vcd });
assert.equal(same.verdict, "same");
await refusal("waveform_compare", { a: vcd, b: vcd, aStepNs: 0 }, /^The sample step of waveform a must be/);
await refusal("waveform_compare", { a: vcd, b: vcd, aStepNs: -1 }, /^The sample step of waveform a must be/);
await refusal("waveform_compare", { a: "sim/long.vcd", b: "sim/long.vcd", aStepNs: 0.001, bStepNs: 0.001 },
              /^Comparing would take \d+ sample steps/);
await refusal("read_log", { phase: "synthesis", id: comparison.earlier.id }, /is outside the project\.$/);
await client.close();
