#pragma once
// The host's end of the vxJTAG protocol over one byte link: numbered
// requests paired with their replies, a time limit on each, unasked stream
// frames handed to one consumer, and every waiting request failed at once
// when the link ends.
//
// A reader thread feeds a table of waiting requests under one mutex; each
// waiting request is resumed exactly once (reply, failed write, expired
// limit, end of the client). Limits run on an Executor so tests can use a
// manual clock.

#include "jtag/ByteLink.hpp"
#include "jtag/VXJTAG.hpp"
#include "support/Executor.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace quarnel {

class VXJTAGClient : public std::enable_shared_from_this<VXJTAGClient> {
 public:
  struct Failure {
    struct Timeout {
      VXJTAG::Command command;
      friend bool operator==(const Timeout&, const Timeout&) = default;
    };
    struct Link {
      std::string text;
      friend bool operator==(const Link&, const Link&) = default;
    };
    struct Closed {
      friend bool operator==(const Closed&, const Closed&) = default;
    };
    struct Cancelled {
      friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };
    std::variant<Timeout, VXJTAG::ProtocolError, Link, Closed, Cancelled> value;

    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// A stream frame with the number of frames dropped just before it
  /// because the consumer fell behind; after a drop the consumer should
  /// ask for a full frame, as changes alone no longer rebuild the register.
  struct StreamDelivery {
    VXJTAG::Frame frame;
    std::int64_t droppedBefore = 0;
    friend bool operator==(const StreamDelivery&, const StreamDelivery&) = default;
  };

  /// Stream frames kept for a consumer that falls behind.
  static constexpr std::size_t streamCapacity = 4096;

  /// Limits are measured on `timers`; a sequence number whose request
  /// timed out stays reserved for `grace` or until its late reply comes.
  static std::shared_ptr<VXJTAGClient> make(std::shared_ptr<ByteLink> link, std::chrono::milliseconds timeout,
                                            std::shared_ptr<Executor> timers,
                                            std::chrono::milliseconds grace = std::chrono::seconds(10));
  ~VXJTAGClient();
  VXJTAGClient(const VXJTAGClient&) = delete;
  VXJTAGClient& operator=(const VXJTAGClient&) = delete;

  /// Starts reading replies; a second call does nothing.
  void start();
  /// Sends one command and waits for its reply data (without the status
  /// byte).
  std::expected<Bytes, Failure> request(VXJTAG::Command command, const Bytes& payload);
  /// Sends a frame without waiting for a reply.
  std::expected<void, Failure> sendUnanswered(const VXJTAG::Frame& frame);
  /// Ends the client; only the first failure counts.
  void finish(Failure failure);
  /// Stops a stream an earlier client left running, dropping its frames.
  void prepare();
  /// Stops reading, closes the link and ends the client with `closed`.
  void close();

  /// The next stream frame; none once the client has ended.
  std::optional<StreamDelivery> nextStreamFrame();
  void setDroppingStreamFrames(bool dropping);

  std::optional<Failure> ended() const;
  std::uint8_t nextSequence() const;
  /// Late replies to timed-out requests that were recognised and dropped.
  std::int64_t lateReplies() const;
  std::int64_t skippedBytes() const;

  // Commands.
  std::expected<VXJTAG::Info, Failure> info();
  /// The frequency the adapter applied.
  std::expected<std::uint32_t, Failure> setTCK(std::uint32_t hz);
  std::expected<VXJTAG::Chain, Failure> detectChain();
  std::expected<std::vector<VXJTAG::BatchEntry>, Failure> batch(const std::vector<std::pair<VXJTAG::Command, Bytes>>& commands);

  /// Progress of a pipelined write: done and total bytes.
  using Progress = std::function<void(std::int64_t done, std::int64_t total)>;
  /// Sends scanDR payloads without waiting for replies, in writes of at
  /// least `flushBytes`, then waits for one getVTref reply as the barrier
  /// that says the adapter has done them.
  std::expected<void, Failure> writeScans(const std::vector<Bytes>& payloads, std::size_t flushBytes,
                                          const Progress& progress, std::int64_t totalBytes,
                                          std::int64_t chunkBytes, std::stop_token stop = {});

 private:
  struct Waiter;
  struct Pending {
    std::uint8_t command = 0;
    std::shared_ptr<Waiter> waiter;
  };
  struct Reserved {
    std::uint8_t command = 0;
    std::uint64_t generation = 0;
  };

  VXJTAGClient(std::shared_ptr<ByteLink> link, std::chrono::milliseconds timeout, std::shared_ptr<Executor> timers,
               std::chrono::milliseconds grace);
  void readLoop();
  void route(VXJTAG::Frame frame);
  void expire(std::uint8_t sequence, std::uint64_t generation, VXJTAG::Command command);
  void release(std::uint8_t sequence, std::uint64_t generation);
  bool inUse(std::uint8_t sequence) const;

  std::shared_ptr<ByteLink> link_;
  std::chrono::milliseconds timeout_;
  std::shared_ptr<Executor> timers_;
  std::chrono::milliseconds grace_;

  mutable std::mutex mutex_;
  std::condition_variable streamReady_;
  VXJTAG::FrameReader reader_;  // touched by the reader thread only
  std::map<std::uint8_t, std::pair<std::uint64_t, Pending>> pending_;
  std::map<std::uint8_t, Reserved> reserved_;
  std::uint64_t generation_ = 0;
  std::uint8_t nextSequence_ = 0;
  std::optional<Failure> ended_;
  bool dropping_ = false;
  std::deque<VXJTAG::Frame> stream_;
  std::int64_t streamDropped_ = 0;
  std::int64_t lateReplies_ = 0;
  std::int64_t skipped_ = 0;
  std::thread readThread_;
};

}  // namespace quarnel
