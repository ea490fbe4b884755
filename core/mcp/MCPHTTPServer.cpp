#include "mcp/MCPHTTPServer.hpp"

#include "mcp/HTTPRequestParser.hpp"
#include "mcp/MCPEndpointRules.hpp"
#include "support/FreedMemory.hpp"
#include "support/Sha256.hpp"

#include <asio.hpp>

#include <sys/random.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <atomic>
#include <list>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

namespace quarnel {

using asio::ip::tcp;

// Named rather than anonymous: the types here are members of a class with
// outside linkage.
namespace mcp_http_server_parts {

constexpr std::size_t chunkBytes = 65536;
// After the answer, what the client still sends is read and dropped for a
// moment, so that closing does not reset the connection before the client
// has read the answer (a refused body may still be on its way).
constexpr auto drainTime = std::chrono::milliseconds(1000);

/// Lets threads of tool handlers reach the server's threads while they
/// exist. A completion holds only this gate, never an executor of the
/// context: it may be dropped after the context is gone (a long build that
/// ends after the application quit).
struct Gate {
  std::mutex mutex;
  asio::io_context* io = nullptr;

  template <class F>
  void post(F&& work) {
    std::lock_guard lock(mutex);
    if (io) asio::post(io->get_executor(), std::forward<F>(work));
  }
};

struct Connection {
  explicit Connection(tcp::socket s) : socket(std::move(s)), deadline(socket.get_executor()) {}
  tcp::socket socket;
  asio::steady_timer deadline;
  bool timedOut = false;
  bool pushedOut = false;  // closed to make room for a newer connection
  bool failed = false;     // the connection broke while its request was handled
  /// Its place among the connections without a valid head (guarded by the
  /// server's waitingMutex).
  std::optional<std::list<std::weak_ptr<Connection>>::iterator> waiting;
};

/// The answer of a handled request, delivered from any thread.
struct Pending {
  explicit Pending(const asio::any_io_executor& executor) : wake(executor) {
    wake.expires_at(asio::steady_timer::time_point::max());
  }
  asio::steady_timer wake;
  std::optional<HTTPResponse> response;
};

}  // namespace mcp_http_server_parts
using namespace mcp_http_server_parts;

struct MCPHTTPServer::Shared {
  Shared(Describe d, std::string t, Options o)
      : describe(std::move(d)), token(std::move(t)), options(o), gate(std::make_shared<Gate>()) {
    gate->io = &io;
  }

  /// The description, made by the first connection that asks.
  const std::shared_ptr<const MCPServer>& server() {
    std::call_once(described, [this] { made = describe(); });
    return made;
  }

  Describe describe;
  std::once_flag described;
  std::shared_ptr<const MCPServer> made;
  std::string token;
  Options options;
  // Declared before the context, whose destruction ends the coroutines that
  // count here.
  std::atomic<std::size_t> connections = 0;
  std::atomic<std::size_t> bufferedBytes = 0;
  std::mutex waitingMutex;  // guards the list below and Connection::waiting
  std::list<std::weak_ptr<Connection>> unauthenticated;  // oldest first

  asio::io_context io;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work{io.get_executor()};
  std::shared_ptr<Gate> gate;
  std::vector<std::thread> threads;

  std::mutex mutex;  // guards the two fields below
  std::shared_ptr<tcp::acceptor> acceptor;
  std::optional<int> port;

  /// Counts a new connection among those without a valid head; when they
  /// are too many the oldest is closed.
  void admit(const std::shared_ptr<Connection>& connection) {
    std::shared_ptr<Connection> oldest;
    {
      std::lock_guard lock(waitingMutex);
      if (unauthenticated.size() >= std::max<std::size_t>(options.maxUnauthenticated, 1)) {
        oldest = unauthenticated.front().lock();
        if (oldest) oldest->waiting.reset();
        unauthenticated.pop_front();
      }
      connection->waiting = unauthenticated.insert(unauthenticated.end(), connection);
    }
    if (oldest)
      asio::post(oldest->socket.get_executor(), [oldest] {
        oldest->pushedOut = true;
        asio::error_code ec;
        oldest->socket.close(ec);
      });
  }
  /// The connection showed a valid head, or ended.
  void settle(Connection& connection) {
    std::lock_guard lock(waitingMutex);
    if (connection.waiting) unauthenticated.erase(*connection.waiting);
    connection.waiting.reset();
  }

  std::optional<int> currentPort() {
    std::lock_guard lock(mutex);
    return port;
  }

  /// Holds `bytes` of body when they fit under the limit with what the
  /// other connections hold.
  bool reserve(std::size_t bytes) {
    std::size_t held = bufferedBytes.load();
    do {
      if (held + bytes > options.maxBufferedBytes) return false;
    } while (!bufferedBytes.compare_exchange_weak(held, held + bytes));
    return true;
  }
};

namespace {

using Shared = MCPHTTPServer::Shared;

asio::awaitable<void> send(std::shared_ptr<Connection> connection, HTTPResponse response) {
  asio::error_code ec;
  const std::string bytes = response.serialize();
  co_await asio::async_write(connection->socket, asio::buffer(bytes), asio::redirect_error(asio::use_awaitable, ec));
  if (!ec) {
    connection->socket.shutdown(tcp::socket::shutdown_send, ec);
    connection->deadline.expires_after(drainTime);
    connection->deadline.async_wait([connection](asio::error_code e) {
      if (!e) connection->socket.close(e);
    });
    std::array<char, 4096> sink;
    while (!ec) co_await connection->socket.async_read_some(asio::buffer(sink), asio::redirect_error(asio::use_awaitable, ec));
    connection->deadline.cancel();
  }
  connection->socket.close(ec);
}

// Reads what follows the request while it is handled: the end of the
// client's sending side, or a broken connection, cancels the call.
asio::awaitable<void> watchPeer(std::shared_ptr<Connection> connection, std::shared_ptr<std::stop_source> stop) {
  std::array<char, 4096> sink;
  for (;;) {
    asio::error_code ec;
    co_await connection->socket.async_read_some(asio::buffer(sink), asio::redirect_error(asio::use_awaitable, ec));
    if (ec == asio::error::operation_aborted) co_return;  // the answer is ready
    if (ec) {
      if (ec != asio::error::eof) connection->failed = true;
      stop->request_stop();
      co_return;
    }
  }
}

struct BufferReservation {
  Shared& shared;
  std::size_t bytes = 0;
  void release() { shared.bufferedBytes -= std::exchange(bytes, 0); }
  ~BufferReservation() { release(); }
};

// Bodies this large are held in memory the allocator keeps for itself once
// they are freed; it is handed back to the system after the request.
constexpr std::size_t largeBodyBytes = std::size_t(1) << 20;

// Arms the deadline for what is still to come: the rest of the head
// deadline until the head is there, then the pause allowed in the body, all
// within the request deadline.
void armDeadline(Connection& connection, const MCPHTTPServer::Options& options,
                 std::chrono::steady_clock::time_point started, bool headRead) {
  const auto end = started + options.requestDeadline;
  const auto next = headRead ? std::chrono::steady_clock::now() + options.headDeadline : started + options.headDeadline;
  connection.deadline.expires_at(std::min(end, next));
}

asio::awaitable<void> serveConnection(Shared& shared, tcp::socket socket, int port) {
  ++shared.connections;
  auto connection = std::make_shared<Connection>(std::move(socket));
  shared.admit(connection);
  struct Count {
    Shared& shared;
    Connection& connection;
    ~Count() {
      shared.settle(connection);
      --shared.connections;
    }
  } count{shared, *connection};
  const MCPEndpointRules rules{shared.server(), shared.token, port};

  const auto started = std::chrono::steady_clock::now();
  const auto watchDeadline = [connection] {
    connection->deadline.async_wait([connection](asio::error_code ec) {
      if (ec) return;
      connection->timedOut = true;
      connection->socket.cancel(ec);
    });
  };
  armDeadline(*connection, shared.options, started, false);
  watchDeadline();

  auto parser = std::make_unique<HTTPRequestParser>();
  HTTPRequestParser::State state = HTTPRequestParser::Incomplete{};
  BufferReservation reservation{shared};
  std::optional<HTTPResponse> early;
  auto chunk = std::make_unique_for_overwrite<std::array<char, chunkBytes>>();
  while (std::holds_alternative<HTTPRequestParser::Incomplete>(state) && !early) {
    asio::error_code ec;
    const std::size_t n = co_await connection->socket.async_read_some(asio::buffer(*chunk),
                                                                      asio::redirect_error(asio::use_awaitable, ec));
    if (ec || connection->timedOut) break;
    const bool hadHead = parser->head().has_value();
    state = parser->feed(std::string_view(chunk->data(), n));
    if (hadHead) {
      // The body goes on arriving: the pause allowed starts again.
      armDeadline(*connection, shared.options, started, true);
      watchDeadline();
      continue;
    }
    if (!parser->head()) continue;
    early = rules.checkHead(parser->head()->request);
    const auto body = std::size_t(parser->head()->bodyLength);
    if (!early && !shared.reserve(body)) early = HTTPResponse::plainText(503, "The MCP endpoint is busy; try again.");
    if (early) continue;
    reservation.bytes = body;
    shared.settle(*connection);
    armDeadline(*connection, shared.options, started, true);
    watchDeadline();
  }
  chunk.reset();
  connection->deadline.cancel();
  if (connection->pushedOut) co_return;  // closed for a newer connection
  if (early) co_return co_await send(connection, std::move(*early));
  if (connection->timedOut)
    co_return co_await send(connection, HTTPResponse::plainText(408, "The request didn't arrive in time."));
  if (auto* invalid = std::get_if<HTTPRequestParser::Invalid>(&state))
    co_return co_await send(connection, HTTPResponse::plainText(invalid->status, invalid->message));
  auto* complete = std::get_if<HTTPRequestParser::Complete>(&state);
  if (!complete) co_return co_await send(connection, HTTPResponse::plainText(408, "The request didn't arrive in time."));

  auto pending = std::make_shared<Pending>(connection->socket.get_executor());
  auto stop = std::make_shared<std::stop_source>();
  std::weak_ptr<Pending> weakPending = pending;
  rules.handle(complete->request, stop->get_token(), [gate = shared.gate, weakPending](HTTPResponse response) {
    gate->post([weakPending, response = std::move(response)]() mutable {
      // On a thread of the context, which is alive here: the answer moves
      // to the connection's strand.
      auto p = weakPending.lock();
      if (!p) return;
      asio::post(p->wake.get_executor(), [weakPending, response = std::move(response)]() mutable {
        if (auto p = weakPending.lock()) {
          p->response = std::move(response);
          p->wake.cancel();
        }
      });
    });
  });
  // What the handler needed of the request it has taken: the body's memory
  // goes back while the call runs.
  const bool large = reservation.bytes >= largeBodyBytes;
  state = HTTPRequestParser::Incomplete{};
  parser.reset();
  reservation.release();
  if (large) giveBackFreedMemory(0);
  asio::co_spawn(connection->socket.get_executor(), watchPeer(connection, stop), asio::detached);
  while (!pending->response) {
    asio::error_code ec;
    co_await pending->wake.async_wait(asio::redirect_error(asio::use_awaitable, ec));
  }
  asio::error_code ignored;
  connection->socket.cancel(ignored);  // ends the watcher
  if (connection->failed) {
    connection->socket.close(ignored);
    co_return;
  }
  co_await send(connection, std::move(*pending->response));
}

asio::awaitable<void> refuseBusy(tcp::socket socket) {
  auto connection = std::make_shared<Connection>(std::move(socket));
  co_await send(connection, HTTPResponse::plainText(503, "The MCP endpoint is busy; try again."));
}

// Each connection lives on a strand of its own: its coroutine, timers and
// answer never run at once, while other connections are served beside it.
asio::awaitable<void> acceptLoop(Shared& shared, std::shared_ptr<tcp::acceptor> acceptor) {
  for (;;) {
    asio::error_code ec;
    tcp::socket socket =
        co_await acceptor->async_accept(asio::make_strand(shared.io), asio::redirect_error(asio::use_awaitable, ec));
    if (ec == asio::error::operation_aborted || !acceptor->is_open()) co_return;
    if (ec) continue;
    const auto port = shared.currentPort();
    if (!port) {
      socket.close(ec);  // stopped: nothing more is served
      continue;
    }
    auto executor = socket.get_executor();
    if (shared.connections >= shared.options.maxConnections)
      asio::co_spawn(executor, refuseBusy(std::move(socket)), asio::detached);
    else
      asio::co_spawn(executor, serveConnection(shared, std::move(socket), *port), asio::detached);
  }
}

}  // namespace

std::string MCPHTTPServer::Failure::message() const { return messageOf(reason); }

std::string MCPHTTPServer::makeToken() {
  // The kernel's generator, which OpenSSL's seeds itself from: taken at
  // every start, OpenSSL's held its providers resident for the window's life.
  std::string bytes(32, '\0');
  for (std::size_t made = 0; made < bytes.size();) {
    const ssize_t got = ::getrandom(bytes.data() + made, bytes.size() - made, 0);
    if (got < 0 && errno != EINTR) std::abort();  // no token is safer than a weak one
    if (got > 0) made += std::size_t(got);
  }
  return hexString(bytes);
}

MCPHTTPServer::MCPHTTPServer(std::shared_ptr<const MCPServer> server, std::string token)
    : MCPHTTPServer(std::move(server), std::move(token), Options{}) {}

MCPHTTPServer::MCPHTTPServer(std::shared_ptr<const MCPServer> server, std::string token, Options options)
    : MCPHTTPServer([server = std::move(server)] { return server; }, std::move(token), options) {}

MCPHTTPServer::MCPHTTPServer(Describe describe, std::string token)
    : MCPHTTPServer(std::move(describe), std::move(token), Options{}) {}

MCPHTTPServer::MCPHTTPServer(Describe describe, std::string token, Options options)
    : shared_(std::make_shared<Shared>(std::move(describe), std::move(token), options)) {
  for (std::size_t i = 0; i < std::max<std::size_t>(options.threads, 1); ++i)
    shared_->threads.emplace_back([shared = shared_.get()] { shared->io.run(); });
}

MCPHTTPServer::~MCPHTTPServer() {
  stop();
  {
    std::lock_guard lock(shared_->gate->mutex);
    shared_->gate->io = nullptr;
  }
  shared_->work.reset();
  shared_->io.stop();
  for (auto& thread : shared_->threads) thread.join();
}

std::expected<int, MCPHTTPServer::Failure> MCPHTTPServer::start() {
  auto acceptor = std::make_shared<tcp::acceptor>(asio::make_strand(shared_->io));
  asio::error_code ec;
  const tcp::endpoint loopback(asio::ip::address_v4::loopback(), 0);
  acceptor->open(loopback.protocol(), ec);
  if (!ec) acceptor->set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) acceptor->bind(loopback, ec);
  if (!ec) acceptor->listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return std::unexpected(Failure{Failure::Listener{ec.message()}});
  const int port = acceptor->local_endpoint(ec).port();
  if (ec || port == 0) return std::unexpected(Failure{Failure::Listener{"no port"}});
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->acceptor) return std::unexpected(Failure{Failure::AlreadyRunning{}});
    shared_->acceptor = acceptor;
    shared_->port = port;
  }
  auto executor = acceptor->get_executor();
  asio::co_spawn(executor, acceptLoop(*shared_, std::move(acceptor)), asio::detached);
  return port;
}

void MCPHTTPServer::stop() {
  std::shared_ptr<tcp::acceptor> acceptor;
  {
    std::lock_guard lock(shared_->mutex);
    acceptor = std::move(shared_->acceptor);
    shared_->port.reset();
  }
  if (acceptor)
    asio::post(acceptor->get_executor(), [acceptor] {
      asio::error_code ec;
      acceptor->close(ec);
    });
}

const std::string& MCPHTTPServer::token() const { return shared_->token; }

}  // namespace quarnel
