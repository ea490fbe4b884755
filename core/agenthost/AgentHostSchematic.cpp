// schematic_netlist: what a KiCad schematic connects, read from KiCad
// itself into a scratch folder and turned into Verilog as the import would,
// without writing anything into the project.

#include "agenthost/AgentHost.hpp"

#include "answers/AnswerEncoding.hpp"
#include "answers/SchematicNetlistAnswer.hpp"
#include "library/SchematicImport.hpp"
#include "mcp/ToolArguments.hpp"
#include "schematic/SchematicRules.hpp"
#include "support/Files.hpp"
#include "support/QuotedName.hpp"
#include "support/ReadableFile.hpp"
#include "support/ScratchFolder.hpp"
#include "support/TextCompare.hpp"
#include "support/TextLines.hpp"
#include "workspace/ProjectCoresModel.hpp"
#include "workspace/SchematicsModel.hpp"
#include "workspace/WorkspaceCapabilities.hpp"


namespace quarnel {

namespace {

namespace fs = std::filesystem;

MCPTool::Failure schematicFailure(std::string sentence) { return toolFailure(std::move(sentence)); }

// The schematic may lie anywhere, as the user's own KiCad projects do; only
// a regular file of a sensible size is handed to kicad-cli.
std::expected<fs::path, std::string> schematicOf(const ToolArguments& arguments, const Project& project,
                                                 const fs::path& folder, const fs::path& home) {
  // A "path" argument goes first; otherwise the project's single linked schematic is used. The
  // result is the path to export, or a sentence that tells the agent what to pass.
  std::string argument;
  if (auto given = arguments.nonEmptyText("path")) {
    argument = std::move(*given);
  } else {
    // A project without a list of schematics and one with an empty list are treated alike.
    const auto links = project.schematics.value_or(std::vector<SchematicLink>{});
    if (links.empty())
      return std::unexpected(std::string(
          "The project has no imported KiCad schematic. Pass \"path\" (a .kicad_sch, the root sheet), or ask the user "
          "to import one in Quarnel (Project ▸ Import KiCad Schematic…)."));
    // With several links none is picked silently: the message lists their paths so that the agent
    // can choose one.
    if (links.size() > 1) {
      std::vector<std::string> paths;
      for (const auto& link : links) paths.push_back(link.path);
      return std::unexpected("The project has several imported schematics; pass \"path\": " + joinedText(paths, ", ") + ".");
    }
    argument = links.front().path;
  }
  // The name is judged only up to the first null character, where C file functions stop reading:
  // "a.txt", a null and ".kicad_sch" counts as .txt and is refused. Without a null, find gives
  // npos and substr keeps the whole text.
  const fs::path named(argument.substr(0, argument.find('\0')));
  if (asciiLower(named.extension().string()) != ".kicad_sch")
    return std::unexpected(shownPath(named.filename().string()) + " isn't a KiCad schematic (.kicad_sch).");
  const auto opened = ReadableFile::openAnywhere(folder, argument, std::int64_t(KiCadNetlist::largestNetlist), home);
  if (!opened) return std::unexpected(opened.error().message());
  // The path comes from the file that was opened, not from the text given, and the export, the
  // module name and the link lookup all build on it.
  return fs::path(opened->identity().path);
}

}  // namespace

// Gives nullopt both when the link's file name is refused and when the file can't be read within
// the size limit.
std::optional<std::string> AgentHost::linkedSchematicText(const SchematicLink& link, const fs::path& projectFolder) {
  // The link comes from the project file: only a generated .v inside the
  // project is read, never a path that leads out of it.
  const auto path = SchematicLink::generatedFilePath(projectFolder, link.file);
  if (!path) return std::nullopt;
  auto text = readFileLimited(*path, KiCadNetlist::largestNetlist);
  return text ? std::optional(std::move(*text)) : std::nullopt;
}

// Arguments and project are resolved here, and the slow part, running the exporter and generating
// Verilog, is handed to runAside. Failures found before that call `done` directly.
void AgentHost::schematicNetlist(const Request& request, MCPTool::Completion done) {
  auto target = resolveProject(request.context.projectRoot);
  if (!target) return done(std::unexpected(MCPTool::Failure{target.error()}));
  // A copy, so that the folder and project used below don't depend on `target`.
  const ProjectFile file = target->projectFile();
  const auto folder = file.file.url.parent_path();
  const ToolArguments arguments(request.arguments);
  const auto schematic = schematicOf(arguments, file.project, folder, services_.home);
  if (!schematic) return done(std::unexpected(schematicFailure(schematic.error())));
  const auto workspace = target->workspace();
  // An open workspace supplies its own core library; otherwise the host's service does, if one is
  // set.
  auto library = workspace               ? capabilityOf<ProjectCoresModel>(*workspace).coreLibrary()
                 : services_.coreLibrary ? services_.coreLibrary()
                                         : nullptr;
  // The job dereferences `library` without a check, so a null one is replaced by an empty library.
  if (!library) library = std::make_shared<const CoreLibrary>();
  // An exporter set in services_ takes precedence over the one that runs KiCad.
  auto exporter =
      services_.exportSchematic ? services_.exportSchematic : SchematicsModel::kicadExporter(services_.defaults);
  // The job may outlive this call, so it captures values and neither `this` nor `request`. It is
  // mutable because `done` is moved out of it at the end.
  runAside(request.stop, [schematic = *schematic, folder, project = file.project, library, exporter,
                          net = arguments.nonEmptyText("net"), part = arguments.nonEmptyText("part"),
                          done = std::move(done)](std::stop_token stop) mutable -> std::function<void()> {
    // Called on the spot, so that each early return below becomes the answer and a single place
    // delivers it, whether the export failed or succeeded.
    auto answer = [&]() -> MCPTool::Result {
      // Must stay in scope until the netlist has been read, since the exporter writes into this
      // folder.
      auto scratch = ScratchFolder::make("quarnel-schematic-");
      if (!scratch) return std::unexpected(schematicFailure("The netlist KiCad wrote couldn't be read: " + scratch.error().message()));
      const auto netlistFile = scratch->path() / "netlist.xml";
      // The stop token goes along, so that a cancelled request can also end the export.
      if (auto exported = exporter(schematic, netlistFile, stop); !exported) return std::unexpected(schematicFailure(exported.error()));
      const auto text = readFileLimited(netlistFile, KiCadNetlist::largestNetlist + 1);
      if (!text) return std::unexpected(schematicFailure("The netlist KiCad wrote couldn't be read: it is missing or too large."));
      const auto netlist = KiCadNetlist::parse(*text);
      if (!netlist) return std::unexpected(schematicFailure("The netlist KiCad wrote couldn't be read: " + netlist.error().message()));
      // The module is named after the file without its extension: amp.kicad_sch starts from "amp",
      // which verilogIdentifier then makes fit for Verilog.
      const auto module = verilogIdentifier(schematic.stem().string(), "schematic");
      const auto models = CoreLibrary::schematicModels(library->cores);
      const auto result = SchematicToVerilog::generate(module, *netlist, models);
      // Links are compared with this form of the path, so a schematic counts as linked only if its
      // stored path is spelled the same.
      const auto relative = SchematicImport::relativePath(schematic, folder);
      std::optional<SchematicLink> link;
      for (const auto& linked : project.schematics.value_or(std::vector<SchematicLink>{}))
        if (linked.path == relative) link = linked;
      // The Verilog generated earlier is read only for a linked schematic, and passed on beside
      // the fresh result. Without a link, or if that file can't be read, it stays empty.
      const auto current = link ? linkedSchematicText(*link, folder) : std::nullopt;
      const auto answer = AgentSummary::schematicNetlist(*netlist, result, models, relative, link, current, net, part);
      if (!answer) return std::unexpected(schematicFailure(answer.error().message()));
      return checkedResult(encodeJson(*answer));
    }();
    // The job doesn't call `done` itself: it returns a function that owns both the callback and
    // the answer. Both are moved out when it runs, so it must run only once.
    return [done = std::move(done), answer = std::move(answer)]() mutable { done(std::move(answer)); };
  });
}

}  // namespace quarnel
