#pragma once
// A host and, when a test opens one, a window over an iCE40 project whose
// tools the test chooses; tool calls go through the server's checks of
// their arguments and the catalogue's handlers, as an agent's do.

#include "AgentHostFixture.hpp"
#include "workspace/FilesModel.hpp"
#include "workspace/WorkspaceModel.hpp"
#include "workspace/WorkspaceTestSupport.hpp"

#include <map>
#include <stop_token>

namespace quarnel::test {

class AgentHostToolsFixture : public AgentHostFixture {
 protected:
  using Op = AgentOperations::Operation;
  using AgentHostFixture::start;

  void writeProject(const std::string& device = "hx1k", const std::string& package = "tq144") {
    folder = temp.path() / "blinky";
    temp.write("blinky/src/blinky.v", "module blinky(input clk, output led);\n  assign led = clk;\nendmodule\n");
    temp.write("blinky/constraints/board.pcf", "set_io clk 21\nset_io led 99\n");
    auto project = Project::newProject("Blinky", {"ice40", device, package, std::nullopt}, ConstraintFormat::pcf,
                                       "blinky", std::nullopt);
    ASSERT_TRUE(ProjectFile::save(project, folder / "blinky.quarnel"));
  }

  /// The host with the chosen tools and the shipped device database.
  std::shared_ptr<AgentHost> makeHost(bool withDatabase = true) {
    auto s = services();
    s.makeResolver = [this] { return resolver(); };
    if (withDatabase) s.database = &*DeviceDatabase::shared();
    return AgentHost::create(s);
  }
  virtual ToolResolver resolver() const { return resolverOf(tools); }

  /// A window of the project, loaded, seen by the host; its tools are the
  /// test's unless `s` names others.
  std::shared_ptr<WorkspaceModel> openWindow(WorkspaceModel::Services s = {}) {
    if (!s.makeResolver) s.makeResolver = [this] { return resolver(); };
    auto model = WorkspaceModel::create(folder, *main, s);
    bool loaded = false;
    model->reloadTree([&] { loaded = true; });
    EXPECT_TRUE(pump([&] { return loaded; }));
    open.push_back(model);
    return model;
  }

  AgentOperations::Request request(Op operation, JSONValue arguments = JSONValue::object(),
                                   std::optional<AgentOperations::BuildStop> stopAfter = std::nullopt) {
    return {.operation = operation, .arguments = std::move(arguments), .context = {folder}, .stopAfter = stopAfter};
  }
  /// Starts a call; its result appears in the returned slot.
  std::shared_ptr<std::optional<MCPTool::Result>> start(AgentHost& host, AgentOperations::Request request) {
    auto slot = std::make_shared<std::optional<MCPTool::Result>>();
    dispatch(host, std::move(request), [slot](MCPTool::Result result) { *slot = std::move(result); });
    return slot;
  }
  MCPTool::Result call(AgentHost& host, AgentOperations::Request request,
                       std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    auto slot = start(host, std::move(request));
    EXPECT_TRUE(pump([&] { return slot->has_value(); }, limit));
    return slot->value_or(std::unexpected(MCPTool::Failure{Cancelled{}}));
  }
  bool pump(const std::function<bool()>& ready, std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return quarnel::test::pumpUntil(*main, ready, limit);
  }
  bool serveUntil(const std::function<bool()>& ready, std::chrono::milliseconds limit) override { return pump(ready, limit); }
  /// The answer's record, or the failure's sentence as a string value.
  static JSONValue answer(const MCPTool::Result& result) {
    if (!result) return JSONValue(result.error().message());
    return result->structured.value_or(JSONValue());
  }
  static std::string field(const JSONValue& record, std::string_view key) {
    auto value = record.member(key);
    return value ? (value->stringValue() ? *value->stringValue() : value->encodedData()) : "(absent)";
  }

  void tool(const std::string& name, const std::string& body) { tools[name] = writeTool(temp, name, body); }

  /// The shipped iCE40 example as the project, for suites that run the
  /// installed tools.
  void copyBlinkyExample() {
    folder = temp.path() / "blinky";
    std::filesystem::copy(std::filesystem::path(QUARNEL_TESTS_DIR) / "../examples/ice40-blinky", folder,
                          std::filesystem::copy_options::recursive);
  }
  /// The tools Debian installs in /usr/bin and nothing else.
  static ToolResolver installedTools() {
    ToolResolver resolver;
    resolver.wellKnownFolders = {"/usr/bin"};
    resolver.pathFolders = {};
    return resolver;
  }

  /// Answers the window's Add Files sheets as a user who copies what is shown.
  static ObserverList::Subscription copyWhatIsShown(const std::shared_ptr<WorkspaceModel>& window) {
    return window->importRequest.observe([weak = std::weak_ptr(window)] {
      const auto model = weak.lock();
      if (!model || !model->importRequest.get()) return;
      const auto request = *model->importRequest.get();
      const auto plan = *model->files().importPlan(request, {request.choices, request.resolutions});
      model->files().copyImport(plan, [weak, plan](std::optional<std::string> failure) {
        if (const auto model = weak.lock(); model && !failure)
          model->answerImport(ImportOutcome{ImportOutcome::Copied{plan}});
      });
    });
  }

  std::filesystem::path folder;
  std::map<std::string, std::filesystem::path> tools;
};

}  // namespace quarnel::test
