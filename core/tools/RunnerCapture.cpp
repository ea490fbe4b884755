// Short runs that only read one thing from a child: a version line, or the
// PATH that the user's login shell sets up.
#include "tools/Runner.hpp"

#include "support/Utf8.hpp"

#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_set>

namespace quarnel {

namespace {

using namespace std::chrono_literals;

// The same text is spelled out in the printf command of `captureInLoginShell`. If the two differ,
// `parseLoginShellPath` finds no marker and returns no folders.
constexpr std::string_view pathMarker = "__VINTROP_PATH__";

// Takes decoded code points, since U+0085, U+2028 and U+2029 are several bytes each in UTF-8. The
// runner splits at line feeds alone, so a carriage return can still lie inside a line.
bool isLineBreak(char32_t c) {
  return c == U'\n' || c == U'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool isBlank(char32_t c) {
  return c == U'\t' || c == U' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

// Gives nothing for a piece that is empty or all blanks, which lets the caller go on to the next
// one.
std::optional<std::string> trimmedLine(std::u32string_view piece) {
  while (!piece.empty() && isBlank(piece.front())) piece.remove_prefix(1);
  while (!piece.empty() && isBlank(piece.back())) piece.remove_suffix(1);
  if (piece.empty()) return std::nullopt;
  return Utf8::encode(piece);
}

std::unique_ptr<Collector> runCollecting(Runner::Request request, std::stop_token stop) {
  // On the heap because a `Collector` holds a mutex and so can't be moved out to the caller.
  auto collector = std::make_unique<Collector>();
  auto result = Runner::run(request, collector->handler(), stop);
  // Only a failed start, a timeout or a cancel discards the output. The exit status is not looked
  // at, so text from a child that ended with an error still counts.
  if (!result || result->timedOut || result->wasCancelled) return nullptr;
  return collector;
}

}  // namespace

std::optional<std::string> Runner::firstNonEmptyLine(std::string_view text) {
  const std::u32string scalars = Utf8::decode(text);
  std::size_t start = 0;
  // Runs one step past the last character, so that the end of the text closes a line too. In "\n
  // v1.2 \nx" the break at 0 closes an empty piece, and the break at 7 closes " v1.2 ", which is
  // returned as "v1.2".
  for (std::size_t i = 0; i <= scalars.size(); ++i) {
    if (i < scalars.size() && !isLineBreak(scalars[i])) continue;
    if (auto line = trimmedLine(std::u32string_view(scalars).substr(start, i - start))) return line;
    start = i + 1;
  }
  return std::nullopt;
}

std::vector<std::filesystem::path> Runner::parseLoginShellPath(std::string_view output) {
  const auto first = output.find(pathMarker);
  if (first == std::string_view::npos) return {};
  const auto valueStart = first + pathMarker.size();
  const auto second = output.find(pathMarker, valueStart);
  // Without the closing marker the value may be cut short, so none of it is used.
  if (second == std::string_view::npos) return {};
  std::string_view value = output.substr(valueStart, second - valueStart);

  std::vector<std::filesystem::path> folders;
  // Holds views into `output`, which stays alive for the whole call.
  std::unordered_set<std::string_view> seen;
  while (!value.empty()) {
    const auto colon = value.find(':');
    const auto piece = value.substr(0, colon);
    value = colon == std::string_view::npos ? std::string_view{} : value.substr(colon + 1);
    // Keeps the first of equal folders, and so the search order. "/usr/bin:bin::/opt:/usr/bin"
    // gives /usr/bin and /opt: the relative and the empty entry are dropped.
    if (piece.starts_with('/') && seen.insert(piece).second) folders.emplace_back(piece);
  }
  return folders;
}

std::optional<std::string> Runner::capture(const std::filesystem::path& executable,
                                           const std::vector<std::string>& arguments,
                                           std::stop_token stop) {
  Request request;
  request.executable = executable;
  request.arguments = arguments;
  request.timeout = 10s;
  request.ownTemporaryFolder = true;
  auto collector = runCollecting(std::move(request), stop);
  if (!collector) return std::nullopt;
  if (auto line = firstNonEmptyLine(collector->text(Stream::standardOutput))) return line;
  return firstNonEmptyLine(collector->text(Stream::standardError));
}

std::string Runner::probe(const std::filesystem::path& executable, const std::vector<std::string>& arguments) {
  using Key = std::tuple<std::filesystem::path, std::filesystem::file_time_type, std::vector<std::string>>;
  static std::mutex mutex;
  static std::map<Key, std::string> answers;
  std::error_code error;
  // The error overload doesn't throw for a missing file; the key then holds the smallest file
  // time.
  Key key{executable, std::filesystem::last_write_time(executable, error), arguments};
  {
    // Held for the lookup only, so a slow tool doesn't keep other probes waiting. Two threads may
    // therefore run the same probe at once.
    std::scoped_lock lock(mutex);
    if (auto known = answers.find(key); known != answers.end()) return known->second;
  }
  Request request;
  request.executable = executable;
  request.arguments = arguments;
  request.timeout = 10s;
  request.ownTemporaryFolder = true;
  auto collector = runCollecting(std::move(request), {});
  auto text = collector ? collector->text(Stream::standardError) + collector->text(Stream::standardOutput) : std::string();
  std::scoped_lock lock(mutex);
  // When another thread stored its answer first, `emplace` keeps that one, and both callers get
  // the same text.
  return answers.emplace(std::move(key), std::move(text)).first->second;
}

std::vector<std::filesystem::path> Runner::captureInLoginShell(std::optional<std::filesystem::path> shell,
                                                              std::stop_token stop) {
  if (!shell) {
    const char* variable = std::getenv("SHELL");
    // An empty SHELL counts as unset.
    shell = variable && *variable ? std::filesystem::path(variable) : std::filesystem::path("/bin/bash");
  }
  Request request;
  request.executable = *shell;
  // A login and interactive shell reads the user's startup files, which may print text of their
  // own; the markers set the PATH apart from it.
  request.arguments = {"-l", "-i", "-c",
                       "printf '%s%s%s' __VINTROP_PATH__ \"$PATH\" __VINTROP_PATH__"};
  request.timeout = 5s;
  auto collector = runCollecting(std::move(request), stop);
  if (!collector) return {};
  return parseLoginShellPath(collector->text(Stream::standardOutput));
}

}  // namespace quarnel
