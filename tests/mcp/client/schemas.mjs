// Compiles every tool's input schema with ajv and validates example
// arguments of each tool. Usage: node schemas.mjs <port> <token>
import assert from "node:assert/strict";
import Ajv from "ajv";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [port, token] = process.argv.slice(2);
const client = new Client({ name: "schema-test", version: "1.0.0" });
await client.connect(new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp`), {
  requestInit: { headers: { Authorization: `Bearer ${token}` } },
}));
const { tools } = await client.listTools();
await client.close();

const examples = {
  project_info: [{}], device_info: [{ family: "ice40", device: "up5k", package: "sg48" }], list_boards: [{}],
  search_packages: [{ query: "tang nano" }], search_library: [{ query: "uart" }, { id: "debouncer" }],
  board_info: [{ id: "cologne-chip.gatemate-evb" }], design_hierarchy: [{ top: "blinky" }],
  lint: [{ testbench: "sim/counter_tb.v", strict: true }], compare_builds: [{ build: "1a2b3c4d", with: "5e6f7a8b" }],
  toolchain_changes: [{ family: "ecp5", deviceOnly: true }], pin_check: [{}],
  clock_setup: [{ outputs: [{ mhz: 74.25 }, { mhz: 25, phase: 90 }], name: "pll_74m25", check: true }],
  memory_setup: [{ kind: "rom", width: 8, depth: 4096, initFile: "fw/boot.hex", format: "intelHex", byteOrder: "little" },
                 { kind: "rom", width: 8, depth: 4096, initFile: "fw/boot.ihex", baseAddress: "0xE000" },
                 { kind: "rom", width: 8, depth: 4096, initFile: "fw/boot.ihex", baseAddress: 57344 }],
  fifo_setup: [{ width: 8, depth: 512, separateClocks: true, almostFull: 4 }],
  filter_setup: [{ response: "bandPass", frequency: 300, upperFrequency: 3400, kind: "fir", at: [100, 1000] }],
  image_rom: [{ source: "assets/logo.png", format: "rgb565", transparency: "mask",
                crop: { x: 0, y: 0, width: 64, height: 32 }, scaledWidth: 32, scaledHeight: 16, scaling: "nearest" }],
  font_rom: [{ systemFont: { family: "DejaVu Sans Mono", size: 12 }, characters: "cp437" }, { font: "unifont" }],
  pin_assign: [{ assignments: [{ port: "led[0]", signal: "pmoda[0]", pull: "up", drive: 8 }] },
               { bus: "data", group: "PMODB" }],
  schematic_netlist: [{ path: "hw/board.kicad_sch", net: "/Counter/Q0" }, { part: "U4" }],
  add_core: [{ id: "debouncer", version: "1.0.0" }],
  add_files: [{ paths: ["~/cores/uart"], exclude: ["uart/rtl/old_tx.v"], folders: { uart: "merge" } }],
  synthesize: [{}], place_and_route: [{}], build: [{}], seed_sweep: [{ count: 8 }, { pack: "3", keep: true }],
  program_device: [{ target: "flash_data" }], pin_states: [{ duration_ms: 3000, signals: ["led", "btn"] }],
  serial: [{ send: "hi\\n", line_ending: "crlf", seconds: 0.5, port: "board" }, { list: true }],
  la_configure: [{ probes: ["u_counter.count", "state"], triggerProbe: "state", triggerCondition: "equals",
                   triggerValue: "0x12c", samples: 1024, readout: "uartPins", uartPins: ["pmoda[0]", "pmoda[1]"] },
                 { probes: ["state"], triggerProbe: "state", triggerValue: 300, storeWhenProbe: "state", storeWhenValue: 1 }],
  la_arm: [{ timeoutS: 30, radix: "hex" }], la_read: [{ radix: "ascii" }],
  vin_configure: [{ inputs: [{ path: "u_counter.rst", default: "0" }], build: false }, { inputs: [] },
                  { inputs: [{ path: "preset", default: 5 }, "u_counter.rst"] }],
  vin_set: [{ values: { preset: 5, mode: "0x1F" }, pulse: ["rst"] }],
  hdmi_capture: [{ wait_s: 2, compare: true }], hdmi_audio: [{ seconds: 2, device: "USB3 Video" }],
  hid_input: [{ keys: ["cmd+o", "down", "return"], text: "hello", x: 10, y: 20, click: "left", wheel: -1 }],
  simulate: [{ testbench: "sim/counter_tb.v", timeoutS: 60 }],
  read_log: [{ phase: "synthesis", grep: "warning", offset: 0, limit: 100 }],
  timing_paths: [{ count: 5 }], waveform_query: [{ signals: ["counter_tb.dut.count"], fromNs: 0, toNs: 1000, stats: true }],
  waveform_compare: [{ alignOn: "count=300", aStepNs: 10, signals: ["*"] }],
  open_in_editor: [{ file: "src/top.v", line: 12 }],
};
const refused = {
  read_log: [{}], open_in_editor: [{ line: 1 }], add_core: [{ version: "1" }],
  memory_setup: [{ kind: "flash", width: 8, depth: 2 }, { kind: "rom", width: 8, depth: 2, baseAddress: true }],
  image_rom: [{ source: "a.png", crop: { x: 0, y: 0, width: 1, height: 1, extra: 1 } }], project_info: [{ extra: 1 }],
};

const ajv = new Ajv({ strict: true, allowUnionTypes: true, allErrors: true });
assert.equal(tools.length, 42);
for (const tool of tools) {
  const validate = ajv.compile(tool.inputSchema);
  assert.ok(examples[tool.name], `no example for ${tool.name}`);
  for (const example of examples[tool.name]) assert.ok(validate(example), `${tool.name}: ${ajv.errorsText(validate.errors)}`);
  for (const example of refused[tool.name] ?? []) assert.ok(!validate(example), `${tool.name} accepted ${JSON.stringify(example)}`);
}
console.log(`ok ${tools.length} schemas`);
