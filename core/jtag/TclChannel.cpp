/*
 * Carries one request at a time over a loopback TCP socket and hands back one reply. Each public
 * operation that touches the socket first takes a Turn, so the connection, the reply buffer and
 * the count of lost replies have a single user at a time. Both round trips end in exchange, which
 * writes the request and then reads in short slices until a reply, the deadline, a stop or a
 * close. closeWith raises closing_ before it queues, which makes the current reader and those
 * waiting ahead of it leave early.
 */
#include "jtag/TclChannel.hpp"

#include <asio.hpp>

#include <array>

namespace quarnel {
namespace {
// How often a waiting read looks whether the channel is being closed.
constexpr auto readSlice = std::chrono::milliseconds(20);
}  // namespace

// The socket is declared after the io_context it uses, so it is destroyed first.
struct TclChannel::Connection {
  asio::io_context io;
  asio::ip::tcp::socket socket{io};
};

// Holds the channel for one caller; tickets make the order the arrival order.
class TclChannel::Turn {
 public:
  // Not reentrant: a method that holds a Turn and takes a second one would wait for itself
  // forever. That is why exchange takes none. The mutex guards only the two counters and is free
  // again while the holder talks to openocd.
  explicit Turn(TclChannel& channel) : channel_(channel) {
    std::unique_lock lock(channel_.turnMutex_);
    auto ticket = channel_.nextTicket_++;
    channel_.turnChanged_.wait(lock, [&] { return channel_.serving_ == ticket; });
  }
  ~Turn() {
    {
      std::lock_guard lock(channel_.turnMutex_);
      ++channel_.serving_;
    }
    // Each waiter waits for its own ticket, so all must wake: with serving_ at 5, only the holder
    // of ticket 5 goes on and the rest sleep again.
    channel_.turnChanged_.notify_all();
  }
  Turn(const Turn&) = delete;
  Turn& operator=(const Turn&) = delete;

 private:
  TclChannel& channel_;
};

std::string TclChannel::Failure::message() const {
  return std::visit(
      [](const auto& c) -> std::string {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, Network>) return c.text;
        else if constexpr (std::is_same_v<C, NotConnected>) return "not connected";
        else if constexpr (std::is_same_v<C, Closed>) return "openocd closed the connection";
        else if constexpr (std::is_same_v<C, Cancelled>) return "cancelled";
        else return "openocd didn't answer within " + std::to_string(c.milliseconds) + " ms";
      },
      value);
}

TclChannel::TclChannel(std::int64_t port, std::chrono::milliseconds deadline)
    : port_(port), deadline_(deadline) {}

// Defined here because unique_ptr needs the complete Connection to delete it.
TclChannel::~TclChannel() = default;

std::expected<void, TclChannel::Failure> TclChannel::connect() {
  Turn turn(*this);
  // Checked before the cast to 16 bits, which would turn 65537 into port 1.
  if (port_ < 1 || port_ > 65535) return std::unexpected(Failure{Failure::NotConnected{}});
  auto connection = std::make_unique<Connection>();
  asio::error_code error;
  connection->socket.connect(
      {asio::ip::address_v4::loopback(), static_cast<std::uint16_t>(port_)}, error);
  if (error)
    return std::unexpected(Failure{Failure::Network{
        "openocd's Tcl port " + std::to_string(port_) + " refused the connection"}});
  connection->socket.set_option(asio::ip::tcp::no_delay(true), error);
  // Stored only once connected, so a failed attempt leaves connection_ as it was.
  connection_ = std::move(connection);
  return {};
}

std::expected<std::string, TclChannel::Failure> TclChannel::commandRoundTrip(std::string_view request) {
  Turn turn(*this);
  if (!connection_ || closing_) return std::unexpected(Failure{Failure::NotConnected{}});
  // The deadline starts after the turn is won, so time spent queueing doesn't count against it.
  return exchange(request, std::chrono::steady_clock::now() + deadline_, deadline_, {});
}

std::expected<std::string, TclChannel::Failure> TclChannel::commandRoundTrip(
    std::string_view request, std::chrono::steady_clock::time_point until, std::stop_token stop) {
  Turn turn(*this);
  if (!connection_ || closing_) return std::unexpected(Failure{Failure::NotConnected{}});
  // Nothing has been sent yet, so no reply is owed and lostReplies_ stays as it is.
  if (stop.stop_requested()) return std::unexpected(Failure{Failure::Cancelled{}});
  // Only for the wording of a timeout; rounded up, so 1.2 ms left reads as 2 ms.
  const auto limit = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
  return exchange(request, until, limit, stop);
}

// The caller must hold a Turn and have checked connection_. `until` ends the wait, while `limit`
// is just the number the failure reports.
std::expected<std::string, TclChannel::Failure> TclChannel::exchange(std::string_view request,
                                                                   std::chrono::steady_clock::time_point until,
                                                                   std::chrono::milliseconds limit,
                                                                   const std::stop_token& stop) {
  auto& socket = connection_->socket;
  auto& io = connection_->io;
  asio::error_code error;
  asio::write(socket, asio::buffer(request.data(), request.size()), error);
  if (error) return std::unexpected(Failure{Failure::Network{error.message()}});
  std::array<char, 65536> chunk{};
  while (replies_.empty()) {
    std::size_t received = 0;
    bool done = false;
    asio::error_code readError;
    socket.async_read_some(asio::buffer(chunk), [&](const asio::error_code& e, std::size_t n) {
      readError = e;
      received = n;
      done = true;
    });
    while (!done && !closing_ && !stop.stop_requested() && std::chrono::steady_clock::now() < until) {
      // An io_context that ran out of work stays stopped, and run_for would return at once without
      // this.
      io.restart();
      io.run_for(readSlice);
    }
    if (!done) {
      // The pending handler refers to chunk and the locals of this loop pass, so it must have run
      // before they go out of scope: cancel, then run until it is done. The read may still have
      // completed with data, which is then used like any other.
      socket.cancel(error);
      io.restart();
      io.run();
      if (readError == asio::error::operation_aborted) received = 0;
      if (closing_) return std::unexpected(Failure{Failure::NotConnected{}});
      if (received == 0) {
        // The request went out, so its reply may still come. If A times out and B follows, the
        // count is 1: A's late reply is dropped below and B gets its own.
        ++lostReplies_;
        if (stop.stop_requested()) return std::unexpected(Failure{Failure::Cancelled{}});
        return std::unexpected(Failure{Failure::TimedOut{
            limit.count()}});
      }
    }
    if (readError && received == 0) return std::unexpected(Failure{Failure::Closed{}});
    // One read can complete several replies or none; with none kept, the outer loop reads again.
    for (auto& reply : buffer_.append(std::string_view(chunk.data(), received))) {
      if (lostReplies_ > 0) --lostReplies_;
      else replies_.push_back(std::move(reply));
    }
  }
  auto reply = std::move(replies_.front());
  replies_.pop_front();
  return reply;
}

void TclChannel::closeWith(std::string_view bytes) {
  // Set before taking the turn, so a waiting read notices within about one slice instead of
  // holding the close up until its deadline.
  closing_ = true;
  Turn turn(*this);
  if (!connection_) return;
  asio::error_code error;
  asio::write(connection_->socket, asio::buffer(bytes.data(), bytes.size()), error);
  connection_->socket.close(error);
  connection_.reset();
}

}  // namespace quarnel
