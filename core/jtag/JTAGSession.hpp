#pragma once
// One openocd child held open over its Tcl port: started through the runner
// with a Tcl port of our choosing, ready once openocd says it listens, and
// reaped on close. Commands reach openocd only through the typed scan
// builders, never as free Tcl text. The pid records let the application end
// openocd processes it started, also after a crash.

#include "devices/BSDL.hpp"
#include "jtag/OpenOCD.hpp"
#include "jtag/TclChannel.hpp"
#include "jtag/TclRun.hpp"
#include "support/Failure.hpp"
#include "tools/Runner.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

class JTAGSession : public std::enable_shared_from_this<JTAGSession> {
 public:
  struct Failure {
    struct Launch {
      std::string text;
      friend bool operator==(const Launch&, const Launch&) = default;
    };
    struct Start {
      OpenOCD::StartProblem problem;
      std::vector<std::string> log;
      friend bool operator==(const Start&, const Start&) = default;
    };
    struct Timeout {
      std::vector<std::string> log;
      friend bool operator==(const Timeout&, const Timeout&) = default;
    };
    struct Connection {
      std::string text;
      friend bool operator==(const Connection&, const Connection&) = default;
    };
    struct Command {
      std::string text;
      friend bool operator==(const Command&, const Command&) = default;
    };
    struct BadReply {
      std::string text;
      friend bool operator==(const BadReply&, const BadReply&) = default;
    };
    struct Closed { friend bool operator==(Closed, Closed) = default; };
    std::variant<Launch, Start, Timeout, Connection, Command, BadReply, Closed, Cancelled> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// What a boundary-scan sample is taken with.
  class Sampler {
   public:
    Sampler(std::shared_ptr<JTAGSession> session, std::string scan, std::vector<std::int64_t> fields);
    /// One capture of the boundary register, cell 0 first.
    std::expected<std::vector<bool>, Failure> sample() const;
    const std::string& scan() const { return scan_; }
    const std::vector<std::int64_t>& fields() const { return fields_; }

   private:
    std::shared_ptr<JTAGSession> session_;
    std::string scan_;
    std::vector<std::int64_t> fields_;
  };

  using Arguments = std::function<std::vector<std::string>(std::int64_t tclPort)>;

  /// Starts openocd and waits until its Tcl port answers. A stop request
  /// ends the child at once: a cancelled start never leaves openocd
  /// holding the probe.
  static std::expected<std::shared_ptr<JTAGSession>, Failure> start(
      const std::filesystem::path& executable, const Arguments& arguments,
      const std::map<std::string, std::string>& environment, std::chrono::milliseconds timeout,
      std::stop_token stop = {});

  using Started = std::expected<std::shared_ptr<JTAGSession>, Failure>;
  /// Runs `attempt` again, with the fresh port each start picks, while
  /// openocd reports that it couldn't open its local port: at most
  /// `attempts` runs in all. Shared by every instrument that starts openocd.
  static Started startRetryingPort(const std::function<Started()>& attempt, int attempts = 3);
  static Started startRetryingPort(const std::filesystem::path& executable, const Arguments& arguments,
                                   const std::map<std::string, std::string>& environment,
                                   std::chrono::milliseconds timeout, std::stop_token stop = {});

  /// Shifts `opcode` (first bit first, as a BSDL writes it) into the tap's
  /// instruction register.
  std::expected<void, Failure> irscan(std::string_view opcode);
  /// Shifts `bitCount` bits (least significant first) through the data
  /// register and gives the captured bits packed the same way.
  std::expected<std::vector<std::uint8_t>, Failure> drscan(const std::vector<std::uint8_t>& bytes,
                                                           std::int64_t bitCount);
  /// Tcl commands through the session for the instruments' scanners, which
  /// build every command text from numbers.
  static TclRun::Function tclRun(std::shared_ptr<JTAGSession> session);
  /// Loads the chip's sampling instruction and gives the sampler.
  std::expected<Sampler, Failure> sampleInstruction(const BSDL& bsdl);
  /// Ends openocd: "shutdown", then SIGTERM after `grace`, SIGKILL 2 s
  /// later; returns once the child has been reaped. Cannot fail.
  void close(std::chrono::milliseconds grace = std::chrono::milliseconds(2000));

  std::optional<std::uint32_t> foundIDCODE() const { return foundIDCODE_; }
  std::int64_t port() const { return port_; }
  int pid() const { return process_.pid(); }
  /// openocd's latest output lines, oldest first.
  std::vector<std::string> lines() const;

  // Process records.
  static std::filesystem::path pidFolder();
  static std::optional<std::int64_t> freeLocalPort();
  static void recordPID(const Runner::Process& child);
  static void forget(int pid);
  static bool isOpenOCDProcess(int pid);
  /// Ends openocd processes of pid files whose owner is gone; gives the
  /// number signalled.
  static std::int64_t reapStaleOpenOCD();
  /// Stops every child this instance started and removes its pid files.
  static void terminateAll();
  /// The application's end: asks the thread that waits for each child's
  /// end to stop the child, and waits up to `limit` for those threads;
  /// whether all ended. Sessions started later are watched afresh.
  static bool stopWatchers(std::chrono::milliseconds limit);
  /// The threads that wait or waited for a child's end and are still to be
  /// joined: a session joins its own as it closes, a failed start its own
  /// or, while its child lingers, lets it run on detached.
  static std::size_t watcherCount();

  struct State;

  using Watcher = std::weak_ptr<void>;

  JTAGSession(std::optional<std::uint32_t> found, std::int64_t port, Runner::Process process,
              std::unique_ptr<TclChannel> channel, std::shared_ptr<State> state, Watcher watcher);
  ~JTAGSession();

 private:
  /// Runs `watcher` on a thread that stopWatchers stops and waits for.
  static Watcher watch(std::function<void(std::stop_token)> watcher);
  /// Joins the thread of `watcher` once the child it waits for has ended,
  /// waiting up to `limit` for that end; one still waiting runs on
  /// detached, for stopWatchers to stop and wait for.
  static void unwatch(State& state, const Watcher& watcher, std::chrono::milliseconds limit);
  static void joinWatcher(const Watcher& watcher);
  static void detachWatcher(const Watcher& watcher);
  std::expected<std::string, Failure> command(std::string_view text);

  std::optional<std::uint32_t> foundIDCODE_;
  std::int64_t port_;
  Runner::Process process_;
  std::unique_ptr<TclChannel> channel_;
  std::shared_ptr<State> state_;
  Watcher watcher_;
};

}  // namespace quarnel
