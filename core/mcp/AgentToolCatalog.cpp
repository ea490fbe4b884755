/*
 * Builds the list of tools offered to an agent, each with its texts, input schema, two behaviour
 * flags and a handler. Small helpers compose the JSON schemas, and CatalogBuilder pairs each
 * schema with a handler that turns an incoming call into a request on AgentOperations. A request
 * goes one of two ways: perform receives it on the calling thread and finishes later, or a task
 * posted to the main thread fetches the answer and completes there. Handlers hold the operations
 * object by shared pointer and so outlive the builder. The names in approvalRequiredTools must
 * match those given to add.
 */
#include "mcp/AgentToolCatalog.hpp"

#include "generators/FilterRequest.hpp"
#include "generators/FontROMRequest.hpp"
#include "generators/ImageROMRequest.hpp"
#include "generators/MemoryInitFile.hpp"
#include "generators/MemoryRequest.hpp"

#include <initializer_list>

namespace quarnel {

namespace {

using Op = AgentOperations::Operation;
using BuildStop = AgentOperations::BuildStop;

// One of three exclusive choices, not bits to combine: add compares for equality, so readOnly sets
// the first boolean of the tool, destructive the second, and changes leaves both false. The choice
// belongs to the tool and not to a call, so a setup tool stays at changes even when it is called
// with check: true and writes nothing.
enum Flags { changes, readOnly, destructive };

// The enumerations of generator requests follow their types' cases, so a
// new case shows in the schema without a change here.
template <JsonEnum E>
std::vector<std::string> enumOf() {
  // Owns its strings, because the names in a jsonNames table are views. The order is the table's
  // order, which is therefore also the order in which the agent sees the values.
  std::vector<std::string> names;
  // E{} only picks the jsonNames overload by type; no particular enumerator is meant by it. The
  // table comes back by value, and the range-for keeps that temporary alive until the loop ends,
  // so the views are still valid while they are copied.
  for (const auto& [value, name] : jsonNames(E{})) names.emplace_back(name);
  return names;
}

// Serves both the "enum" and the "required" lists of the schemas. Order and duplicates are kept as
// given, and an empty vector gives an empty array rather than null.
JSONValue stringArray(const std::vector<std::string>& values) {
  JSONValue array = JSONValue::array();
  for (const auto& v : values) array.append(v);
  return array;
}

// Has no description of its own, so it can stand where the surrounding schema already carries one,
// as for the values of add_files' folders map. A property of its own goes through enumProperty.
JSONValue enumSchema(const std::vector<std::string>& values) {
  return JSONValue::object({{"type", "string"}, {"enum", stringArray(values)}});
}

// Callers pass either enumOf<...>() for a generator type or a list written in place, such as
// {"little", "big"}. A list in place has no tie to any type: a value added to its handler has to
// be added to the list too, or the schema won't offer it.
JSONValue enumProperty(const std::vector<std::string>& values, std::string_view description) {
  JSONValue schema = enumSchema(values);
  // The description is free text beside the enumeration. Where it names the values again, as for
  // filter_setup's response, a new enumerator reaches "enum" by itself but this text has to be
  // edited by hand.
  schema.set("description", description);
  return schema;
}

// A number the schema bounds; the server refuses one outside.
JSONValue boundedProperty(std::string_view type, std::string_view description, std::int64_t minimum,
                          std::int64_t maximum) {
  // Starts from the plain property and adds the two bounds, which JSON Schema counts as allowed
  // values themselves. With 1 and 600, as simulate uses it, 1 and 600 pass while 0 and 601 do not.
  JSONValue schema = toolProperty(type, description);
  schema.set("minimum", minimum);
  schema.set("maximum", maximum);
  return schema;
}

// A value its handler reads in either form: a number, or a text that
// spells one ("0xE000").
JSONValue numberOrTextProperty(std::string_view description) {
  // Can't be built with toolProperty, which takes a single type name, while here "type" is a list
  // of two. The number form is an integer: 57344 and "0xE000" both fit the schema, 1.5 fits
  // neither type. Whether a text really spells a number isn't expressed here, so the handler has
  // to parse it and answer a bad one.
  return JSONValue::object({{"type", JSONValue::array({"string", "integer"})}, {"description", description}});
}

// The items schema applies to each element. No minimum length is set, so an empty array passes;
// vin_configure depends on that, since [] is how an agent turns Virtual Inputs off.
JSONValue arrayProperty(JSONValue items, std::string_view description) {
  return JSONValue::object({{"type", "array"}, {"items", std::move(items)}, {"description", description}});
}

// For objects whose keys are data, such as folder names or signal paths. Here additionalProperties
// holds a schema instead of false: any key is let through and its value is checked. With
// add_files' folders, {"uart": "merge"} passes and {"uart": "keep"} does not.
JSONValue mapProperty(JSONValue values, std::string_view description) {
  return JSONValue::object({{"type", "object"}, {"additionalProperties", std::move(values)}, {"description", description}});
}

// A nested object written out in place: it lets other members through.
JSONValue objectSchema(std::vector<std::pair<std::string, JSONValue>> properties, std::vector<std::string> required,
                       std::optional<std::string_view> description = std::nullopt) {
  // Leaves additionalProperties out, which in JSON Schema means that unknown members pass, unlike
  // the closed object toolInputSchema makes. "required" is written in each case, even for an empty
  // list; the callers here name at least one member.
  JSONValue schema = JSONValue::object(
      {{"type", "object"}, {"properties", JSONValue::object(std::move(properties))}, {"required", stringArray(required)}});
  // Absent for an object used as an array element, where the array's own description already
  // explains it. A property such as systemFont passes one.
  if (description) schema.set("description", *description);
  return schema;
}

// An element its handler takes as the object or as its path alone.
JSONValue pathOrObject(JSONValue schema) {
  // Widens only "type" and leaves properties and required in place. JSON Schema applies those two
  // to objects alone, so the text "u_counter.rst" passes as it stands, while an object must still
  // have its path: {"default": 1} is refused.
  schema.set("type", JSONValue::array({"object", "string"}));
  return schema;
}

// Lives only while the catalog is made. Its handler factories capture copies of the shared
// pointers and never this, because the handlers are called long after the builder is gone. A new
// factory has to keep to that: capturing this would leave a dangling pointer in the tool.
class CatalogBuilder {
 public:
  CatalogBuilder(std::shared_ptr<AgentOperations> operations, std::shared_ptr<Executor> mainThread)
      : operations_(std::move(operations)), mainThread_(std::move(mainThread)) {}

  // Meant to be called once per builder, as it moves the collected tools out at its end.
  std::vector<MCPTool> build();

 private:
  // Gathers one tool in the order in which build reads best, with the flags ahead of the long
  // description. All texts and the schema are taken by value and moved on, so a caller may pass
  // temporaries, and a shared schema such as emptyInputSchema() is copied and stays untouched.
  void add(std::string name, std::string title, Flags flags, std::string description, JSONValue schema,
           MCPTool::Handler handler) {
    // Filled by position, so the order must follow MCPTool's members. The two comparisons stand
    // side by side and are both bool: swapping them would still compile and would mark reading
    // tools as destructive. Nothing looks for a name that was added before, so each name has to be
    // kept unique by hand.
    tools_.push_back(MCPTool{std::move(name), std::move(title), std::move(description), std::move(schema),
                             flags == readOnly, flags == destructive, std::move(handler)});
  }

  // Common base of the handlers that go to perform. shape is the fixed part of the request, chosen
  // when the catalog is built (operation, stopAfter, arm); the rest is filled in from each call.
  MCPTool::Handler forward(AgentOperations::Request shape, bool withArguments) const {
    // Initialised captures copy the shared pointer and the shape into the handler. The lambda
    // isn't mutable, so its captures are const and one call can't alter what the next call starts
    // from.
    return [operations = operations_, shape, withArguments](MCPToolCall call, MCPTool::Completion done) {
      // A fresh copy for each call, needed because the handler may run many times: the following
      // lines write to the request and then move it away, while the captured shape must keep its
      // values.
      AgentOperations::Request request = shape;
      // Without arguments the request keeps the empty object that Request starts with, so the
      // operation reads a valid JSON object and not null. Whatever the caller sent is dropped
      // here.
      if (withArguments) request.arguments = std::move(call.arguments);
      // Passed on even when the arguments are not, since the context is what tells the operation
      // which project the call is about.
      request.context = std::move(call.context);
      // The token lets a long operation, such as a build, notice that the agent went away. It is
      // only handed over; reacting to it is up to the operation.
      request.stop = call.stop;
      // Called directly on the thread the handler runs on, with no post to the main thread,
      // because perform does that switch itself. From here on the completion belongs to the
      // operation, and the handler must not call it as well, or the call would be answered twice.
      operations->perform(std::move(request), std::move(done));
    };
  }
  // For operations that take arguments and may need time: external tools, a question to the user,
  // the board. The handler returns as soon as perform does, and the answer comes through the
  // completion.
  MCPTool::Handler awaiting(Op op) const { return forward({.operation = op}, true); }
  // Goes with emptyInputSchema(), which admits no arguments, so there is nothing to forward. A
  // tool that gains a parameter has to move to awaiting; otherwise its schema would accept the
  // value and forward would drop it.
  MCPTool::Handler contextOnly(Op op) const { return forward({.operation = op}, false); }
  // synthesize, place_and_route and build are one operation with different ends: stopAfter is
  // synthesis, placeAndRoute or empty, and empty runs through to the bitstream. The value is fixed
  // per tool and can't be set through arguments.
  MCPTool::Handler buildTool(std::optional<BuildStop> stopAfter) const {
    // Designated initialisers have to follow the order in which Request declares its members. The
    // ones left out keep their defaults, here empty arguments and arm = false.
    return forward({.operation = Op::runBuildTool, .stopAfter = stopAfter}, false);
  }
  // la_arm and la_read share one operation and differ only in this bit: true arms and waits for a
  // trigger, false reads what the analyzer already holds. Arguments are forwarded because both
  // tools accept a radix.
  MCPTool::Handler logicAnalyzer(bool arm) const {
    return forward({.operation = Op::readLogicAnalyzer, .arm = arm}, true);
  }
  // For operations that answer at once. The work occupies the main thread until performNow
  // returns, so one that waits for a tool or for the user belongs to awaiting, or it would hold up
  // everything else on that thread. Each tool registered this way is marked readOnly.
  MCPTool::Handler onMainThread(Op op, bool withContext = true) const {
    // Captures the executor beside the operations object, as the handler itself posts the task. It
    // returns right after the post, before an answer exists.
    return [operations = operations_, mainThread = mainThread_, op, withContext](MCPToolCall call,
                                                                                 MCPTool::Completion done) {
      // Built here and not copied from a shape, since only the operation varies. The arguments are
      // always passed on, even for a tool whose arguments may all be left out.
      AgentOperations::Request request{.operation = op, .arguments = std::move(call.arguments)};
      // search_packages is the one tool that switches this off: its request then carries a default
      // context, and performNow can't tell from it which project the call came from.
      if (withContext) request.context = std::move(call.context);
      // Travels inside the request. The posted task doesn't look at it before it starts, so a call
      // given up while the task was waiting in the queue still reaches performNow, which can read
      // the token there.
      request.stop = call.stop;
      // Everything the task needs is moved into it, because call and done are gone once the
      // handler returns. Its own copy of operations keeps the object alive until the task has run,
      // even if the catalog is dropped in between.
      mainThread->post([operations, request = std::move(request), done = std::move(done)] {
        // Completes on the main thread, with an answer or an error exactly as performNow returned
        // it. The request is const inside the task, which fits performNow's const reference.
        done(operations->performNow(request));
      });
    };
  }
  // Leaves the call unnamed because it uses neither arguments nor context: the answer is the same
  // whichever project asks. It doesn't fit onMainThread, as boardList returns plain entries that
  // still have to be turned into a tool answer.
  MCPTool::Handler listBoards() const {
    return [operations = operations_, mainThread = mainThread_](MCPToolCall, MCPTool::Completion done) {
      // The list is fetched at each call, on the main thread as boardList demands, and not when
      // the catalog is built, so the answer follows changes in the boards. There is no error path:
      // an empty list is an ordinary answer.
      mainThread->post([operations, done = std::move(done)] { done(boardListResult(operations->boardList())); });
    };
  }

  // Copied into each handler, so the operations object lives as long as any tool of the catalog,
  // or any posted task, still refers to it.
  std::shared_ptr<AgentOperations> operations_;
  // Captured only by onMainThread and listBoards. Handlers made by forward don't hold it, since
  // perform finds its own way to the main thread.
  std::shared_ptr<Executor> mainThread_;
  // Holds the tools in the order of the add calls, which becomes the order of the catalog.
  std::vector<MCPTool> tools_;
};

// Each add ties together four things that have to agree: the name, the flag, the schema and the
// factory that picks the route. The descriptions are what the agent reads to choose a tool and
// fill in its arguments, so a default, limit or name stated there must change together with the
// operation behind it. Most limits stand only in that text and are not part of the schema.
std::vector<MCPTool> CatalogBuilder::build() {
  add("project_info", "Project info", readOnly,
      "The Quarnel project in the working directory: part (family, device, package), board with clocks (MHz) and signal names (active-low marked), top module, source and constraint files, flow options, tool versions, last build, trust, and whether the kernel keeps the tools' writes inside the project folder (writeWall). Call this first.",
      emptyInputSchema(),
      contextOnly(Op::projectInfo));
  // Nothing is required, because an empty call means the project's own part. That default is why
  // the context is passed on here.
  add("device_info", "Device info", readOnly,
      "Resources (LUTs/CPEs, flip-flops, block RAM, DSP), packages, constraint format and tools of an FPGA device. Without arguments: the project's part.",
      toolInputSchema({{"family", toolProperty("string", "ice40, ecp5, machxo2, gowin, gatemate, xilinx7, max10 or cyclone10lp")},
                       {"device", toolProperty("string", "Device id within the family, e.g. up5k, 25k, 4000HC, CCGM1A1")},
                       {"package", toolProperty("string", "Optional package, e.g. sg48")}},
                      {}),
      onMainThread(Op::deviceInfo));
  add("list_boards", "List boards", readOnly,
      "The boards Quarnel knows (built-in and installed): id, name, vendor, part.",
      emptyInputSchema(),
      listBoards());
  // The query is optional, and left empty it lists every pack, so the schema requires nothing. The
  // answer describes the package indexes and not a project, which is why the call's context is
  // left out.
  add("search_packages", "Search packages", readOnly,
      "Board packs the package indexes offer (installed or not): id, name, version, boards, verified, installed version. Use it when the user's board isn't in list_boards; the user installs packs in Quarnel (Settings ▸ Packages).",
      toolInputSchema({{"query", toolProperty("string", "Words that must all appear in the pack's name, boards, maintainer or USB product, e.g. \"tang nano\"; empty lists every pack")}},
                      {}),
      onMainThread(Op::searchPackages, /*withContext=*/false));
  // One tool with two forms of answer: query and family shape a list, id asks for a single core in
  // full. The schema can't say that they are alternatives, so performNow decides by the arguments
  // it finds. The context supplies the default family and tells which cores the project already
  // has.
  add("search_library", "Search library", readOnly,
      "Tested HDL cores from Quarnel's library packs (Quarnel Vudarovevu and installed packs): UART, SPI, I²C, FIFOs, debouncer, PWM, video timing, CPUs and more — id, licence, ports, parameters, resources and Fmax measured on the project's family, and whether the project has it. Check here before writing a common block yourself. With id: one core in full, with its README and the instantiation to paste.",
      toolInputSchema({{"query", toolProperty("string", "Words that must all appear in the core's id, name, description, keywords or licence, e.g. \"uart\"; empty lists every core")},
                       {"family", toolProperty("string", "ice40, ecp5, gowin or gatemate: whose measurement to show; default: the project's")},
                       {"id", toolProperty("string", "A core id from a search: that core in full")}},
                      {}),
      onMainThread(Op::searchLibrary));
  add("board_info", "Board info", readOnly,
      "A board's clocks, signals with their pins, programmer and documentation link. Without an id: the project's board.",
      toolInputSchema({{"id", toolProperty("string", "Board id from list_boards, e.g. cologne-chip.gatemate-evb")}},
                      {}),
      onMainThread(Op::boardInfo));
  add("design_hierarchy", "Design hierarchy", readOnly,
      "The module tree from the top module, from the source files (no synthesis): instance → module → file:line, primitives, and issues (missing modules, duplicates, unused files). After a build each instance also has resources (LUTs, flip-flops, carries, block RAMs, DSPs it used, with the instances below it) and resourcesFrom says when that build ran and whether sources changed since.",
      toolInputSchema({{"top", toolProperty("string", "Top module; default: the project's")}},
                      {}),
      awaiting(Op::designHierarchy));
  // Marked readOnly although it runs an external tool, as it reports on the sources and starts no
  // build. It goes through perform because the run takes noticeable time, which would block the
  // main thread in performNow.
  add("lint", "Lint the design", readOnly,
      "Verilator checks the design's saved sources in about a second, without a build: latches, width mismatches, undriven or multiply driven signals, \"=\" in clocked logic, syntax errors; vendor primitives come from the toolchain's cell libraries. Errors first, with file:line:column and Quarnel's code; notes (unused bits, zero-extension by a concatenation) are hints. Quarnel leaves out what normal FPGA style raises unless strict is true. Run it after editing Verilog and fix errors and warnings before synthesize or build; missing modules show in design_hierarchy.",
      toolInputSchema({{"testbench", toolProperty("string", "A testbench in sim/ to lint as the top (with --timing), e.g. sim/counter_tb.v; default: the design's top")},
                       {"strict", toolProperty("boolean", "Every Verilator warning; default: the project's setting (off)")}},
                      {}),
      awaiting(Op::lint));
  add("compare_builds", "Compare builds", readOnly,
      "What changed between two builds of the project, from its history (the last 20): changed resources (before, after, the chip's), every clock's Fmax before and after with its target and verdicts and the change in percent, warnings and errors new in the later build and gone from the earlier (matched without their line), the instances whose resources changed (largest LUT change first), and a changed seed or toolchain, which alone move Fmax by several percent. Default: the latest build against the earlier build of the same part that got through place-and-route — what Report ▸ Changes shows. Build ids come from build's id (the first 8 characters are enough).",
      toolInputSchema({{"build", toolProperty("string", "The later build's id; default: the latest")},
                       {"with", toolProperty("string", "The earlier build's id; default: the build before it of the same part")}},
                      {}),
      awaiting(Op::compareBuilds));
  // The description is put together when the catalog is built, so that the host name comes from
  // toolchainChangelogHost() alone. The std::string conversion is needed: a literal and a
  // string_view can't be joined with +, while literal + string + literal gives one string.
  add("toolchain_changes", "Toolchain changes upstream", readOnly,
      "What changed upstream (yosys, nextpnr, the family's bitstream project, openFPGALoader) since the OSS CAD Suite build the project uses, from " + std::string(toolchainChangelogHost()) + ", newest first: offeredBuilds are the builds up to the version Quarnel offers (updating in Quarnel brings them; updateOffered says whether there's one), notOfferedBuilds come after it (Quarnel hasn't tested them and can't install them). Each change has its repo, subject, short sha and commit URL; affectsDevice marks changes whose message names the project's device or board (a hint: most changes name none). For iCE40, ECP5, MachXO2, Gowin and GateMate only. Use it when a tool seems to misbehave or the user asks whether something is fixed.",
      toolInputSchema({{"family", toolProperty("string", "ice40, ecp5, machxo2, gowin or gatemate; default: the project's")},
                       {"deviceOnly", toolProperty("boolean", "Only the changes that name the project's device or board")}},
                      {}),
      awaiting(Op::toolchainChanges));
  add("pin_check", "Pin check", readOnly,
      "Every top-level port bit against the project's constraints files and board, from the sources (no build): problems first — no pin, a constraint for a port that doesn't exist, a pin used twice, a pin the board doesn't have, an unknown width — with file:line and the board signal at the pin; then every placed bit with its pin, bank and settings (I/O standard, pull, drive), the board's free signals by group (without a board: the package's free pins by bank, configuration/JTAG roles named) and the settings this family can set; notes say when the top's ports hold more bits than any package has pins, and which are left out. Change pins with pin_assign.",
      emptyInputSchema(),
      contextOnly(Op::pinCheck));
  // The order of outputs carries meaning: the first is the main clock, the others are set in
  // relation to it. A member needs only mhz, so [{"mhz": 125}, {"mhz": 25}] is a complete request,
  // and name, input and phase fall back to their defaults.
  add("clock_setup", "Set up a clock (PLL)", changes,
      "A PLL clock from a frequency, through Quarnel's Add Clock (the window must be open; asked the first time): the family's calculator from the toolchain says what's reachable (achieved MHz and error per output, VCO, primitive, notes such as an untested Gowin part); unless check is true it writes src/clocks/<name>.v (the PLL for synthesis plus a stand-in for simulation whose outputs follow the input clock at the PLL's ratios, so a testbench needs only clock the board's input), records it in the project (Project Settings ▸ Blocks ▸ Clocks) and, unless insert is false, puts the instance into the top module: wires <name>_clk and <name>_locked, input from the board's clock port. Use <name>_clk as the design's clock; the build checks timing at it. iCE40 two (the second at the first's frequency, half or twice it, or the input clock's; when the board clock enters on the PLL's own pad the PLL takes it there and that pin clocks nothing else: a one-output clock then gets the board clock as its second output, handed on by the PLL, and inserting moves the top's other logic on that clock onto it), Gowin two (the second the first ÷ 2, 3.5, 4 or 5, through a CLKDIV), ECP5 four (sharing a VCO; related outputs at 0° are kept at their exact ratios, at the nearest frequencies one VCO reaches), GateMate four (the PLL makes the fastest, also at 90/180/270°; slower outputs are it ÷ 2 to 64 from a counter in fabric, kept in phase — e.g. 10 → 125 + 25 MHz for HDMI 640×480), AMD 7-series up to seven at 0° (Quarnel picks a PLLE2 or MMCME2 within the datasheet's limits, for openXC7 and Vivado; outputs whose frequencies are whole multiples keep that ratio exactly, as a serializer's CLK/CLKDIV pair needs).",
      toolInputSchema({{"outputs", arrayProperty(objectSchema({{"mhz", toolProperty("number", "MHz, e.g. 74.25")}, {"phase", toolProperty("number", "Degrees, for further outputs (ECP5; GateMate 90/180/270 at the fastest frequency)")}}, {"mhz"}), "Wanted frequencies, the first is the main clock")},
                       {"name", toolProperty("string", "Module name; default pll_<MHz> (pll_74m25)")},
                       {"inputPort", toolProperty("string", "The input clock's top port; default the board's first clock")},
                       {"inputMHz", toolProperty("number", "Input frequency in MHz, when there's no board clock")},
                       {"check", toolProperty("boolean", "Only report what's reachable, write nothing")},
                       {"insert", toolProperty("boolean", "Put the instance into the top module, default true")}},
                      {"outputs"}),
      awaiting(Op::clockSetup));
  // kind and format come from the generator's own types, byteOrder from a list written here.
  // baseAddress takes both forms since addresses are usually written in hex: 57344 and "0xE000"
  // mean the same word 0. initFile isn't in the required list although a rom needs one, because
  // the schema can't make a member depend on the value of kind.
  add("memory_setup", "Set up a memory block", changes,
      "A block memory (ROM or RAM) through Quarnel's Add Memory (the window must be open; asked the first time), optionally filled from a file an external compiler or generator wrote (Quarnel doesn't build firmware): $readmemh hex words, objcopy -O verilog bytes, raw binary, Intel HEX, Xilinx .coe, Altera .mif — detected from the name and contents unless format is given. Returns how many words the file fills, the cost measured by Yosys on this part (block RAMs of the part's total, cell types, logic cells; small memories go into LUTs on ECP5/Gowin; on xilinx7 and max10 the estimate is Yosys', Vivado or Quartus may differ), the ports and the instance to put into the design. Unless check is true it writes src/memories/<name>.v and records it in the project (Project Settings ▸ Blocks ▸ Memories); the init file is converted into build/memories/<name>.hex before every build and simulation, so rebuilding the firmware needs no Quarnel step. Kinds: rom (needs initFile), singlePort (no-change: the output holds while writing), simpleDualPort (one write, one read port), trueDualPort (ECP5 and xilinx7 only). Read latency is 1 clock, 2 with outputRegister. Wire the instance into the design yourself.",
      toolInputSchema({{"kind", enumProperty(enumOf<MemoryRequest::Kind>(), "rom, singlePort, simpleDualPort or trueDualPort")},
                       {"width", toolProperty("integer", "Bits per word, 1 to 64")},
                       {"depth", toolProperty("integer", "Words, 2 to 1048576")},
                       {"name", toolProperty("string", "Module name; default rom_<width>x<depth>, ram_…, sdpram_…, dpram_…")},
                       {"initFile", toolProperty("string", "The file to fill it from, in the project, relative to its root")},
                       {"format", enumProperty(enumOf<MemoryInitFile::Format>(), "The init file's format; default detected")},
                       {"byteOrder", enumProperty({"little", "big"}, "How bytes make a word (binary, Intel HEX, hex bytes); default little")},
                       {"baseAddress", numberOrTextProperty("The file's address of word 0 (bytes for byte formats): 0xE000 for a ROM linked there; default 0")},
                       {"byteEnables", toolProperty("boolean", "One write enable per byte (wstrb); width a multiple of 8")},
                       {"outputRegister", toolProperty("boolean", "A register after the memory: 2 clocks of latency, better timing")},
                       {"separateClocks", toolProperty("boolean", "Dual-port: one clock per port")},
                       {"check", toolProperty("boolean", "Only report contents and cost, write nothing")}},
                      {"kind", "width", "depth"}),
      awaiting(Op::memorySetup));
  // Only width is required. On GateMate the width fixes the depth, for example 8 bits give 4096
  // words, so a required depth would force the agent to send a number that is already decided. For
  // the other families the operation has to notice that depth is absent.
  add("fifo_setup", "Set up a FIFO", changes,
      "A FIFO through Quarnel's Add FIFO (the window must be open; asked the first time). Same ports and timing on every family: clk (or wr_clk and rd_clk with separateClocks: a clock-domain crossing), reset (active high, asynchronous), wr_en, wr_data, full, almost_full, rd_en, rd_data, empty, almost_empty. A write is taken while wr_en and not full, a read while rd_en and not empty; rd_data holds the word one read clock after the read. almost_full is on while almostFull words or fewer are free, almost_empty while almostEmpty or fewer are stored (default 4 each). GateMate builds it with its FIFO block CC_FIFO_40K: at most 40 bits, and the width sets the depth (1→32768, 2→16384, 5→8192, 10→4096, 20→2048, 40→1024 words; e.g. 8 bits → 4096); depth may be left out there. Elsewhere the depth is a power of two (4 to 65536) and the memory goes into block RAM. Returns the cost measured by Yosys on this part, the ports and the instance. Unless check is true it writes src/fifos/<name>.v and records it in the project (Project Settings ▸ Blocks ▸ FIFOs). Wire the instance into the design yourself.",
      toolInputSchema({{"width", toolProperty("integer", "Bits per word, 1 to 64 (GateMate: 1 to 40)")},
                       {"depth", toolProperty("integer", "Words, a power of two 4 to 65536; on GateMate set by the width (may be left out)")},
                       {"name", toolProperty("string", "Module name; default fifo_<width>x<depth>")},
                       {"separateClocks", toolProperty("boolean", "Write and read on their own clocks (wr_clk, rd_clk)")},
                       {"almostFull", toolProperty("integer", "almost_full is on while this many words or fewer are free; default 4")},
                       {"almostEmpty", toolProperty("integer", "almost_empty is on while this many words or fewer are stored; default 4")},
                       {"check", toolProperty("boolean", "Only report cost and problems, write nothing")}},
                      {"width"}),
      awaiting(Op::fifoSetup));
  // The required list holds only what every response needs. A band also needs upperFrequency, and
  // a FIR needs taps or a transition, but such conditions depend on other values and are left to
  // the operation. kind and design are lists written in place, unlike response, so a new kind of
  // filter has to be added here as well.
  add("filter_setup", "Set up an audio filter", changes,
      "An audio filter through Quarnel's Add Filter (the window must be open; asked the first time). Quarnel designs it (IIR: Butterworth or Chebyshev I by bilinear transform into second-order sections, or the Audio EQ Cookbook for peaking/lowShelf/highShelf; FIR: Kaiser-windowed), rounds it to the hardware's numbers (coefficient width chosen so the rounded pass band stays within 0.05 dB unless coefficientBits is given), checks it's stable, settles to zero in silence and fits the clock budget, and generates a stereo module that works out one product a clock, plus a testbench that compares it sample for sample with Quarnel's bit-exact model. Do the maths through this tool, not by hand. Ports: clk, in_valid, in_left, in_right (signed dataBits, default 24 — i2s_receiver's left/right/valid), ready, out_valid, out_left, out_right (for i2s_transmitter). Returns the rounded response in dB at `at` (or octaves), the −3 dB points, the rounding error, clocks a sample against the clock's, the cost Yosys measures on this part (multipliers, logic, whether it fits) and the instance. Unless check is true it writes src/filters/<name>.v and sim/filters/<name>_tb.v (+ vectors) and records it (Project Settings ▸ Blocks ▸ Filters). Wire the instance into the design yourself.",
      toolInputSchema({{"response", enumProperty(enumOf<FilterRequest::Response>(), "lowPass, highPass, bandPass, bandStop, peaking, lowShelf, highShelf")},
                       {"frequency", toolProperty("number", "The corner, centre or shelf frequency in Hz; a band's lower edge")},
                       {"upperFrequency", toolProperty("number", "A bandPass/bandStop's upper edge in Hz")},
                       {"kind", enumProperty({"iir", "fir"}, "iir (default; second-order sections) or fir (linear phase, more multiplies)")},
                       {"design", enumProperty({"butterworth", "chebyshev"}, "IIR prototype; default butterworth")},
                       {"sampleRate", toolProperty("number", "Samples a second per channel; default 48000 (use the design's real rate, e.g. clock / (MCLK divider · 256))")},
                       {"order", toolProperty("integer", "IIR order (number of poles), 1 to 16, even for bands; default 4")},
                       {"taps", toolProperty("integer", "FIR taps, 3 to 1023 (odd for highPass/bandStop); or leave out and give transition")},
                       {"attenuation", toolProperty("number", "FIR stop band in dB (Kaiser), default 60")},
                       {"transition", toolProperty("number", "FIR transition width in Hz, to choose taps from attenuation")},
                       {"ripple", toolProperty("number", "Chebyshev pass band ripple in dB, default 0.5")},
                       {"q", toolProperty("number", "Equalizer Q, default 0.707")},
                       {"gain", toolProperty("number", "Equalizer gain in dB (negative cuts)")},
                       {"clockMHz", toolProperty("number", "The clock the filter runs on, in MHz; default the board's first clock")},
                       {"dataBits", toolProperty("integer", "Sample bits, default 24")},
                       {"coefficientBits", toolProperty("integer", "Coefficient bits 12 to 25; default automatic")},
                       {"name", toolProperty("string", "Module name; default from response and frequency (lowpass_2k)")},
                       {"at", arrayProperty(JSONValue::object({{"type", "number"}}), "Frequencies in Hz to report the rounded response at")},
                       {"check", toolProperty("boolean", "Only design and report, write nothing")}},
                      {"response", "frequency"}),
      awaiting(Op::filterSetup));
  // crop is made with toolInputSchema and not objectSchema, so it is closed and needs all four
  // members: {"x": 0, "y": 0, "width": 16} is refused for its missing height, and so is one with
  // an extra member. The other nested objects in this catalog let unknown members through.
  add("image_rom", "Put an image into a ROM", changes,
      "An image ROM through Quarnel's Add Image ROM (the window must be open; asked the first time): a PNG in the project (JPEG, GIF, BMP, TIFF, WebP or a non-sRGB PNG is first saved as an sRGB PNG copy in assets/images/) becomes src/images/<name>.v, a reader with x and y (and frame for a sprite sheet) in and red, green, blue (8 bits each), opaque (and alpha) out, 2 clocks later for rgb formats and 3 for palette formats, one more with tiles (the answer's readLatency) — delay hsync/vsync/active by as much. Formats: palette1/2/4/8 (2–256 colours by median cut, a palette ROM beside the pixels; dither for gradients) or rgb332/444/565/888. Transparency: none (semi-transparent pixels over black), index0 (palette: index 0 is transparent, opaque = 0 there), mask (RGB: one more bit), alpha2/4/8 (RGB, premultiplied: out = colour + (255 − alpha) × background / 255). alphaThreshold (1–255, default 128) decides which pixels count as opaque for index0 and mask. crop {x, y, width, height} takes only that part of the PNG (pixels from its top-left corner) and scaledWidth/scaledHeight scale it (after the crop) to the ROM's size, scaling average (default: the mean of the area, for photos and frames hdmi_capture took) or nearest (pixel art); the PNG itself stays as it is. frameWidth/frameHeight split a sprite sheet into frames (left to right, top to bottom; in the scaled picture); with tiles true they are tiles (powers of two) of a map, duplicates stored once, x and y over the whole image. Returns the size, colours used, words × bits, the cost measured by Yosys on this part (block RAMs of the part's total; small images go into LUTs), the ports and the instance. Unless check is true it writes the module and records it (Project Settings ▸ Blocks ▸ Images); the PNG is converted again before every build and simulation, so editing the PNG needs no Quarnel step. Wire the instance into the design yourself.",
      toolInputSchema({{"source", toolProperty("string", "The image in the project, relative to its root")},
                       {"format", enumProperty(enumOf<ImageROMRequest::PixelFormat>(), "Pixel format; default palette4 (16 colours)")},
                       {"transparency", enumProperty(enumOf<ImageROMRequest::Transparency>(), "What the PNG's alpha becomes; default none")},
                       {"alphaThreshold", toolProperty("integer", "1–255: pixels at least this opaque count (index0, mask); default 128")},
                       {"dither", toolProperty("boolean", "Floyd–Steinberg dithering for palette formats")},
                       {"frameWidth", toolProperty("integer", "Frame or tile width in pixels")},
                       {"frameHeight", toolProperty("integer", "Frame or tile height in pixels")},
                       {"tiles", toolProperty("boolean", "The frames are tiles of a map: duplicates merged, a map ROM")},
                       {"crop", toolInputSchema({{"x", toolProperty("integer", "Left edge in pixels")}, {"y", toolProperty("integer", "Top edge in pixels")}, {"width", toolProperty("integer", "Width in pixels")}, {"height", toolProperty("integer", "Height in pixels")}}, {"x", "y", "width", "height"})},
                       {"scaledWidth", toolProperty("integer", "The ROM picture's width after the crop; with scaledHeight")},
                       {"scaledHeight", toolProperty("integer", "The ROM picture's height after the crop; with scaledWidth")},
                       {"scaling", enumProperty(enumOf<ImageROMRequest::Scaling>(), "How it's scaled; default average")},
                       {"name", toolProperty("string", "Module name; default from the file name")},
                       {"check", toolProperty("boolean", "Only report the conversion and cost, write nothing")}},
                      {"source"}),
      awaiting(Op::imageROM));
  // systemFont and macFont are two names for one setting and have the same two members. The shape
  // is written out twice, so a change to one has to be repeated in the other, or a request would
  // be judged differently depending on the name it uses.
  add("font_rom", "Put a font into a ROM", changes,
      "A glyph ROM through Quarnel's Add Font ROM (the window must be open; asked the first time): font lat15-vga8 (8 × 8, the Linux console font, public domain) or unifont (8 × 16, GNU Unifont, GPL-2+), both shipped with Quarnel, or a .bdf or GNU Unifont .hex file in the project; or systemFont {family, size} to draw a font installed on this computer into a BDF (its licence decides whether the bitmaps may be shipped — prefer lat15-vga8 for designs the user shares). characters: ascii (codes 32–126), latin1 (32–255), cp437 (0–255 with box drawing, blocks, ☺ ♥ …) or custom (the characters of custom, numbered from 0). Writes src/fonts/<name>.v: code, row (0 at the top) and column (0 at the left) in; two clocks later row_bits (the leftmost pixel in the top bit) and pixel (the answer's readLatency). Returns the cell size, the characters the font lacks (left empty), the cost measured by Yosys, the ports and the instance. Unless check is true it writes the module and records it (Project Settings ▸ Blocks ▸ Fonts). Wire the instance into the design yourself.",
      toolInputSchema({{"font", toolProperty("string", "lat15-vga8, unifont, or a .bdf/.hex path relative to the project root; default lat15-vga8")},
                       {"systemFont", objectSchema({{"family", toolProperty("string", "Font family, e.g. DejaVu Sans Mono")}, {"size", toolProperty("integer", "Pixel size, 6 to 32")}}, {"family", "size"}, "Draw an installed font instead")},
                       {"macFont", objectSchema({{"family", toolProperty("string", "Font family, e.g. DejaVu Sans Mono")}, {"size", toolProperty("integer", "Pixel size, 6 to 32")}}, {"family", "size"}, "systemFont under the name agents written for the Mac version send")},
                       {"characters", enumProperty(enumOf<FontROMRequest::Characters>(), "Which characters; default ascii")},
                       {"custom", toolProperty("string", "The characters for characters custom, each once")},
                       {"name", toolProperty("string", "Module name; default font")},
                       {"check", toolProperty("boolean", "Only report the glyphs and cost, write nothing")}},
                      {}),
      awaiting(Op::fontROM));
  // There are two ways to call it: a list of single assignments, or bus together with group.
  // Neither can be required without ruling out the other, so the schema demands nothing at the
  // top. Inside an assignment only port is required, for the same reason: signal and pin are
  // alternatives, and an entry may also change just pull or drive.
  add("pin_assign", "Assign pins", changes,
      "Puts top-level port bits on pins, through the project's Pins table in Quarnel (the window must be open; asked the first time): by board signal (pin_check's freeSignals; the board's pull and drive for it come along) or by pin name, and sets pull and drive, and the I/O standard where the board names none for the pin (all pins of a bank share one; where the board names it, it stays the board's). Or a whole bus onto a board group, bit 0 on the group's first pin. Edits the constraints file in place and returns the new pin_check.",
      toolInputSchema({{"assignments", arrayProperty(objectSchema({{"port", toolProperty("string", "A port bit as pin_check names it: led[0], clk")}, {"signal", toolProperty("string", "A board signal (pmoda[0]); or give pin")}, {"pin", toolProperty("string", "A package pin (pin_check's freePins), for projects without a board")}, {"pull", toolProperty("string", "up, down, keeper, none or default (pin_check's settings say which this family has)")}, {"drive", toolProperty("integer", "mA from pin_check's settings; 0 = default")}, {"ioStandard", toolProperty("string", "Only where the board names no standard for the pin: LVCMOS33 …, or default")}}, {"port"}), "One entry per port bit")},
                       {"bus", toolProperty("string", "A bus port (data) to put onto a board group")},
                       {"group", toolProperty("string", "The board group for bus (PMODB)")}},
                      {}),
      awaiting(Op::pinAssign));
  // readOnly holds because the netlist is only read and compared; importing the schematic again is
  // left to the user. net and part narrow the answer to one item, while path alone chooses which
  // schematic is read.
  add("schematic_netlist", "Schematic netlist", readOnly,
      "What a KiCad schematic connects, read from KiCad itself (kicad-cli exports the netlist; nothing is written to the project): the parts with the 74xx/4000 model each becomes (or why it's left out), the nets with every pin (part.pin, port, KiCad pin type) and the Verilog name the generated module gives them, the module's ports, the import report (floating inputs, undriven nets, gated and ripple clocks, async resets from logic, one-shots with their RC time, open collector), and whether the generated file in src/schematic/ still matches the schematic — if not, the user imports again in Quarnel. Without path: the project's imported schematic. With net or part: that one in full. Use it to explain the circuit, write its testbench and an FPGA version; don't edit the generated file.",
      toolInputSchema({{"path", toolProperty("string", "The .kicad_sch (root sheet), absolute or relative to the project; default: the project's imported schematic")},
                       {"net", toolProperty("string", "One net in full: KiCad's name (/A, /Counter/Q0, RST) or the Verilog name (Counter_Q0)")},
                       {"part", toolProperty("string", "One part's pins and their nets: a reference, e.g. U4")}},
                      {}),
      awaiting(Op::schematicNetlist));
  add("add_core", "Add core", changes,
      "Copies a library core (and the cores it depends on) into the project: RTL to src/lib/<id>/, its testbench to sim/lib/<id>/, recorded with its licence in the project file. Quarnel asks the user first; a copyleft licence needs their explicit OK — if they decline, don't try again unless they ask. Refused with the reason when a module name already exists in the design. Returns the files, the licence, the testbench names and the instantiation snippet; then instantiate the core with your own edit tools. Needs the project open in Quarnel.",
      toolInputSchema({{"id", toolProperty("string", "Core id from search_library, e.g. debouncer")},
                       {"version", toolProperty("string", "Only this version; default: the newest available")}},
                      {"id"}),
      awaiting(Op::addCore));
  // folders is a map from folder name to one of three choices, for example {"uart": "replace"}.
  // The names can't be known in advance, so only the values are checked. A folder that isn't
  // mentioned gets the default, merge. include and exclude use the paths the choice shows, not the
  // absolute ones given in paths.
  add("add_files", "Add files", changes,
      "Copies Verilog files and whole folders from outside the project into it (a downloaded core, the user's own module): single files to src/, sim/ or constraints/, a folder uart/ to src/uart/ with its testbenches in sim/uart/ and its headers' folders as include directories. Quarnel shows the user the choice in its Add Files sheet — each file with its kind, destination and problems — and copies only when they click Copy into Project; they may change the choice. If they cancel, don't try again unless they ask. Not copied by default: other files (Makefiles, scripts), constraints inside folders, VHDL, files whose module the design already has (copying would define it twice). Returns what was copied, what wasn't and why, testbenches, modules, include directories and paths added to the project file. Prefer add_core for library cores. Needs the project open in Quarnel.",
      toolInputSchema({{"paths", arrayProperty(JSONValue::object({{"type", "string"}}), "Absolute paths (~ allowed) of files or folders outside the project")},
                       {"include", arrayProperty(JSONValue::object({{"type", "string"}}), "Paths as the choice shows them (uart/doc/notes.txt) to copy although they aren't by default")},
                       {"exclude", arrayProperty(JSONValue::object({{"type", "string"}}), "Paths as the choice shows them (uart/rtl/old_tx.v) not to copy")},
                       {"folders", mapProperty(enumSchema({"merge", "replace", "skip"}), "For a chosen folder the project already has in src/ or sim/: merge (default: same-named files replaced), replace (its old files to the Trash) or skip")}},
                      {"paths"}),
      awaiting(Op::addFiles));
  // This and the next two tools take no arguments; which one is called already says where the
  // build stops. They are marked changes because a run writes build results and open files are
  // saved first.
  add("synthesize", "Synthesize", changes,
      "Runs Yosys synthesis only (fast check after an edit). Returns status, problems with file:line, and what changed against the previous build. Open files in Quarnel are saved first.",
      emptyInputSchema(),
      buildTool(BuildStop::synthesis));
  add("place_and_route", "Place and route", changes,
      "Synthesis, then nextpnr place and route. Returns problems, utilisation, Fmax per clock against the target (and boardMHz, the frequency the board's oscillator really runs it at where nextpnr was told another: passed judges both), the slowest path, and changes against the previous build.",
      emptyInputSchema(),
      buildTool(BuildStop::placeAndRoute));
  add("build", "Build", changes,
      "The full flow: synthesis, place and route, bitstream. Returns the build summary (status per phase, problems, utilisation, Fmax, bitstream path, changes). Does not program the board.",
      emptyInputSchema(),
      buildTool(std::nullopt));
  // count starts a new sweep, while pack works on the placements kept from the latest one and so
  // needs an earlier sweep. keep is separate from both, because it alone writes a seed to the
  // project.
  add("seed_sweep", "Seed sweep", changes,
      "Builds the project with place-and-route tried with several nextpnr seeds at once: the current setting (the project's seed, or nextpnr's default) and seeds 1, 2 …; the best is packed — every clock meeting its target (and the frequency the board runs it at) first, then the largest margin. A seed always gives the same placement, and seeds alone move Fmax by 8–55 %, so use it when timing is tight or missed and the design itself is fine, not instead of fixing a real timing problem. Returns the build summary with sweep: every placement (seed, tightest clock, Fmax, target, boardMHz where the board runs it at another frequency, margin % against the higher of the two, meets timing), packed, best. pack: another seed of the latest sweep packed from its kept placement (seconds, no new place-and-route). keep: true writes the packed seed to the project so later builds repeat it. Not for Vivado or Quartus projects.",
      toolInputSchema({{"count", toolProperty("integer", "Placements, 2–16, default 8")},
                       {"pack", toolProperty("string", "Instead of sweeping: a seed number (or \"default\") of the latest sweep to pack")},
                       {"keep", toolProperty("boolean", "Write the packed seed to the project (nextpnr seed), so builds repeat it")}},
                      {}),
      awaiting(Op::seedSweep));
  // The only tool marked destructive, since it overwrites what the board holds. target is plain
  // text and not an enumeration, so the schema admits any string, and the operation has to turn
  // down one that is not sram, flash or flash_data.
  add("program_device", "Program device", destructive,
      "Writes the last build's bitstream to the connected board — only when the user asked you to program the hardware. Quarnel shows the user a confirmation (board, bitstream, memory) and programs only if they click Program; if they cancel, don't try again unless they ask. Needs the project open in Quarnel, a bitstream (call build first) and the board connected. target flash_data writes only the project's flash data files (project_info ▸ flashData: data the design reads from the SPI flash, each at its own offset) and leaves the bitstream in the flash alone; Quarnel refuses an entry that doesn't fit before anything is erased. Program Flash also writes them when the project says so (flashData.withProgramFlash). Returns status, board, memory, the flash data written and problems.",
      toolInputSchema({{"target", toolProperty("string", "sram (until power-off), flash (permanent) or flash_data (only the project's flash data files); default: the project's setting")}},
                      {}),
      awaiting(Op::programDevice));
  // Marked changes although the scan drives no pin, so it isn't announced to the client as a mere
  // read; it also stands in approvalRequiredTools. An empty call is complete: all signals, over
  // the default window.
  add("pin_states", "Pin states", changes,
      "Reads the connected board's pins live over JTAG boundary scan (SAMPLE: nothing is driven, the design keeps running) for a short window, under the design's signal names from the constraints: per signal the level at the end (0/1), whether it's active (active-low applied), toggles and share of time high in the window, and a hint (constant, pull-up reads 0). Use it when the hardware doesn't do what the design should (\"the button does nothing\"): a signal that never changes while the user presses the button points to a wrong pin or a missing pull-up. Ask the user to press buttons during the window if needed. Not a logic analyzer: fast signals alias. Needs the project open in Quarnel, the board connected and the chip's BSDL file.",
      toolInputSchema({{"duration_ms", toolProperty("integer", "Window length in milliseconds, 50–10000; default 1000 (use 3000–5000 while the user presses buttons)")},
                       {"signals", arrayProperty(JSONValue::object({{"type", "string"}}), "Signal or port names (led matches led[0] …); default: all")}},
                      {}),
      awaiting(Op::pinStates));
  // The doubled backslashes matter: "\\n" in the source reaches the agent as a backslash and an n,
  // which is the escape it is meant to send. A single backslash would put a real line break into
  // the description. The same holds for \\r, \\t and \\xNN in the properties below.
  add("serial", "Serial port", changes,
      "Talks to the board's UART through Quarnel — the second serial port of the board's FTDI adapter (channel B) or another USB serial adapter: sends text or bytes, then reads what comes back for up to `seconds`, until the text `until` arrived, or until the line has been quiet for `quiet_ms`. Use this, never screen, cat or Python on /dev/ttyUSB* or /dev/ttyACM*: Quarnel owns the port (it closes it for programming), and the user sees the exchange in the Serial Monitor. Text may hold \\n, \\r, \\t and \\xNN escapes; line_ending is added after it. The answer is text with control bytes written out (\\r \\n \\xNN), plus hex when it doesn't read as text — garbage usually means a wrong baud rate (the design's: the uart templates use 115200). Without send it only listens (a design that prints on its own). list: true shows the ports instead. Needs the project open in Quarnel and the board connected.",
      toolInputSchema({{"send", toolProperty("string", "Text to send, with \\n \\r \\t \\xNN escapes; nothing = only listen")},
                       {"send_hex", toolProperty("string", "Bytes to send as hex instead (\"48 65 6c\")")},
                       {"line_ending", toolProperty("string", "none, lf, cr or crlf after send; default none")},
                       {"seconds", toolProperty("number", "Longest wait for the answer, 0.1–30; default 2")},
                       {"until", toolProperty("string", "Stop as soon as this text arrived (escapes allowed)")},
                       {"quiet_ms", toolProperty("integer", "Stop once nothing arrived for this long after the first byte")},
                       {"baud", toolProperty("integer", "Baud rate; default the Serial Monitor's (115200 unless the user chose another)")},
                       {"port", toolProperty("string", "board (default: the board's own UART) or a /dev/tty… path from list")},
                       {"list", toolProperty("boolean", "Only list the serial ports")}},
                      {}),
      awaiting(Op::serial));
  // Trigger and store condition are two independent filters with the same three members each: a
  // probe, a condition and a value. The values take either form, so 300, "0x12c" and "0b100101100"
  // ask for the same comparison. With the defaults of 1024 samples and 25 percent before the
  // trigger, 256 samples lie ahead of it and 768 follow.
  add("la_configure", "Configure the logic analyzer", changes,
      "Sets up Quarnel's embedded logic analyzer: which internal signals to sample at the design's clock (any reg or wire in the hierarchy, paths from the top: u_counter.count), the trigger, how many samples and how many before the trigger. Writes the project, returns problems (unknown signals, too many bits, no UART …) and the block RAM it costs, then builds with the analyzer unless there are problems or build is false. Then program_device and la_arm. Readout: auto uses the chip's JTAG on ECP5, AMD 7-series built with openXC7 (Artix-7, Kintex-7: BSCANE2 USER1) and GateMate, and the board's UART (uart_tx/uart_rx) elsewhere; jtag is the chip's JTAG (ECP5, Artix-7/Kintex-7 built with openXC7, and GateMate's JTAG pins taken over by the design: program into SRAM, and the board can't be programmed again until the user unplugs and replugs it — tell them); jtagPins puts Quarnel's own JTAG port on four board pins read by an external adapter (CMSIS-DAP, DAPLink, FT2232) the user has wired up; uartPins puts the UART on two board pins read by a USB serial adapter the user has wired up (3.3 V; the FPGA's TX to the adapter's RX) — for boards without a UART to the computer, such as the GateMate EVB.",
      toolInputSchema({{"probes", arrayProperty(JSONValue::object({{"type", "string"}}), "Signal paths from the top (u_counter.count, state, g[1].r)")},
                       {"triggerProbe", toolProperty("string", "One of the probes; \"\" for no trigger (capture at once)")},
                       {"triggerCondition", toolProperty("string", "equals (default), notEquals, rising, falling or change")},
                       {"triggerValue", numberOrTextProperty("For equals/notEquals: 300, 0x12c or 0b100101100")},
                       {"sampleEvery", toolProperty("integer", "Store a sample every N clocks (default 1) to cover slow signals: at 100 MHz, 100 gives 1 µs per sample, 1024 samples = 1 ms. The trigger then sees every Nth clock")},
                       {"storeWhenProbe", toolProperty("string", "Store only the samples where this probe meets storeWhenCondition (e.g. a UART's start strobe: one sample per character); \"\" stores every sample. The capture then has sample numbers, not times")},
                       {"storeWhenCondition", toolProperty("string", "equals (default), notEquals, rising, falling or change; edges compare with the previous sample clock")},
                       {"storeWhenValue", numberOrTextProperty("For equals/notEquals: 1, 0x41 or 0b1")},
                       {"samples", toolProperty("integer", "Samples per capture: a power of two, 64–65536, default 1024")},
                       {"preTrigger", toolProperty("integer", "Percent of the samples before the trigger, default 25")},
                       {"clock", toolProperty("string", "The clock to sample with, one of the answer's clocks (a top input or a clock block's output); default the design's first clock, a PLL's output when the PLL takes the board clock's pad")},
                       {"readout", toolProperty("string", "auto (default), jtag, jtagPins, uart or uartPins")},
                       {"jtagPins", arrayProperty(JSONValue::object({{"type", "string"}}), "For jtagPins: four board signals for TCK, TMS, TDI, TDO (board_info lists them); default the first four of the board's PMOD")},
                       {"uartPins", arrayProperty(JSONValue::object({{"type", "string"}}), "For uartPins: two board signals for the FPGA's TX and RX; default the first two of the board's PMOD")},
                       {"baud", toolProperty("integer", "UART baud rate, default 115200")},
                       {"build", toolProperty("boolean", "Build with the analyzer afterwards, default true")}},
                      {"probes"}),
      awaiting(Op::configureLogicAnalyzer));
  // Has a timeoutS because it waits for the trigger; la_read has none, as it takes whatever is
  // there. The wait makes perform the only possible route, since performNow would hold the main
  // thread for the whole time.
  add("la_arm", "Capture with the logic analyzer", changes,
      "Arms the logic analyzer in the running board (programmed with a build from la_configure), waits for its trigger and reads the capture. Returns per probe the value at the trigger, the values around it and the number of changes, and the capture's VCD (paths top.<probe>) for waveform_query and waveform_compare. Quarnel shows the capture to the user. Needs the project open in Quarnel and the board connected; if the trigger doesn't come in time the analyzer stays armed and la_read gets it later.",
      toolInputSchema({{"timeoutS", toolProperty("integer", "Seconds to wait for the trigger, default 30, at most 600")},
                       {"radix", toolProperty("string", "hex, unsigned (default), signed, binary or ascii (bytes as characters: 'H', \"Hi\", \\r, 0x07), for buses")}},
                      {}),
      logicAnalyzer(/*arm=*/true));
  add("la_read", "Read the logic analyzer", changes,
      "Reads the capture the logic analyzer in the board holds now, without arming it (after la_arm timed out, or to read the last capture again). Same result as la_arm.",
      toolInputSchema({{"radix", toolProperty("string", "hex, unsigned (default), signed, binary or ascii (bytes as characters: 'H', \"Hi\", \\r, 0x07), for buses")}},
                      {}),
      logicAnalyzer(/*arm=*/false));
  // An element may be a bare path or an object, so ["u_counter.rst", {"path": "preset", "default":
  // 5}] is valid as a mixed list. inputs is required even though it may be empty: the call
  // replaces the whole list, and a forgotten argument must not look like the wish to clear it.
  add("vin_configure", "Configure Virtual Inputs", changes,
      "Sets up Virtual Inputs: signals inside the design (any wire or reg below the top, paths from the top as design_hierarchy shows them: u_counter.rst, preset — not the top's ports, which are pins; up to 64 bits each) that Quarnel takes over at build time and drives over JTAG while the board runs, without changing the sources. Whatever drove the signal in the design is cut; its default (what it holds until vin_set writes it) is the constant the source assigns (wire soft_reset = 1'b0;), else 0, or one given here. Replaces the list of inputs, writes the project, returns problems and each input's width and default, then builds unless there are problems or build is false. Then program_device and vin_set. So far AMD 7-series built with openXC7 (Spartan-7, Artix-7, Kintex-7); a typical use: a reset, a mode, a preset value, an LED override, a fault to inject.",
      toolInputSchema({{"inputs", arrayProperty(pathOrObject(objectSchema({{"path", toolProperty("string", "Signal path from the top")}, {"default", numberOrTextProperty("Optional default: 5, 0x1F or 0b101; omit for the source's value")}}, {"path"})), "The signals to drive; [] turns Virtual Inputs off")},
                       {"clock", toolProperty("string", "The top's clock input the inputs change on; default the board's clock or the top's clk")},
                       {"build", toolProperty("boolean", "Build afterwards, default true")}},
                      {"inputs"}),
      awaiting(Op::configureVirtualInputs));
  // The value schema is written out because numberOrTextProperty always adds a description, which
  // belongs to the map here. Neither argument is required: with both left out the call only reads.
  // A path may stand in pulse without having a value in values, which is enough for a one-bit
  // input.
  add("vin_set", "Drive Virtual Inputs", changes,
      "Writes values to the Virtual Inputs of the running board (programmed with a build from vin_configure) and reads back what the chip holds: per input its value now and its default. Inputs not named keep their values; all named ones change in the same clock. pulse names inputs that hold their value for exactly one clock and then return to their default (a reset pulse, a one-shot strobe); a pulsed one-bit input without a value pulses the opposite of its default. Without values or pulse it only reads. Combine with la_arm or pin_states to see the effect. Needs the project open in Quarnel and the board connected; the user sees the values in the Virtual Inputs panel.",
      toolInputSchema({{"values", mapProperty(JSONValue::object({{"type", JSONValue::array({"string", "integer"})}}), "Input path → value (5, \"0x1F\", \"0b101\")")},
                       {"pulse", arrayProperty(JSONValue::object({{"type", "string"}}), "Input paths that pulse for one clock")}},
                      {}),
      awaiting(Op::setVirtualInputs));
  // Nothing is required: an empty call takes one frame at once from the adapter chosen in the
  // panel. compare adds a simulation that can take about a minute, another reason why the answer
  // has to come through perform and not through performNow.
  add("hdmi_capture", "Look at the HDMI output", changes,
      "Takes one frame of the board's HDMI output through the USB HDMI capture adapter on this computer and returns it as an image you can look at, with its size, whether it's uniform (no signal) and where Quarnel saved it (build/.reports/hdmi/). Use it after program_device on an HDMI design to see whether the picture is what the design should show — layout, text, sprites, colour bars, a shifted or missing line — instead of asking the user to describe the monitor. The adapter changes colours (more saturated): judge positions, shapes, text and which colour is where, not exact values. With compare it also checks the board's picture against the design's simulation and outlines where they differ — use it when the picture looks almost right, to find what isn't. Needs the project open in Quarnel, the adapter connected and Quarnel allowed to use the camera API.",
      toolInputSchema({{"wait_s", toolProperty("integer", "Seconds to wait before the frame, 0–10; default 0 (2–3 right after programming, while the picture settles)")},
                       {"device", toolProperty("string", "The capture adapter's name when several are connected; default: the one chosen in Quarnel's HDMI Input panel")},
                       {"compare", toolProperty("boolean", "Also compare the frame with what the design sends in simulation (Quarnel simulates two frames of the project's top — about a minute for 720p the first time, reused while the sources don't change) and return the differing areas and a picture of them; needs the adapter's colours calibrated once by the user in the HDMI Input panel")}},
                      {}),
      awaiting(Op::hdmiCapture));
  add("hdmi_audio", "Listen to the HDMI sound", changes,
      "Listens to the board's HDMI sound through the USB HDMI capture adapter on this computer (its audio input, 48 kHz stereo 16-bit) for a few seconds, saves it as a WAV (build/.reports/hdmi/audio-<date>.wav) and measures each channel: peak and RMS in dBFS, the dominant frequency (to a fraction of a hertz for a steady tone) and its purity, silence, clipped samples, and gaps (5 ms or more near zero). Use it after program_device on a design that sends HDMI audio (hdmi_out_audio with HDMI = 1) to check what it plays — a tone's frequency, which channel, the level — instead of asking the user to listen. Needs the project open in Quarnel, the adapter connected and Quarnel allowed to use the camera and the adapter's sound (the user clicks Allow Sound once in the HDMI Input panel).",
      toolInputSchema({{"seconds", toolProperty("integer", "Seconds to listen, 1–10; default 2 (enough for a tone's frequency to a fraction of a hertz)")},
                       {"wait_s", toolProperty("integer", "Seconds to wait before listening, 0–10; default 0 (2–3 right after programming, while the link settles)")},
                       {"device", toolProperty("string", "The capture adapter's name when several are connected; default: the one chosen in Quarnel's HDMI Input panel")}},
                      {}),
      awaiting(Op::hdmiAudio));
  // The arguments are parts of one action, done in a fixed order: pointer, click, keys, text,
  // wheel. x and y belong together and are absolute, dx and dy are relative moves; the schema
  // doesn't express these pairs. An action that needs another order takes several calls.
  add("hid_input", "Keyboard and mouse to the board", changes,
      "Types, presses keys and moves or clicks the mouse on the board's design, through the board's UART as Quarnel HID packets (the Vudarovevu core hid_serial decodes them: USB HID key codes, relative and absolute mouse, wheel). Pair it with hdmi_capture: do something, then look at the picture. Order within one call: the pointer (x/y, or dx/dy), the click, keys, text, wheel. text is typed as a US keyboard would (Shift where needed; characters without a key on it are reported, not sent); keys are combinations such as \"cmd+q\", \"return\", \"f5\", \"shift+tab\", \"left\" (modifiers ctrl, shift, alt/option, cmd). x/y is an absolute position in the picture's pixels — only for designs that read hid_serial's position_* outputs; designs that only read moves (a mouse on a real computer, the Mac Plus) take dx/dy (−500…500, sent in steps). The design must read hid_serial on the board's UART at the Serial Monitor's baud. Needs the project open in Quarnel and the board connected.",
      toolInputSchema({{"text", toolProperty("string", "Text to type (up to 500 characters; \\n is Return)")},
                       {"keys", arrayProperty(JSONValue::object({{"type", "string"}}), "Key combinations pressed and released in order, e.g. [\"cmd+o\", \"down\", \"return\"]")},
                       {"x", toolProperty("integer", "Pointer column in the picture's pixels (absolute; with y)")},
                       {"y", toolProperty("integer", "Pointer row in the picture's pixels (absolute; with x)")},
                       {"dx", toolProperty("integer", "Relative move right (negative: left)")},
                       {"dy", toolProperty("integer", "Relative move down (negative: up)")},
                       {"click", toolProperty("string", "left, right, middle or double (left twice) after the pointer is placed")},
                       {"wheel", toolProperty("integer", "Wheel steps (positive: away from you)")},
                       {"gap_ms", toolProperty("integer", "Pause between packets, 5–200 ms; default 20 (a design that scans keys slowly may need more)")}},
                      {}),
      awaiting(Op::hidInput));
  // timeoutS is the one bounded number of the catalog, so a limit of 0 or 601 seconds is turned
  // down by the schema before the operation starts. testbench stays optional, because a project
  // with a single testbench needs no choice.
  add("simulate", "Simulate", changes,
      "Compiles and runs a testbench with iverilog/vvp (cwd = project root). Returns the verdict (passed, failed, noVerdict, compileFailed, timedOut), failed checks with file:line and simulation time, compile problems, the end of the testbench's output, and the VCD it wrote (for waveform_query), with vcdUnread when part of it could not be read. A testbench passes by printing PASS and fails with lines starting FAIL or with $error/$fatal; it must end with $finish. Open files in Quarnel are saved first.",
      toolInputSchema({{"testbench", toolProperty("string", "Testbench path or file name, e.g. sim/counter_tb.v; required when the project has several")},
                       {"timeoutS", boundedProperty("integer", "Wall-clock limit in seconds, default 60, at most 600", 1, 600)}},
                      {}),
      awaiting(Op::simulate));
  // Paging happens after filtering: offset counts the lines grep kept, not those of the whole log.
  // If 250 lines match, a limit of 100 takes offsets 0, 100 and 200, and the last page holds 50
  // lines. phase is required, since each phase has an output of its own.
  add("read_log", "Read log", readOnly,
      "Pages through a build phase's or a simulation's full tool output. Lines are numbered; grep keeps lines containing the text (case-insensitive).",
      toolInputSchema({{"phase", toolProperty("string", "synthesis, place_and_route, pack, program or simulation")},
                       {"id", toolProperty("string", "Run id from a build or simulation summary; default: the latest run")},
                       {"grep", toolProperty("string", "Only lines containing this text")},
                       {"offset", toolProperty("integer", "First line of the page (in the kept lines), default 0")},
                       {"limit", toolProperty("integer", "Lines per page, default 100, at most 400")}},
                      {"phase"}),
      onMainThread(Op::readLog));
  add("timing_paths", "Timing paths", readOnly,
      "The slowest paths of a run's place and route: from, to, delay, source locations; plus Fmax per clock.",
      toolInputSchema({{"id", toolProperty("string", "Run id; default: the latest run")},
                       {"count", toolProperty("integer", "Number of paths, default 5, at most 20")}},
                      {}),
      onMainThread(Op::timingPaths));
  // A long signal is read in pages: an answer names the point to go on from, and passing it as
  // cursor, or the time as fromNs, continues after the last change listed. atNs and stats replace
  // the list of changes by other forms of answer, so all arguments are optional.
  add("waveform_query", "Waveform query", readOnly,
      "Reads a simulation's VCD. Without signals: the scopes and their signals with their declared ranges and kinds (signals declared outside every scope under \"(outside every scope)\"). With signals: per signal the value at fromNs and each change up to toNs as \"<ns>: <value>\" (buses in the given radix, x/z and VHDL's U W L H - kept, strings as text); regular clocks are summarised as a period. A signal with more changes than listed says how many (moreChanges) and where to go on: pass its nextFromNs as fromNs, or its nextCursor as cursor (exact at any time), and the next page starts with the change after the last one listed. Use atNs for the values at one time; a time between the dump's ticks is taken at the nearest, which rounded says. With stats: true, instead of the changes per signal its min, max and time-weighted mean in the window (read as two's complement when that makes the values jump less, e.g. audio samples; radix signed or unsigned forces it; `signed` says which), and for a signal swinging around its mean its cycles, periodNs, frequencyHz and changesPerPeriod (samples per period in a logic analyzer capture with Store Only When, whose times are sample numbers: divide the sample rate by it) — use it for audio or other sampled data. Signal names: full paths (counter_tb.dut.count, top.mem[1]), bare names or the ends of paths (count or dut.count, matching every scope that holds them; top.mem finds TOP.top.mem[0] in a Verilator dump), an array or a scope for what it holds, or * patterns. When part of the file could not be read, unread says how much and where the first is.",
      toolInputSchema({{"vcd", toolProperty("string", "VCD path relative to the project; default: the latest simulation's")},
                       {"signals", arrayProperty(JSONValue::object({{"type", "string"}}), "Signal paths, bare names or * patterns")},
                       {"fromNs", toolProperty("number", "Start time in ns, default 0; the window holds the changes after it")},
                       {"cursor", toolProperty("string", "A signal's nextCursor from an earlier answer: the exact start, in place of fromNs")},
                       {"toNs", toolProperty("number", "End time in ns, default the end of the simulation")},
                       {"atNs", toolProperty("number", "Only the values at this time")},
                       {"maxChanges", toolProperty("integer", "Changes per signal, default 100, at most 1000")},
                       {"radix", toolProperty("string", "hex, unsigned (default), signed, binary or ascii (bytes as characters: 'H', \"Hi\", \\r, 0x07), for buses")},
                       {"stats", toolProperty("boolean", "Numbers instead of changes: min, max, mean, period and frequency")}},
                      {}),
      awaiting(Op::waveformQuery));
  // Either alignOn or the pair aNs and bNs sets the common starting point, and the two step
  // lengths then walk each file at its own pace. With a at 10 ns and b at 20 ns per sample, sample
  // 3 after the alignment is compared at 30 ns in a and 60 ns in b.
  add("waveform_compare", "Waveform compare", readOnly,
      "Compares two VCDs sample by sample and reports the first diverging sample per signal and overall — typically a logic analyzer capture (a) against the simulation (b). Signals are matched by name (a's path without its top scope as a suffix of b's: top.u_counter.count ↔ counter_tb.dut.u_counter.count). Each side is stepped by its own period (a: its sample period, b: its clock), from an alignment: by default the analyzer's trigger (the capture's trigger sample against the first time the simulation meets the same condition). x/z values count as unknown, not as differences.",
      toolInputSchema({{"a", toolProperty("string", "VCD path relative to the project; default: the latest logic analyzer capture (build/.reports/la/)")},
                       {"b", toolProperty("string", "VCD path relative to the project; default: the latest simulation's VCD")},
                       {"signals", arrayProperty(JSONValue::object({{"type", "string"}}), "Signals of a to compare (paths, bare names or * patterns); default: all")},
                       {"alignOn", toolProperty("string", "\"count=300\", \"tick rising\" (falling, change) or \"start\"; default: the analyzer's trigger, else start")},
                       {"aNs", toolProperty("number", "Align a at this time instead (with bNs)")},
                       {"bNs", toolProperty("number", "Align b at this time instead (with aNs)")},
                       {"aStepNs", toolProperty("number", "a's sample period in ns; default: its smallest interval between changes")},
                       {"bStepNs", toolProperty("number", "b's sample period in ns; default: its clock's period")},
                       {"radix", toolProperty("string", "hex, unsigned (default), signed, binary or ascii (bytes as characters: 'H', \"Hi\", \\r, 0x07), for buses")}},
                      {}),
      awaiting(Op::waveformCompare));
  // readOnly, as it only moves the view in the editor and leaves the file as it is. It answers at
  // once, so it goes through performNow.
  add("open_in_editor", "Open in editor", readOnly,
      "Shows a project file in Quarnel's editor, at a line if given (to point the user at something).",
      toolInputSchema({{"file", toolProperty("string", "Path relative to the project folder")},
                       {"line", toolProperty("integer", "Line number, from 1")}},
                      {"file"}),
      onMainThread(Op::openInEditor));
  // The move is written out because tools_ is a member: a plain return would copy all tools with
  // their schemas and handlers. The builder's list is left in an unspecified state, so build
  // shouldn't be called on it again.
  return std::move(tools_);
}

}  // namespace

// Keeps the entries in the order given and drops none. An empty vector gives the text [] and the
// structured value {"boards": []}, so a client finds the same shape in either case.
MCPToolOutput boardListResult(const std::vector<AgentOperations::BoardListEntry>& entries) {
  JSONValue list = JSONValue::array();
  for (const auto& e : entries)
    list.append(JSONValue::object({{"id", e.id}, {"name", e.name}, {"vendor", e.vendor}, {"part", e.part}}));
  // Clients accept only an object as structured content; the text keeps
  // the list the model reads.
  std::string text = list.encodedData();
  // The text had to be encoded before this line, because list is moved into the structured value
  // here and can't be relied on afterwards. Both forms therefore show the same entries.
  return MCPToolOutput{std::move(text), JSONValue::object({{"boards", std::move(list)}}), {}};
}

// Both pointers have to be set. The handlers use them without a test, and only when a tool is
// called, so a null one would go unnoticed while the catalog is built. The builder is a temporary
// and is gone when this returns.
std::vector<MCPTool> agentToolCatalog(std::shared_ptr<AgentOperations> operations,
                                      std::shared_ptr<Executor> mainThread) {
  return CatalogBuilder(std::move(operations), std::move(mainThread)).build();
}

// Makes a closed object: a misspelt argument, such as "timeout" for "timeoutS", fails the schema
// instead of being ignored without a word. Besides the arguments of a tool, image_rom uses it for
// its nested crop. The names in required aren't compared with properties, so a typing error there
// would demand an argument that no caller is allowed to send.
JSONValue toolInputSchema(std::vector<std::pair<std::string, JSONValue>> properties,
                          std::vector<std::string> required) {
  JSONValue schema = JSONValue::object({{"type", "object"},
                                        {"properties", JSONValue::object(std::move(properties))},
                                        {"additionalProperties", false}});
  // Left out when nothing is required, as older drafts of JSON Schema demand at least one name in
  // this list. An absent "required" means the same: every argument may be omitted.
  if (!required.empty()) schema.set("required", stringArray(required));
  return schema;
}

// The type is passed through as written and must be one of JSON Schema's names, such as "string",
// "integer", "number" or "boolean". Nothing checks it here, so a wrong name would only show when
// the schema is used.
JSONValue toolProperty(std::string_view type, std::string_view description) {
  return JSONValue::object({{"type", type}, {"description", description}});
}

const JSONValue& emptyInputSchema() {
  // Built at the first call and kept for the rest of the program, so the returned reference stays
  // valid; C++ makes this initialisation happen once even with several threads. With no properties
  // and additionalProperties false, {} is the only object that passes.
  static const JSONValue schema = toolInputSchema({}, {});
  return schema;
}

// The name is fixed at compile time by a macro. The result is a view that owns nothing, so the
// macro has to expand to text that lives as long as the program, as a string literal does.
std::string_view toolchainChangelogHost() { return QUARNEL_CHANGELOG_HOST; }

// The transparent comparator std::less<> allows a lookup by string_view or literal without making
// a std::string first.
const std::set<std::string, std::less<>>& approvalRequiredTools() {
  // A list kept by hand, not derived from the flags: each name here belongs to a tool marked
  // changes, but simulate or build have that mark and aren't listed. The names have to be spelled
  // exactly as in the add calls, since the compiler can't notice a difference and a renamed tool
  // would simply no longer be found in the set.
  static const std::set<std::string, std::less<>> names{
      "pin_states", "add_core", "la_arm", "la_read", "pin_assign", "clock_setup", "memory_setup", "fifo_setup",
      "filter_setup", "image_rom", "font_rom", "vin_set", "hdmi_capture", "serial", "hid_input", "hdmi_audio"};
  return names;
}

}  // namespace quarnel
