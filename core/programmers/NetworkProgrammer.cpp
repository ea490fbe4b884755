/*
 * Sends a bitstream to a board in one HTTP POST and turns what follows into a saved programming
 * run. The file is read first, and from then on problems become log lines and diagnostics instead
 * of a returned Failure. A 200 answer hands over to waitForLoad, which polls the board's status
 * until it settles, the deadline passes or the stop token fires. Both methods are const and block
 * the calling thread, so the state of an attempt lives in locals of upload. The report is put
 * together last, from the collected lines, the diagnostics and the HTTP status.
 */
#include "programmers/NetworkProgrammer.hpp"

#include "flow/RunHistory.hpp"
#include "programmers/NativeRun.hpp"
#include "support/ByteCountText.hpp"
#include "support/Files.hpp"
#include "support/Json.hpp"
#include "support/TextLines.hpp"
#include "support/Utf8.hpp"
#include "support/FolderBoundary.hpp"

#include <condition_variable>
#include <mutex>

namespace quarnel {

namespace {

using Clock = std::chrono::steady_clock;
using Code = BuildDiagnostic::Code;

// A key that is missing or null stays absent; any other type spoils the
// whole answer.
template <class T>
bool readKey(const Json& object, const char* key, std::optional<T>& into) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return true;
  if constexpr (std::is_same_v<T, bool>) {
    if (!found->is_boolean()) return false;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!found->is_string()) return false;
  } else {
    if (!found->is_number_integer()) return false;
  }
  // Reached only after the type check above, so get never meets a value of another JSON type.
  into = found->get<T>();
  return true;
}

// Text that doesn't parse and valid JSON of another kind, such as an array or a bare number, both
// give none, so the decoders can look up keys without further checks.
std::optional<Json> jsonObject(const std::string& text) {
  auto json = parseJson(text);
  if (!json || !json->is_object()) return std::nullopt;
  return std::move(*json);
}

// Sleeps for `pause` unless stopped first; false when stopped.
bool pauseUnlessStopped(std::chrono::milliseconds pause, std::stop_token stop) {
  std::mutex mutex;
  std::unique_lock lock(mutex);
  std::condition_variable_any wake;
  // The predicate never holds, so wait_for returns false after a timeout and after a stop alike;
  // the token itself tells the two apart. Nothing else can notify the local condition variable, so
  // only time or a stop ends the wait.
  return !wake.wait_for(lock, stop, pause, [] { return false; }) && !stop.stop_requested();
}

// Whole seconds, rounded down: 20000 ms gives "20" and 1500 ms gives "1".
std::string seconds(std::chrono::milliseconds duration) {
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(duration).count());
}

}  // namespace

// An empty object decodes to an answer with both keys absent, while {"upload": "7"} gives none
// because the number is a string. The caller treats both alike: it waits without an upload number.
std::optional<NetworkProgrammer::UploadAnswer> NetworkProgrammer::decodeUploadAnswer(const std::string& text) {
  const auto object = jsonObject(text);
  UploadAnswer answer;
  if (!object || !readKey(*object, "upload", answer.upload) || !readKey(*object, "message", answer.message))
    return std::nullopt;
  return answer;
}

// None makes waitForLoad pass over the answer and poll again, so a malformed status never ends the
// wait by itself.
std::optional<NetworkProgrammer::Status> NetworkProgrammer::decodeStatus(const std::string& text) {
  const auto object = jsonObject(text);
  Status status;
  if (!object || !readKey(*object, "configured", status.configured) || !readKey(*object, "loaded", status.loaded) ||
      !readKey(*object, "loading", status.loading) || !readKey(*object, "loadedUpload", status.loadedUpload))
    return std::nullopt;
  return status;
}

std::string NetworkProgrammer::Failure::message() const {
  if (const auto* refused = std::get_if<Refused>(&value)) return refused->text;
  return "There is no bitstream at " + std::get<NoBitstream>(value).path + ".";
}

NetworkProgrammer::LoadOutcome NetworkProgrammer::waitForLoad(std::optional<std::int64_t> uploadNumber,
                                                              const NetworkBoard& board, const Log& log,
                                                              std::stop_token stop) const {
  // A board that announced no status path and one whose status URL can't be made both end as
  // NoStatus, without a request.
  const auto url = board.statusPath ? board.httpURL(*board.statusPath) : std::nullopt;
  if (!url) return {LoadOutcome::NoStatus{}};
  const auto deadline = Clock::now() + loadTimeout;
  // A stop that arrives by the deadline counts as a cancellation, not as a timeout.
  const auto ended = [&]() -> LoadOutcome {
    if (stop.stop_requested()) return {LoadOutcome::Cancelled{}};
    return {LoadOutcome::TimedOut{}};
  };
  // A loadTimeout of zero or less ends here, before any pause or request.
  if (Clock::now() >= deadline) return ended();
  std::optional<std::string> lastText;
  for (;;) {
    // The pause comes before each request, the first included. With 500 ms and a limit of 20000 ms
    // that makes about 40 polls at most.
    if (!pauseUnlessStopped(pollInterval, stop)) return {LoadOutcome::Cancelled{}};
    HTTPExchange::Request request;
    request.url = *url;
    const auto answer = transport(request, std::nullopt, stop);
    // A failed request, another HTTP status or an unreadable body isn't an error here: the loop
    // goes on until the deadline.
    if (answer && answer->status == 200)
      if (const auto status = decodeStatus(answer->body)) {
        const auto text = Utf8::repaired(answer->body);
        if (text != lastText) log("Status: " + text);
        lastText = text;
        // The status may still describe an earlier upload, so its number must have caught up: for
        // upload 7, a loadedUpload of 6 or an absent one (taken as 0) keeps waiting, and 7 or 8
        // ends the wait. Without an upload number, the first status that isn't loading ends it.
        if (status->loading != true && (!uploadNumber || status->loadedUpload.value_or(0) >= *uploadNumber)) {
          // Only an explicit false is a rejection; a board that leaves the key out counts as
          // having reported.
          if (status->configured == false) return {LoadOutcome::Rejected{}};
          return {LoadOutcome::Reported{*status}};
        }
      }
    // Checked after the exchange, so a positive time limit allows at least one poll, and the wait
    // can outlast loadTimeout by a pause and a request.
    if (Clock::now() >= deadline) return ended();
  }
}

std::expected<BuildRun, NetworkProgrammer::Failure> NetworkProgrammer::upload(
    const ProjectFile& project, const std::string& bitstream, const NetworkBoard& board,
    const std::optional<std::string>& password, std::optional<BuildRun> given, const Log& log,
    std::stop_token stop) const {
  const auto folder = project.file.url.parent_path();
  // The path comes from a run record on disk: only a plain file inside the
  // project is ever sent.
  const auto bytes = NativeRun::readBitstream(folder, bitstream, readLimit);
  // A missing bitstream keeps the caller's path for the message; other reading failures pass on
  // their own sentence. Nothing has been sent or recorded at this point.
  if (!bytes) {
    if (std::holds_alternative<NativeRun::Failure::NoBitstream>(bytes.error().value))
      return std::unexpected(Failure{Failure::NoBitstream{bitstream}});
    return std::unexpected(Failure{Failure::Refused{bytes.error().message()}});
  }

  BuildRun run = NativeRun::recordFor(given, project.project);
  // The same id names the log file and the saved run, which ties the two together.
  const auto id = Uuid::random();
  const auto logPath = RunHistory::programmingLogPath(id);
  const auto start = Clock::now();
  std::vector<std::string> lines;
  std::vector<BuildDiagnostic> diagnostics;
  bool cancelled = false;
  std::optional<std::int32_t> exitStatus;
  // Keeps each line for the log file and passes it on at once; the caller may give an empty log
  // function.
  const auto say = [&](std::string line) {
    lines.push_back(line);
    if (log) log(line);
  };
  // The text goes to the log before it is moved into the diagnostic; the other order would log an
  // emptied string.
  const auto fail = [&](std::string line, Code code) {
    say(line);
    BuildDiagnostic diagnostic;
    diagnostic.message = std::move(line);
    diagnostic.tool = toolName;
    diagnostic.code = code;
    diagnostics.push_back(std::move(diagnostic));
  };

  const auto url = board.httpURL(board.uploadPath);
  // Without a usable URL, the log line and the report's command line show the bare upload path.
  const auto where = url.value_or(board.uploadPath);
  say("POST " + where + " (" + localNumber(double(bytes->size()), 0, 0) + " bytes of " + bitstream + ") to " +
      board.name);
  if (!url) {
    fail(board.name + " announced an address Quarnel can't use (" + board.displayHost() + ":" +
             std::to_string(board.port) + board.uploadPath + ").",
         Code::boardUnreachable);
  } else {
    HTTPExchange::Request request{.url = *url, .method = "POST", .headers = {{"Content-Type", "application/octet-stream"}},
                                  .timeout = std::chrono::seconds(60)};
    if (password) request.headers.emplace_back("X-Upload-Password", *password);
    const auto answer = transport(request, *bytes, stop);
    // A stop can surface as the transport's cancelled flag or as an ordinary error while the token
    // is set. Neither adds a diagnostic, so the run ends as cancelled and not as failed.
    if (!answer && (answer.error().cancelled || stop.stop_requested())) {
      say("Cancelled.");
      cancelled = true;
    } else if (!answer) {
      fail(board.name + " (" + board.displayHost() + ") didn't answer: " + answer.error().text, Code::boardUnreachable);
    } else {
      // The body is whatever bytes the board sent; it is repaired because it goes into the log and
      // the diagnostics. The decoder below gets the raw body.
      const auto text = trimmedOfSpace(Utf8::repaired(answer->body));
      // An answer without a status becomes 0 and ends in the default case.
      const int code = answer->status.value_or(0);
      say("HTTP " + std::to_string(code) + ": " + text);
      // The report's exit status is the HTTP code, so a successful upload carries 200, not 0. It
      // stays absent when no answer came.
      exitStatus = code;
      switch (code) {
        case 401: fail(board.name + " refused the upload password.", Code::wrongUploadPassword); break;
        case 403: fail(board.name + " takes no uploads: its firmware has no upload password set.", Code::uploadOff); break;
        case 500:
          fail(board.name + " couldn't store the bitstream: " + (text.empty() ? "HTTP 500" : text),
               Code::boardStorageFailed);
          break;
        case 200: {
          const auto accepted = decodeUploadAnswer(answer->body);
          // The 200 only says that the upload was accepted. An answer that can't be decoded
          // doesn't fail the run; the wait then just has no number to compare with.
          const auto outcome = waitForLoad(accepted ? accepted->upload : std::nullopt, board, say, stop);
          // Reported and NoStatus add no diagnostic, so the run succeeds; Rejected and TimedOut
          // fail it. The last branch is Cancelled: the board already has the bitstream, and only
          // the following of its status stops.
          std::visit(
              [&](const auto& o) {
                using O = std::decay_t<decltype(o)>;
                if constexpr (std::is_same_v<O, LoadOutcome::Reported>)
                  say(o.status.loaded == false ? "The FPGA runs the new design (it doesn't answer the board's firmware "
                                                 "like its own design)."
                                               : "The FPGA runs the new design.");
                else if constexpr (std::is_same_v<O, LoadOutcome::Rejected>)
                  fail(board.name + " stored the bitstream, but the FPGA didn't take it: is it built for " +
                           board.part.value_or("this board's part") + "?",
                       Code::designNotStarted);
                else if constexpr (std::is_same_v<O, LoadOutcome::NoStatus>)
                  say(board.name + " has stored the bitstream and loads it now (it reports no status).");
                else if constexpr (std::is_same_v<O, LoadOutcome::TimedOut>)
                  fail(board.name + " stored the bitstream but didn't report loading it within " + seconds(loadTimeout) +
                           " s.",
                       Code::timedOut);
                else
                  cancelled = true;
              },
              outcome.value);
          break;
        }
        // Takes in other success codes too: a 201 or 204 is reported as a failure and the status
        // isn't followed.
        default:
          fail(board.name + " answered HTTP " + std::to_string(code) + (text.empty() ? "" : ": " + text) + ".",
               Code::toolFailed);
      }
    }
  }

  // The file is written once, after the last line. Its result is dropped, so a log that can't be
  // written doesn't change the outcome of the upload.
  std::string logText;
  for (const auto& line : lines) logText += line + "\n";
  (void)FolderBoundary(folder).writeFile(logPath, logText);

  BuildReport report;
  report.phase = BuildReport::Phase::program;
  const bool failed = std::ranges::any_of(
      diagnostics, [](const BuildDiagnostic& d) { return d.severity == BuildDiagnostic::Severity::error; });
  // Cancelled is tested first, so it wins over diagnostics already collected.
  report.status = cancelled ? BuildReport::Status::cancelled
                  : failed  ? BuildReport::Status::failed
                            : BuildReport::Status::succeeded;
  // One nanosecond is 1,000,000,000 attoseconds. The cast comes before the multiplication so that
  // the product is formed as Attoseconds: 20 s is 2 × 10^19, more than a signed 64-bit count
  // holds. The time includes the wait for the load.
  report.duration =
      static_cast<Attoseconds>(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count()) *
      1'000'000'000;
  report.commandLine = {"POST", where};
  report.exitStatus = exitStatus;
  report.diagnostics = std::move(diagnostics);
  report.artifacts = {{BuildReport::Artifact::Kind::log, logPath}};
  report.logPath = logPath;
  return RunHistory::saveProgramming(folder, id, run, std::move(report));
}

}  // namespace quarnel
