/*
 * Turns a stream of numbered frames into blocking calls. request() registers a waiter in pending_,
 * arms a time limit, sends its frame and sleeps, while the thread begun by start() runs
 * readLoop(), whose route() hands each frame to the stream queue, a reserved number or a waiting
 * request. Whichever path takes an entry out of pending_ under mutex_ is the one that resumes its
 * waiter, and it does so after unlocking. finish() records why the client ended and releases
 * everyone still blocked. The reader must be running before a request can be answered.
 */
#include "jtag/VXJTAGClient.hpp"

#include <algorithm>

namespace quarnel {

using VXJTAG::Command;
using VXJTAG::ProtocolError;

namespace {

// Wraps a protocol error in the client's own Failure, so that callers handle one error type for
// both parsing and link trouble.
template <class T>
std::expected<T, VXJTAGClient::Failure> decoded(std::expected<T, ProtocolError> value) {
  if (!value) return std::unexpected(VXJTAGClient::Failure{std::move(value.error())});
  return std::move(*value);
}

}  // namespace

// A one-shot mailbox between the requesting thread and whoever settles the request. Both sides
// hold it by shared_ptr, so it lives until the slower one lets go.
struct VXJTAGClient::Waiter {
  std::mutex mutex;
  std::condition_variable ready;
  std::optional<std::expected<Bytes, Failure>> result;

  void resume(std::expected<Bytes, Failure> value) {
    {
      std::lock_guard lock(mutex);
      result = std::move(value);
    }
    ready.notify_all();
  }
  std::expected<Bytes, Failure> wait() {
    std::unique_lock lock(mutex);
    // The predicate covers a result stored before the wait began as well as spurious wakeups.
    ready.wait(lock, [this] { return result.has_value(); });
    return std::move(*result);
  }
};

std::string VXJTAGClient::Failure::message() const {
  struct Text {
    std::string operator()(const Timeout& f) const {
      return "The vxJTAG did not answer " + std::string(VXJTAG::name(f.command)) + " in time.";
    }
    std::string operator()(const ProtocolError& f) const { return f.message(); }
    std::string operator()(const Link& f) const { return f.text; }
    std::string operator()(const Closed&) const { return "The connection to the vxJTAG was closed."; }
    std::string operator()(const Cancelled&) const { return "The vxJTAG operation was cancelled."; }
  };
  return std::visit(Text{}, value);
}

std::shared_ptr<VXJTAGClient> VXJTAGClient::make(std::shared_ptr<ByteLink> link, std::chrono::milliseconds timeout,
                                                 std::shared_ptr<Executor> timers, std::chrono::milliseconds grace) {
  // The constructor is private, so std::make_shared cannot reach it. Shared ownership is required
  // because the timers use weak_from_this().
  return std::shared_ptr<VXJTAGClient>(new VXJTAGClient(std::move(link), timeout, std::move(timers), grace));
}

VXJTAGClient::VXJTAGClient(std::shared_ptr<ByteLink> link, std::chrono::milliseconds timeout,
                           std::shared_ptr<Executor> timers, std::chrono::milliseconds grace)
    : link_(std::move(link)), timeout_(timeout), timers_(std::move(timers)), grace_(grace) {}

// The reader thread captures a plain `this`, so it has to be stopped before the members go away.
VXJTAGClient::~VXJTAGClient() { close(); }

void VXJTAGClient::start() {
  std::lock_guard lock(mutex_);
  // Once close() has taken the thread away, ended_ is what keeps a later start() from launching a
  // new one.
  if (readThread_.joinable() || ended_) return;
  readThread_ = std::thread([this] { readLoop(); });
}

// The caller must hold mutex_.
bool VXJTAGClient::inUse(std::uint8_t sequence) const {
  return pending_.contains(sequence) || reserved_.contains(sequence);
}

std::expected<Bytes, VXJTAGClient::Failure> VXJTAGClient::request(Command command, const Bytes& payload) {
  auto waiter = std::make_shared<Waiter>();
  std::uint8_t sequence = 0;
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    if (ended_) return std::unexpected(*ended_);
    // A number is in pending_ or reserved_, not both, so the sizes add up to the numbers taken.
    // With 200 pending and 56 reserved all 256 are gone and the search below would loop forever;
    // at 255 one is still free.
    if (pending_.size() + reserved_.size() > 255)
      return std::unexpected(Failure{ProtocolError{ProtocolError::BadPayload{command}}});
    while (inUse(nextSequence_)) ++nextSequence_;
    // The counter wraps from 255 to 0.
    sequence = nextSequence_++;
    // The generation tells apart two requests that used the same number. If 7 is answered and
    // reused, the first request's timer still fires, sees another generation and leaves the new
    // request alone.
    generation = ++generation_;
    // Registered before the send, because the reply can reach the reader thread before send()
    // returns.
    pending_[sequence] = {generation, Pending{VXJTAG::rawValue(command), waiter}};
  }
  // The weak pointer keeps an outstanding timer from prolonging the client's life.
  timers_->postAfter(timeout_, [weak = weak_from_this(), sequence, generation, command] {
    if (const auto client = weak.lock()) client->expire(sequence, generation, command);
  });
  const auto frame = VXJTAG::Frame{VXJTAG::rawValue(command), sequence, 0, payload}.encoded();
  if (auto sent = link_->send(frame); !sent) {
    std::unique_lock lock(mutex_);
    const auto found = pending_.find(sequence);
    // The time limit or finish() may have settled this request while the send was failing; then
    // the waiter already has its result and must not get a second one.
    if (found != pending_.end() && found->second.first == generation) {
      pending_.erase(found);
      lock.unlock();
      waiter->resume(std::unexpected(Failure{Failure::Link{sent.error().message()}}));
    }
  }
  // Blocks the calling thread. Called from the reader thread, it would hold up the routing of its
  // own reply until the limit expired.
  auto reply = waiter->wait();
  if (!reply) return std::unexpected(reply.error());
  return decoded(VXJTAG::replyData(command, *reply));
}

// Registers nothing and does not check the frame's number against waiting requests. route()
// discards a reply unless its number and command happen to match an entry.
std::expected<void, VXJTAGClient::Failure> VXJTAGClient::sendUnanswered(const VXJTAG::Frame& frame) {
  if (const auto failure = ended()) return std::unexpected(*failure);
  if (auto sent = link_->send(frame.encoded()); !sent)
    return std::unexpected(Failure{Failure::Link{sent.error().message()}});
  return {};
}

// Runs on the timers when a limit passes, and does nothing if the request was settled or its
// number reused. The move from pending_ to reserved_ happens under one lock, so the number never
// looks free in between.
void VXJTAGClient::expire(std::uint8_t sequence, std::uint64_t generation, Command command) {
  std::unique_lock lock(mutex_);
  const auto found = pending_.find(sequence);
  if (found == pending_.end() || found->second.first != generation) return;
  auto waiter = found->second.second.waiter;
  // The number stays taken until the late reply comes or the grace period
  // ends, so the reply can never be taken for a newer request's.
  reserved_[sequence] = {found->second.second.command, generation};
  pending_.erase(found);
  lock.unlock();
  timers_->postAfter(grace_, [weak = weak_from_this(), sequence, generation] {
    if (const auto client = weak.lock()) client->release(sequence, generation);
  });
  waiter->resume(std::unexpected(Failure{Failure::Timeout{command}}));
}

void VXJTAGClient::release(std::uint8_t sequence, std::uint64_t generation) {
  std::lock_guard lock(mutex_);
  // A late reply may have freed the number, and a newer request may since have timed out with it.
  // The generation check keeps the older grace timer from ending the newer reservation early.
  if (const auto found = reserved_.find(sequence); found != reserved_.end() && found->second.generation == generation)
    reserved_.erase(found);
}

// nextChunk() has three outcomes: an error ends the client with Link, an empty optional with
// Closed, and bytes go through reader_ to route().
void VXJTAGClient::readLoop() {
  while (true) {
    auto chunk = link_->nextChunk();
    if (!chunk) return finish(Failure{Failure::Link{chunk.error().message()}});
    if (!*chunk) return finish(Failure{Failure::Closed{}});
    for (auto& frame : reader_.feed(**chunk)) route(std::move(frame));
    std::lock_guard lock(mutex_);
    // reader_ is used without a lock, so its count is copied here for skippedBytes() to read from
    // other threads.
    skipped_ = reader_.skipped;
  }
}

void VXJTAGClient::route(VXJTAG::Frame frame) {
  std::unique_lock lock(mutex_);
  // A bsrStreamStart frame with a one-byte payload is treated as the reply to the start request
  // and falls through to the lookups below; any other size is stream data.
  if (frame.command == VXJTAG::rawValue(Command::bsrStreamStart) && frame.payload.size() != 1) {
    if (dropping_ || ended_) return;
    // The oldest frame gives way to the newest. If 4097 frames arrive unread, the first is lost
    // and the next delivery reports droppedBefore as 1.
    if (stream_.size() == streamCapacity) {
      stream_.pop_front();
      ++streamDropped_;
    }
    stream_.push_back(std::move(frame));
    lock.unlock();
    streamReady_.notify_one();
    return;
  }
  // Number and command must both match. If getInfo timed out as number 9, a late getInfo frame 9
  // frees the number, but a scanDR frame 9 does not.
  if (const auto late = reserved_.find(frame.sequence);
      late != reserved_.end() && late->second.command == frame.command) {
    reserved_.erase(late);
    ++lateReplies_;
    return;
  }
  const auto found = pending_.find(frame.sequence);
  // A frame nobody waits for is discarded, and a command mismatch leaves the waiter to its time
  // limit.
  if (found == pending_.end() || found->second.second.command != frame.command) return;
  auto waiter = found->second.second.waiter;
  pending_.erase(found);
  lock.unlock();
  waiter->resume(std::move(frame.payload));
}

// Setting ended_ and emptying pending_ under one lock leaves no gap: a request() that locks later
// sees ended_ and returns. The waiters are resumed outside the lock.
void VXJTAGClient::finish(Failure failure) {
  std::map<std::uint8_t, std::pair<std::uint64_t, Pending>> waiting;
  {
    std::lock_guard lock(mutex_);
    if (ended_) return;
    ended_ = failure;
    waiting.swap(pending_);
  }
  for (auto& [sequence, entry] : waiting) entry.second.waiter->resume(std::unexpected(failure));
  streamReady_.notify_all();
}

void VXJTAGClient::prepare() {
  // Dropping starts before the reader does, and empties what an earlier
  // stream left queued: a frame the reader meets first must not survive.
  setDroppingStreamFrames(true);
  // The stop request below needs the reader to receive its reply. Its result is ignored, so an
  // unanswered stop costs only the wait.
  start();
  (void)request(Command::bsrStreamStop, {});
  // Gives frames that were already on their way time to arrive and be dropped before queueing
  // resumes.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  setDroppingStreamFrames(false);
}

void VXJTAGClient::close() {
  // Closing the link first lets a reader blocked in nextChunk() return; otherwise the join below
  // could wait forever.
  link_->close();
  finish(Failure{Failure::Closed{}});
  std::thread reader;
  {
    std::lock_guard lock(mutex_);
    // Swapping under the lock gives the thread to one caller, so two concurrent close() calls
    // cannot both join it.
    reader.swap(readThread_);
  }
  // A thread cannot join itself, so a close() reached from the reader detaches it instead.
  if (reader.joinable() && reader.get_id() != std::this_thread::get_id()) reader.join();
  else if (reader.joinable()) reader.detach();
}

// Blocks until a frame is queued or the client ends. Frames queued before the end are still
// delivered; none is returned once the queue is empty.
std::optional<VXJTAGClient::StreamDelivery> VXJTAGClient::nextStreamFrame() {
  std::unique_lock lock(mutex_);
  streamReady_.wait(lock, [this] { return !stream_.empty() || ended_; });
  if (stream_.empty()) return std::nullopt;
  StreamDelivery delivery{std::move(stream_.front()), streamDropped_};
  stream_.pop_front();
  // Reset so that each gap is reported with one delivery only.
  streamDropped_ = 0;
  return delivery;
}

// Switching dropping on also discards the queue and its drop count; switching it off touches
// neither.
void VXJTAGClient::setDroppingStreamFrames(bool dropping) {
  std::lock_guard lock(mutex_);
  dropping_ = dropping;
  if (dropping) {
    stream_.clear();
    streamDropped_ = 0;
  }
}

std::optional<VXJTAGClient::Failure> VXJTAGClient::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

std::uint8_t VXJTAGClient::nextSequence() const {
  std::lock_guard lock(mutex_);
  return nextSequence_;
}

std::int64_t VXJTAGClient::lateReplies() const {
  std::lock_guard lock(mutex_);
  return lateReplies_;
}

std::int64_t VXJTAGClient::skippedBytes() const {
  std::lock_guard lock(mutex_);
  return skipped_;
}

std::expected<VXJTAG::Info, VXJTAGClient::Failure> VXJTAGClient::info() {
  const auto data = request(Command::getInfo, {});
  if (!data) return std::unexpected(data.error());
  return decoded(VXJTAG::Info::decode(*data));
}

std::expected<std::uint32_t, VXJTAGClient::Failure> VXJTAGClient::setTCK(std::uint32_t hz) {
  const auto data = request(Command::setTCK, littleEndianBytes32(hz));
  if (!data) return std::unexpected(data.error());
  // The reply must be exactly four bytes, which also keeps the read below in range. Bytes 40 42 0F
  // 00 read as 1000000 Hz.
  if (data->size() != 4) return std::unexpected(Failure{ProtocolError{ProtocolError::BadPayload{Command::setTCK}}});
  return VXJTAG::readLE32(*data, 0);
}

std::expected<VXJTAG::Chain, VXJTAGClient::Failure> VXJTAGClient::detectChain() {
  const auto data = request(Command::chainDetect, {});
  if (!data) return std::unexpected(data.error());
  return decoded(VXJTAG::decodeChain(*data));
}

// The whole batch is one request with one time limit, so timeout_ has to cover all its commands
// together.
std::expected<std::vector<VXJTAG::BatchEntry>, VXJTAGClient::Failure> VXJTAGClient::batch(
    const std::vector<std::pair<Command, Bytes>>& commands) {
  // Refused before anything is written when a sub-payload has no wire form.
  const auto payload = decoded(VXJTAG::batchPayload(commands));
  if (!payload) return std::unexpected(payload.error());
  const auto data = request(Command::batch, *payload);
  if (!data) return std::unexpected(data.error());
  return decoded(VXJTAG::decodeBatch(*data));
}

std::expected<void, VXJTAGClient::Failure> VXJTAGClient::writeScans(const std::vector<Bytes>& payloads,
                                                                   std::size_t flushBytes, const Progress& progress,
                                                                   std::int64_t totalBytes, std::int64_t chunkBytes,
                                                                   std::stop_token stop) {
  if (const auto failure = ended()) return std::unexpected(*failure);
  Bytes buffer;
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    // Checked before each payload. Cancelling discards the frames still buffered, leaves those
    // already written in effect and skips the barrier.
    if (stop.stop_requested()) return std::unexpected(Failure{Failure::Cancelled{}});
    const auto frame = VXJTAG::Frame{VXJTAG::rawValue(Command::scanDR), std::uint8_t(i), VXJTAG::pipelinedFlags,
                                     payloads[i]}.encoded();
    buffer.insert(buffer.end(), frame.begin(), frame.end());
    // With flushBytes at 1000 and frames of 400 bytes, a write goes out after every third frame,
    // at 1200 bytes. The last payload flushes whatever is left.
    if (buffer.size() < flushBytes && i + 1 < payloads.size()) continue;
    if (auto sent = link_->send(buffer); !sent) return std::unexpected(Failure{Failure::Link{sent.error().message()}});
    buffer.clear();
    // Capped because the last chunk may be short: with chunkBytes 512 and totalBytes 1300, the
    // third payload gives 1300 rather than 1536.
    if (progress) progress(std::min(std::int64_t(i + 1) * chunkBytes, totalBytes), totalBytes);
  }
  // Its time limit must also cover the scans the adapter has yet to work through.
  const auto barrier = request(Command::getVTref, {});
  if (!barrier) return std::unexpected(barrier.error());
  return {};
}

}  // namespace quarnel
