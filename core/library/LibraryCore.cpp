/*
 * Loads one core from a pack, checks it and writes the text that instantiates it. load() takes the
 * manifest first, then the files of the core's folder, the modules in its sources, the testbenches
 * and the interface of the top module, and it returns at the first failure, which message() turns
 * into text. checkPorts compares the manifest with the parsed top module. instantiationText works
 * from the manifest alone, so it is those checks that tie the text it writes to the real module.
 */
#include "library/LibraryCore.hpp"

#include "boards/BoardDefinition.hpp"
#include "library/SPDXLicence.hpp"
#include "packs/PackManifest.hpp"
#include "schematic/SchematicPartModel.hpp"
#include "support/Utf8.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace quarnel {
namespace {

using Failure = LibraryCore::Failure;
using Direction = CoreManifest::Port::Direction;

// Include files (vh, svh) and memory files (hex, mem) may belong to a core but don't count as
// sources: they are not parsed, and they alone don't satisfy the need for RTL or a testbench.
bool isSource(std::string_view path) {
  const auto ext = PackLoader::lowerExtension(path);
  return ext == "v" || ext == "sv";
}

// C0 and C1 controls, DEL and the Unicode line and paragraph separators
// would end a "//" comment that the text is copied into.
bool holdsControlCharacter(std::string_view text) {
  // The text is decoded first because the bytes 0x80 to 0x9F also occur inside ordinary UTF-8
  // letters: "À" is 0xC3 0x80, and a test on bytes would refuse it.
  return std::ranges::any_of(Utf8::decode(text), [](char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
  });
}

// No empty, "." or ".." piece, nothing absolute, no NUL or backslash: a
// core's path is later joined to a project folder.
bool isPlainRelativePath(std::string_view path) {
  // The test for an empty path must come first, since front() needs a character.
  if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos ||
      path.find('\\') != std::string_view::npos)
    return false;
  std::size_t start = 0;
  while (true) {
    // After the last slash find gives npos, and min turns that into the length, so the last piece
    // is tested like the others. "rtl/../x.v" fails at its second piece, and "rtl/" at the empty
    // piece behind the slash.
    const auto end = std::min(path.find('/', start), path.size());
    const auto piece = path.substr(start, end - start);
    if (piece.empty() || piece == "." || piece == "..") return false;
    if (end == path.size()) return true;
    start = end + 1;
  }
}

// An unknown direction stays empty. It equals no declared direction, so checkDeclaredPort reports
// it as a direction issue, shown as "none".
std::optional<Direction> manifestDirection(std::optional<VerilogStructure::Port::Direction> direction) {
  if (!direction) return std::nullopt;
  switch (*direction) {
    case VerilogStructure::Port::Direction::input: return Direction::in;
    case VerilogStructure::Port::Direction::output: return Direction::out;
    case VerilogStructure::Port::Direction::inout: return Direction::inout;
  }
  return std::nullopt;
}

// Bounds so far apart that the width does not fit count as unknown.
std::optional<std::int64_t> rtlWidth(std::int64_t msb, std::int64_t lsb) {
  // The bounds may come in either order: [7:0] and [0:7] both give 8. The difference of two
  // distant bounds can overflow, and so can the one added to it, which is why the largest span is
  // refused as well.
  std::int64_t span = 0;
  if (__builtin_sub_overflow(std::max(msb, lsb), std::min(msb, lsb), &span) ||
      span == std::numeric_limits<std::int64_t>::max())
    return std::nullopt;
  return span + 1;
}

std::optional<Failure> checkDeclaredPort(const std::string& core, const CoreManifest::Port& declared,
                                         const VerilogStructure::Module& module) {
  const auto rtl = std::ranges::find(module.ports, declared.name, &VerilogStructure::Port::name);
  const auto portFailure = [&](LibraryCore::PortIssue issue) {
    return Failure{Failure::Port{core, declared.name, std::move(issue)}};
  };
  if (rtl == module.ports.end()) return portFailure({LibraryCore::PortIssue::NotInRTL{}});
  const auto direction = manifestDirection(rtl->direction);
  if (direction != declared.dir) return portFailure({LibraryCore::PortIssue::Direction{declared.dir, direction}});
  if (rtl->range) {
    // A range whose bounds are not both known as numbers can't be compared, so the port passes
    // with the width the manifest declares.
    if (!rtl->msb || !rtl->lsb) return std::nullopt;
    const auto width = rtlWidth(*rtl->msb, *rtl->lsb);
    if (width && *width != declared.bits()) return portFailure({LibraryCore::PortIssue::Width{declared.bits(), *width}});
  } else if (declared.width && *declared.width != 1) {
    // A port without a range has one bit, so a manifest that gives no width or a width of 1 agrees
    // with it; any other width fails.
    return portFailure({LibraryCore::PortIssue::Width{*declared.width, 1}});
  }
  return std::nullopt;
}

bool hasPort(const CoreManifest& manifest, std::string_view name) {
  return std::ranges::find(manifest.ports, name, &CoreManifest::Port::name) != manifest.ports.end();
}

// Needs manifest.schematic to be set, which checkPorts tests before the call. A failure carries an
// empty pin when the bad value is a part, a port from the lists or a parameter, not the target of
// a pin.
std::optional<Failure> checkSchematic(const CoreManifest& manifest) {
  const auto& package = *manifest.schematic;
  const auto fail = [&](std::string pin, std::string value) {
    return Failure{Failure::Schematic{manifest.id, std::move(pin), std::move(value)}};
  };
  // A part must be spelled just as logicPartNumber returns it, because
  // CoreLibrary::schematicModels uses this text as the key; another spelling would be filed under
  // a key of its own.
  for (const auto& part : package.parts)
    if (SchematicPartModel::logicPartNumber(part) != part) return fail("", part);
  for (const auto& [pin, port] : package.pins)
    if (!hasPort(manifest, port)) return fail(pin, port);
  // Clocks and asynchronous inputs name ports of the core, not pins of the part, so one check
  // serves both lists.
  std::vector<std::string> ports = package.clocks.value_or(std::vector<std::string>{});
  std::ranges::copy(package.asyncInputs.value_or(std::vector<std::string>{}), std::back_inserter(ports));
  for (const auto& port : ports)
    if (!hasPort(manifest, port)) return fail("", port);
  if (package.oneShot) {
    // value_or returns a new vector; binding it to a const reference keeps it alive until the end
    // of the block, where the iterators into it are used.
    const auto& parameters = manifest.parameters.value_or(std::vector<CoreManifest::Parameter>{});
    if (std::ranges::find(parameters, package.oneShot->parameter, &CoreManifest::Parameter::name) == parameters.end())
      return fail("", package.oneShot->parameter);
  }
  return std::nullopt;
}

std::optional<Failure> checkParameter(const std::string& core, const CoreManifest::Parameter& declared,
                                      const VerilogStructure::Module& module) {
  // A parameter is present in the source when the parser holds a number or an expression for it.
  // The declared default is compared with a number alone, so for a parameter known just as an
  // expression it goes unchecked.
  const auto value = module.parameters.find(declared.name);
  const bool asExpression = std::ranges::find(module.parameterExpressions, declared.name,
                                              &VerilogStructure::ParameterExpression::name) !=
                            module.parameterExpressions.end();
  if (value == module.parameters.end() && !asExpression)
    return Failure{Failure::Parameter{core, declared.name, {LibraryCore::ParameterIssue::NotInRTL{}}}};
  if (declared.defaultValue && value != module.parameters.end() && *declared.defaultValue != value->second)
    return Failure{Failure::Parameter{
        core, declared.name, {LibraryCore::ParameterIssue::DefaultValue{*declared.defaultValue, value->second}}}};
  return std::nullopt;
}

// The files of a core are kept by paths relative to its folder, while failures name them by their
// path in the pack.
std::string packPath(std::string_view id, std::string_view relative) {
  return fmt::format("cores/{}/{}", id, relative);
}

std::string issueText(const LibraryCore::PortIssue& issue) {
  return std::visit(
      [](const auto& i) -> std::string {
        using I = std::decay_t<decltype(i)>;
        if constexpr (std::is_same_v<I, LibraryCore::PortIssue::Direction>)
          return fmt::format("direction(declared: {}, rtl: {})", jsonName(i.declared),
                             i.rtl ? jsonName(*i.rtl) : std::string_view("none"));
        else if constexpr (std::is_same_v<I, LibraryCore::PortIssue::Width>)
          return fmt::format("width(declared: {}, rtl: {})", i.declared, i.rtl);
        else if constexpr (std::is_same_v<I, LibraryCore::PortIssue::NotInRTL>) return "notInRTL";
        else return "undeclared";
      },
      issue.issue);
}

std::string issueText(const LibraryCore::ParameterIssue& issue) {
  if (const auto* d = std::get_if<LibraryCore::ParameterIssue::DefaultValue>(&issue.issue))
    return fmt::format("defaultValue(declared: {}, rtl: {})", d->declared, d->rtl);
  return "notInRTL";
}

}  // namespace

std::string LibraryCore::Failure::message() const {
  // The debug format puts the text in quotes and escapes it, so a line break or a quote in a path
  // or version doesn't break up the message.
  const auto q = [](std::string_view text) { return fmt::format("{:?}", text); };
  // The last branch takes whatever the tests before it left over, which is the schematic failure.
  // A new alternative needs its own branch ahead of it.
  return std::visit(
      [&](const auto& r) -> std::string {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, Invalid>) return fmt::format("invalid({}, {})", q(r.path), q(r.reason));
        else if constexpr (std::is_same_v<R, UnsupportedSchema>) return fmt::format("unsupportedSchema({}, {})", q(r.path), r.schema);
        else if constexpr (std::is_same_v<R, IdMismatch>) return fmt::format("idMismatch({})", q(r.path));
        else if constexpr (std::is_same_v<R, InvalidVersion>) return fmt::format("invalidVersion({}, {})", q(r.core), q(r.version));
        else if constexpr (std::is_same_v<R, MissingLicence>) return fmt::format("missingLicence({})", q(r.core));
        else if constexpr (std::is_same_v<R, ControlCharacter>) return fmt::format("controlCharacter({}, {})", q(r.core), q(r.field));
        else if constexpr (std::is_same_v<R, NotText>) return fmt::format("notText({})", q(r.path));
        else if constexpr (std::is_same_v<R, UnexpectedFile>) return fmt::format("unexpectedFile({})", q(r.path));
        else if constexpr (std::is_same_v<R, NoRTL>) return fmt::format("noRTL({})", q(r.core));
        else if constexpr (std::is_same_v<R, NoTestbench>) return fmt::format("noTestbench({})", q(r.core));
        else if constexpr (std::is_same_v<R, TestbenchName>) return fmt::format("testbenchName({})", q(r.path));
        else if constexpr (std::is_same_v<R, TopNotFound>) return fmt::format("topNotFound({}, {})", q(r.core), q(r.top));
        else if constexpr (std::is_same_v<R, Port>) return fmt::format("port({}, {}, {})", q(r.core), q(r.port), issueText(r.issue));
        else if constexpr (std::is_same_v<R, Parameter>) return fmt::format("parameter({}, {}, {})", q(r.core), q(r.parameter), issueText(r.issue));
        else if constexpr (std::is_same_v<R, DuplicateModule>) return fmt::format("duplicateModule({}, [{}])", q(r.module), fmt::join(r.cores, ", "));
        else return fmt::format("schematic({}, {}, {})", q(r.core), q(r.pin), q(r.value));
      },
      reason);
}

// Inside "rtl/" and "tb/" the extension decides, at any depth. Outside them "README.md" passes,
// and so does any name at the top that starts with "LICENSE", such as "LICENSE-MIT", but not
// "docs/LICENSE".
bool LibraryCore::isAllowedFile(std::string_view path) {
  if (!isPlainRelativePath(path)) return false;
  if (path.starts_with("rtl/") || path.starts_with("tb/")) {
    static const std::set<std::string, std::less<>> allowed = {"v", "sv", "vh", "svh", "hex", "mem"};
    return allowed.contains(PackLoader::lowerExtension(path));
  }
  if (path == "README.md") return true;
  return path.find('/') == std::string_view::npos && path.starts_with("LICENSE");
}

std::optional<LibraryCore::Failure> LibraryCore::checkPorts(const CoreManifest& manifest,
                                                            const VerilogStructure::Module& module) {
  // When several things are wrong, this order decides which is reported: declared ports, ports the
  // manifest leaves out, the schematic, then the parameters.
  for (const auto& port : manifest.ports)
    if (auto failure = checkDeclaredPort(manifest.id, port, module)) return failure;
  // The manifest may leave out a port marked as conditional. Any other port must be listed,
  // because instantiationText connects the manifest's ports alone and would leave it open.
  for (const auto& port : module.ports)
    if (!port.isConditional && !hasPort(manifest, port.name))
      return Failure{Failure::Port{manifest.id, port.name, {PortIssue::Undeclared{}}}};
  if (manifest.schematic)
    if (auto failure = checkSchematic(manifest)) return failure;
  // This goes one way: a parameter the source has and the manifest doesn't name is no failure.
  for (const auto& parameter : manifest.parameters.value_or(std::vector<CoreManifest::Parameter>{}))
    if (auto failure = checkParameter(manifest.id, parameter, module)) return failure;
  return std::nullopt;
}

std::expected<LibraryCore, LibraryCore::Failure> LibraryCore::load(std::string_view folderName,
                                                                   std::string_view manifestPath, const Pack& pack) {
  const auto fail = [](auto reason) { return std::unexpected(Failure{std::move(reason)}); };
  const auto entry = pack.contents.find(std::string(manifestPath));
  // A manifest the pack doesn't hold is read as empty text, so it takes the path of a broken
  // manifest and needs no failure of its own.
  const std::string_view bytes = entry == pack.contents.end() ? std::string_view() : entry->second;
  // Probed before decoding, because a manifest of a later schema may lack members that decode
  // requires and would then be reported as invalid instead of unsupported.
  if (auto schema = probeSchemaText(bytes); schema && *schema >= 2)
    return fail(Failure::UnsupportedSchema{std::string(manifestPath), *schema});
  auto manifest = CoreManifest::decode(bytes);
  if (!manifest) return fail(Failure::Invalid{std::string(manifestPath), manifest.error().description()});
  const std::string& id = manifest->id;
  // The id has to equal the folder name because the prefix built from it below is what finds the
  // core's files.
  if (id != folderName || !BoardDefinition::isValidID(id)) return fail(Failure::IdMismatch{std::string(manifestPath)});
  if (!isSafeVersionString(manifest->version)) return fail(Failure::InvalidVersion{id, manifest->version});
  if (SPDXLicence::trimmed(manifest->licence).empty()) return fail(Failure::MissingLicence{id});
  // Each text is paired with its field name so that the failure can say which of the two was
  // refused.
  for (const auto& [field, text] : {std::pair{"licence", &manifest->licence}, std::pair{"name", &manifest->name}})
    if (holdsControlCharacter(*text)) return fail(Failure::ControlCharacter{id, field});

  // The manifest is copied and not moved, since `id` refers into it and the checks below still
  // read it.
  LibraryCore core{*manifest, pack.manifest.id, pack.manifest.version, {}, {}};
  const std::string prefix = "cores/" + id + "/";
  // The contents are sorted by path, so the files of one folder lie side by side from the lower
  // bound on, and the loop can stop at the first that doesn't fit. The slash that ends the prefix
  // keeps the files of "uart2" out of the core "uart".
  for (auto it = pack.contents.lower_bound(prefix); it != pack.contents.end() && it->first.starts_with(prefix); ++it) {
    // The manifest lies in the same folder but isAllowedFile doesn't accept it, so it must be
    // skipped before that test.
    if (it->first == manifestPath) continue;
    const auto relative = std::string_view(it->first).substr(prefix.size());
    if (!isAllowedFile(relative)) return fail(Failure::UnexpectedFile{it->first});
    if (!Utf8::isValid(it->second)) return fail(Failure::NotText{it->first});
    core.files.emplace(relative, it->second);
  }

  std::vector<VerilogStructure::Module> rtlModules;
  bool hasSource = false;
  for (const auto& [path, text] : core.files) {
    // The modules of all RTL sources are gathered in one list, so the top module may stand in any
    // of them. Testbench modules stay out of it and can't be taken for the top.
    if (!path.starts_with("rtl/") || !isSource(path)) continue;
    hasSource = true;
    std::ranges::move(VerilogStructure::parseText(std::string_view(text)).modules, std::back_inserter(rtlModules));
  }
  // A source that holds no module gets past this test and fails further down, when the top module
  // is looked up.
  if (!hasSource) return fail(Failure::NoRTL{id});

  std::vector<std::string> testbenches;
  // Include and memory files beside the testbenches may have any name; the rule for names below
  // concerns sources.
  for (const auto& path : core.testbenchFiles())
    if (isSource(path)) testbenches.push_back(path);
  if (testbenches.empty()) return fail(Failure::NoTestbench{id});
  for (const auto& path : testbenches) {
    // Just the extension is cut off, since only the end of the name is tested: "tb/uart_tb.v"
    // becomes "tb/uart_tb" and passes, "tb/uart.v" does not.
    const auto name = std::string_view(path).substr(0, path.rfind('.'));
    if (!name.ends_with("_tb")) return fail(Failure::TestbenchName{packPath(id, path)});
  }

  // If two sources define the top module, the one whose path sorts first is checked, because the
  // files are walked in the order of their paths.
  const auto top = std::ranges::find(rtlModules, manifest->top, &VerilogStructure::Module::name);
  if (top == rtlModules.end()) return fail(Failure::TopNotFound{id, manifest->top});
  if (auto failure = checkPorts(*manifest, *top)) return std::unexpected(std::move(*failure));

  // The set sorts the names and drops repeats, so a module that stands in two files is listed
  // once.
  std::set<std::string> names;
  for (const auto& module : rtlModules) names.insert(module.name);
  core.modules.assign(names.begin(), names.end());
  return core;
}

namespace {

// The value of a parameter the manifest derives from the clock, with the
// comment that says where it comes from.
std::optional<std::pair<std::string, std::string>> clockDerivedValue(const CoreManifest::Parameter& parameter,
                                                              std::optional<double> clockMHz) {
  // The negated comparison turns away NaN along with zero and negative clocks.
  if (!parameter.fromClock || !clockMHz || !(*clockMHz > 0)) return std::nullopt;
  // valueAt takes hertz while comment takes megahertz. A clock of 48 with a rate of 115200 gives
  // the value "417" and the comment "48 MHz / 115200 Hz".
  const auto value = parameter.fromClock->valueAt(*clockMHz * 1e6);
  if (!value) return std::nullopt;
  return std::pair{std::to_string(*value), parameter.fromClock->comment(*clockMHz)};
}

}  // namespace

std::string LibraryCore::instantiationText(const std::optional<std::string>& instanceName,
                                           const std::map<std::string, std::string>& parameterValues,
                                           std::string_view indentation, std::string_view clock,
                                           std::optional<double> clockMHz) const {
  const auto& top = manifest.top;
  const std::string instance = instanceName.value_or("u_" + top);
  // This pads by bytes, but columns are counted in code points, so callers add the difference to
  // the width. A name of 5 bytes and 4 code points in a column of 6 is padded to 7 bytes, which is
  // two blanks.
  const auto padded = [](std::string text, std::size_t width) {
    text.resize(std::max(text.size(), width), ' ');
    return text;
  };
  const auto longest = [](const auto& items, auto length) {
    std::size_t width = 0;
    for (const auto& item : items) width = std::max(width, length(item));
    return width;
  };
  std::vector<std::string> lines;
  // The nets it connects are declared at their widths, so that a paste
  // makes no implicit one-bit nets; the clock ports take the design's clock.
  for (const auto& port : manifest.ports)
    if (!isClockPort(port))
      lines.push_back("wire " + (port.bits() >= 2 ? fmt::format("[{}:0] ", port.bits() - 1) : std::string()) +
                      port.name + ";");
  // The blank line parts the wires from the instance; a core without wires to declare gets none.
  if (!lines.empty()) lines.emplace_back();
  const auto& parameters = manifest.parameters.value_or(std::vector<CoreManifest::Parameter>{});
  if (parameters.empty()) {
    lines.push_back(top + " " + instance + " (");
  } else {
    lines.push_back(top + " #(");
    const auto width = longest(parameters, [](const auto& p) { return Utf8::decode(p.name).size(); });
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      const auto& p = parameters[i];
      const auto given = parameterValues.find(p.name);
      // A value from the caller comes first and stops the derivation, so no clock comment stands
      // beside a value that the clock didn't give. Then come the derived value and the manifest's
      // default. With none of them a Verilog comment takes the place of the value and marks it as
      // still to be set.
      const auto derived = given == parameterValues.end() ? clockDerivedValue(p, clockMHz) : std::nullopt;
      const std::string value = given != parameterValues.end() ? given->second
                                : derived                   ? derived->first
                                : p.defaultValue            ? std::to_string(*p.defaultValue)
                                                            : "/* required */";
      // The comma has to stand before the trailing comment, as "//" would swallow it. The last
      // parameter gets none.
      lines.push_back("    ." + padded(p.name, p.name.size() + width - Utf8::decode(p.name).size()) + " (" + value +
                      ")" + (i + 1 < parameters.size() ? "," : "") + (derived ? "  // " + derived->second : ""));
    }
    lines.push_back(") " + instance + " (");
  }
  const auto& ports = manifest.ports;
  const auto nameWidth = longest(ports, [](const auto& p) { return Utf8::decode(p.name).size(); });
  // The connections are built in full first, commas included, because the widest of them sets the
  // column where the direction comments start.
  std::vector<std::string> bodies;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const auto& name = ports[i].name;
    // With an empty `clock` a clock port is connected to its own name like the other ports.
    const auto signal = !clock.empty() && isClockPort(ports[i]) ? std::string(clock) : name;
    bodies.push_back("    ." + padded(name, name.size() + nameWidth - Utf8::decode(name).size()) + " (" + signal + ")" +
                     (i + 1 < ports.size() ? "," : ""));
  }
  const auto bodyWidth = longest(bodies, [](const auto& b) { return Utf8::decode(b).size(); });
  for (std::size_t i = 0; i < ports.size(); ++i) {
    std::string line = padded(bodies[i], bodies[i].size() + bodyWidth - Utf8::decode(bodies[i]).size());
    line += "  // " + std::string(jsonName(ports[i].dir));
    // A port of 8 bits is shown as [7:0], one of a single bit without a range.
    if (ports[i].bits() >= 2) line += fmt::format(" [{}:0]", ports[i].bits() - 1);
    lines.push_back(std::move(line));
  }
  lines.push_back(");");
  std::string text;
  // Empty lines get no indentation, so the text holds no lines of blanks alone, and each line, the
  // last included, ends with a line break.
  for (const auto& line : lines) text += (line.empty() ? std::string() : std::string(indentation) + line) + "\n";
  return text;
}

// instantiationText asks this twice, once to leave out the wire and once to connect the design's
// clock; both must agree, or the clock port would end up with a stray or missing net. A clock bus
// or a clock output doesn't count.
bool LibraryCore::isClockPort(const CoreManifest::Port& port) {
  return port.dir == CoreManifest::Port::Direction::in && port.bits() == 1 &&
         VerilogStructure::Port::isClockName(port.name);
}

std::optional<std::string> LibraryCore::readme() const {
  const auto it = files.find("README.md");
  return it == files.end() ? std::nullopt : std::optional(it->second);
}

// The files are sorted, so the paths with the prefix follow each other and the loop ends at the
// first without it. The paths come back in ascending order with the prefix still on them.
std::vector<std::string> LibraryCore::filesWithPrefix(std::string_view prefix) const {
  std::vector<std::string> paths;
  for (auto it = files.lower_bound(std::string(prefix)); it != files.end() && it->first.starts_with(prefix); ++it)
    paths.push_back(it->first);
  return paths;
}

}  // namespace quarnel
