#include "agenthost/AgentHost.hpp"

#include "agenthost/PNGImageCodec.hpp"
#include "mcp/AgentToolCatalog.hpp"
#include "mcp/MCPEndpointLocation.hpp"
#include "support/Files.hpp"
#include "support/SerialQueue.hpp"
#include "support/UserFolders.hpp"
#include "workspace/WorkspaceModel.hpp"
#include "workspace/WorkspaceRegistry.hpp"

#include <unistd.h>

#include <utility>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

std::string shippedInstructions() {
  auto text = readFile(resourcesFolder() / "AgentInstructions.txt");
  if (!text) return {};
  while (!text->empty() && text->back() == '\n') text->pop_back();
  return std::move(*text);
}

AgentHost::Services completed(AgentHost::Services services) {
  if (services.endpointLocation.empty()) services.endpointLocation = mcpEndpointFilePath();
  if (!services.workspaces) services.workspaces = [] { return WorkspaceRegistry::shared().all(); };
  if (!services.board && services.boards)
    services.board = [boards = services.boards](const std::string& id) -> std::optional<BoardLibrary::Entry> {
      const auto library = boards();
      const auto* entry = library ? library->entry(id) : nullptr;
      return entry ? std::optional(*entry) : std::nullopt;
    };
  if (!services.makeResolver)
    services.makeResolver = [] {
      ToolResolver resolver;
      resolver.wellKnownFolders = ToolResolver::defaultWellKnownFolders();
      return resolver;
    };
  if (!services.remoteHost)
    services.remoteHost = [defaults = services.defaults]() -> std::optional<RemoteHost> {
      return defaults ? RemoteHost::load(*defaults) : std::nullopt;
    };
  if (services.home.empty()) services.home = homeFromPasswordDatabase();
  if (services.version.empty()) services.version = QUARNEL_VERSION;
  if (!services.instructions) services.instructions = shippedInstructions();
  if (!services.describeProject) services.describeProject = &AgentHost::projectInfoAnswer;
  if (!services.imageCodec) services.imageCodec = std::make_shared<PNGImageCodec>();
  if (!services.listen) services.listen = [](MCPHTTPServer& server) { return server.start(); };
  return services;
}

bool storedSwitch(const SettingsStore* defaults) {
  if (!defaults) return true;
  const auto value = defaults->value(AgentHost::enabledKey);
  return value && value->is_boolean() ? value->get<bool>() : true;
}

}  // namespace

// The catalog's way to the host. It holds the host weakly: the host holds
// the server description, which holds the catalog.
class AgentHost::Operations final : public AgentOperations {
 public:
  explicit Operations(std::weak_ptr<AgentHost> host) : host_(std::move(host)) {}
  void perform(Request request, MCPTool::Completion done) override {
    if (auto host = host_.lock()) return host->perform(std::move(request), std::move(done));
    done(std::unexpected(MCPTool::Failure{Cancelled{}}));
  }
  MCPTool::Result performNow(const Request& request) override {
    if (auto host = host_.lock()) return host->performNow(request);
    return std::unexpected(MCPTool::Failure{Cancelled{}});
  }
  std::vector<BoardListEntry> boardList() override {
    auto host = host_.lock();
    return host ? host->boardList() : std::vector<BoardListEntry>{};
  }

 private:
  std::weak_ptr<AgentHost> host_;
};

const ProjectFile& AgentHost::Target::projectFile() const {
  return std::visit([](const auto& target) -> const ProjectFile& { return target.project; }, value);
}

std::shared_ptr<WorkspaceModel> AgentHost::Target::workspace() const {
  const auto* window = std::get_if<Workspace>(&value);
  auto model = window ? window->model.lock() : nullptr;
  return model && !model->isClosed() ? model : nullptr;
}

std::string AgentHost::projectKey(const ProjectFile& file) { return normalisedPath(file.file.url.parent_path()); }

void AgentHost::runAside(std::stop_token stop, std::function<std::function<void()>(std::stop_token)> work) {
  const auto id = nextRun_++;
  runs_.emplace(id, std::jthread([weak = weak_from_this(), main = services_.mainThread, id, stop, work = std::move(work)](
                                     std::stop_token hostGone) {
    std::stop_source either;
    const std::stop_callback byCall(stop, [&] { either.request_stop(); });
    const std::stop_callback byHost(hostGone, [&] { either.request_stop(); });
    auto finish = work(either.get_token());
    main->post([weak, id, finish = std::move(finish)] {
      if (auto host = weak.lock()) host->runs_.erase(id);
      finish();
    });
  }));
}

AgentHost::AgentHost(Services services)
    : isEnabled(storedSwitch(services.defaults)),
      services_(completed(std::move(services))),
      listener_(std::make_unique<SerialQueue>("agent-host-listener")),
      probes_(std::make_unique<SerialQueue>("agent-host-probes")),
      probed_(std::make_shared<std::map<fs::path, std::string>>()) {}

std::shared_ptr<AgentHost> AgentHost::create(Services services) {
  return std::shared_ptr<AgentHost>(new AgentHost(std::move(services)));
}

AgentHost::~AgentHost() {
  // Pending probes end at once instead of running out their time limit.
  stopProbes_.request_stop();
  probes_.reset();
  listener_.reset();
  if (server.get()) server.get()->stop();
}

void AgentHost::setEnabled(bool value, std::function<void()> done) {
  isEnabled.set(value);
  if (services_.defaults) services_.defaults->set(enabledKey, value);
  if (value) return startServer(std::move(done));
  stopServer();
  if (done) done();
}

// Start and stop both run on the main thread; only the listener's start
// leaves it. Each start has a number: a stop or a newer start makes the
// pending one stale, and a stale listener is closed when it reports, so no
// server ever runs without its endpoint file and no second one appears.
void AgentHost::startServer(std::function<void()> done) {
  if (done) startWaiters_.push_back(std::move(done));
  if (server.get()) return settleStart();
  if (startPending_) return;
  // The lock comes first: a second instance fails before it listens.
  if (!lock_) {
    auto lock = MCPEndpointLock::acquire(services_.endpointLocation);
    if (!lock) {
      startError.set(lock.error().message());
      if (std::holds_alternative<MCPEndpointLock::Failure::HeldElsewhere>(lock.error().reason)) retryLock();
      return settleStart();
    }
    lock_ = std::move(*lock);
  }
  startPending_ = true;
  const auto attempt = ++startAttempt_;
  auto candidate = std::make_shared<MCPHTTPServer>(describer(), MCPHTTPServer::makeToken());
  std::weak_ptr<AgentHost> weak = weak_from_this();
  listener_->post([weak, attempt, candidate, listen = services_.listen, main = services_.mainThread] {
    auto listened = listen(*candidate);
    main->post([weak, attempt, candidate, listened = std::move(listened)]() mutable {
      if (auto host = weak.lock())
        host->finishStart(attempt, candidate, std::move(listened));
      else
        candidate->stop();
    });
  });
}

// Whoever holds the lock may let go while this process runs (another
// Quarnel quits, a stray process ends): the server then starts by itself.
void AgentHost::retryLock() {
  if (lockRetryPending_) return;
  lockRetryPending_ = true;
  services_.mainThread->postAfter(lockRetryDelay, [weak = weak_from_this()] {
    auto host = weak.lock();
    if (!host || !host->lockRetryPending_) return;  // stopped meanwhile
    host->lockRetryPending_ = false;
    if (host->isEnabled.get() && !host->server.get() && !host->startPending_ && !host->lock_) host->startServer();
  });
}

void AgentHost::finishStart(std::uint64_t attempt, std::shared_ptr<MCPHTTPServer> candidate,
                            std::expected<int, MCPHTTPServer::Failure> listened) {
  if (attempt != startAttempt_ || !startPending_) {
    candidate->stop();
    return;
  }
  startPending_ = false;
  const auto fail = [&](std::string description) {
    candidate->stop();
    lock_.reset();
    startError.set(std::move(description));
    settleStart();
  };
  if (!listened) return fail(listened.error().message());
  const MCPEndpointFile record(*listened, candidate->token(), std::int32_t(::getpid()));
  if (auto written = record.write(services_.endpointLocation); !written) return fail(written.error().message());
  server.set(std::move(candidate));
  port.set(*listened);
  startError.set(std::nullopt);
  settleStart();
}

void AgentHost::settleStart() {
  auto waiters = std::exchange(startWaiters_, {});
  for (auto& waiter : waiters) waiter();
}

void AgentHost::stopServer() {
  if (startPending_) {
    // The pending start is stale from now on; its waiters hear of it here.
    startPending_ = false;
    ++startAttempt_;
    settleStart();
  }
  lockRetryPending_ = false;
  if (auto running = server.get()) running->stop();
  server.set(nullptr);
  port.set(std::nullopt);
  // Only a regular file of this user naming this process is ours to remove:
  // a link, another user's file or another instance's is left alone.
  if (auto file = MCPEndpointFile::readOwned(services_.endpointLocation); file && file->pid == ::getpid())
    // writes: removes the endpoint record it wrote in the user's runtime folder
    ::unlink(services_.endpointLocation.c_str());
  lock_.reset();
}

std::shared_ptr<const MCPServer> AgentHost::serverDescription() {
  if (!description_) description_ = describer()();
  return description_;
}

// What makes the description holds no part of the host: the server calls
// it on a thread of its own at its first connection, and may outlive it.
MCPHTTPServer::Describe AgentHost::describer() {
  return [info = MCPServer::Info{"quarnel", services_.version, services_.instructions},
          operations = std::make_shared<Operations>(weak_from_this()), main = services_.mainThread] {
    return std::make_shared<const MCPServer>(info, MCPToolRegistry(agentToolCatalog(operations, main)));
  };
}

fs::path AgentHost::bridgeExecutableURL() {
  std::error_code error;
  const auto executable = fs::read_symlink("/proc/self/exe", error);
  return (error ? fs::current_path(error) : executable.parent_path()) / "quarnel-mcp";
}

std::vector<fs::path> AgentHost::openProjectFolders() const {
  std::vector<fs::path> folders;
  for (const auto& model : services_.workspaces())
    if (model && model->project.get()) folders.push_back(model->project.get()->file.url.parent_path());
  return folders;
}

std::vector<fs::path> AgentHost::singleProjectChoices(const std::optional<fs::path>& window) const {
  auto folders = openProjectFolders();
  if (window)
    std::erase_if(folders, [&](const fs::path& folder) {
      std::error_code error;
      return !fs::equivalent(folder, *window, error);
    });
  return folders;
}

}  // namespace quarnel
