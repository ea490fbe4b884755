/*
 * Reads and writes a project's agent sessions without keeping a copy in memory. Methods that need
 * the index load it afresh through readIndex; a change builds a complete new list and passes it to
 * writeIndex, which orders it, checks the last-opened id and replaces the file's content. Logs
 * work differently: appendLog only adds lines, and loadTranscript replays them one by one into an
 * AgentTranscript. Log paths come from logURL, which refuses ids unfit for a file name. The only
 * state shared between calls in the process is the mutex held by appendLog.
 */
#include "agent/SessionStore.hpp"

#include "support/TextLines.hpp"
#include "project/ProjectLayout.hpp"
#include "support/Files.hpp"
#include "support/FolderBoundary.hpp"
#include "support/Graphemes.hpp"
#include "support/Json.hpp"
#include "support/JsonText.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

constexpr auto privateFolderMode = fs::perms::owner_all;
constexpr auto privateFileMode = fs::perms::owner_read | fs::perms::owner_write;

// The id becomes part of a file name, so slashes and dots are refused: "../x" fails, "ab-12"
// passes. The cast is needed because std::isalnum is undefined for negative char values.
bool isValidID(std::string_view id) {
  return !id.empty() && id.size() <= 64 &&
         std::ranges::all_of(id, [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; });
}

std::expected<void, SessionStore::Failure> fileFailure(const fs::path& path, std::error_code code) {
  return std::unexpected(SessionStore::Failure{FileError{path.string(), code}});
}

// Creates the folder and any missing parents beneath the project's
// folder, private to the user.
std::expected<void, SessionStore::Failure> makePrivateFolder(const FolderBoundary& boundary, const fs::path& folder) {
  if (auto made = boundary.createFolders(folder, nullptr, unsigned(privateFolderMode)); !made)
    return std::unexpected(SessionStore::Failure{made.error()});
  return {};
}

// The keys and types written here are the ones sessionOf demands, so the two must change together.
// A turn without a checkpoint gets no key at all rather than null, which sessionOf would refuse.
Json sessionJson(const SessionStore::Session& session) {
  Json turns = Json::array();
  for (const auto& turn : session.turns) {
    Json object{{"date", iso8601(turn.date)}, {"prompt", turn.prompt}};
    if (turn.checkpoint) object["checkpoint"] = *turn.checkpoint;
    turns.push_back(std::move(object));
  }
  return Json{{"costUSD", session.costUSD}, {"created", iso8601(session.created)}, {"id", session.id},
              {"title", session.title},     {"turns", std::move(turns)},           {"updated", iso8601(session.updated)}};
}

// A missing key, a value that isn't a string and text that doesn't parse as a date all give none,
// so the caller needs a single test.
std::optional<Date> dateOf(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return parseISO8601(found->get<std::string>());
}

// All or nothing: one missing or wrongly typed field, in the session or in one of its turns, gives
// none, so a partly read session never gets back into the index on the next write.
std::optional<SessionStore::Session> sessionOf(const Json& object) {
  if (!object.is_object()) return std::nullopt;
  const auto cost = object.find("costUSD");
  const auto id = object.find("id");
  const auto title = object.find("title");
  const auto turns = object.find("turns");
  const auto created = dateOf(object, "created");
  const auto updated = dateOf(object, "updated");
  if (cost == object.end() || !cost->is_number() || id == object.end() || !id->is_string() ||
      title == object.end() || !title->is_string() || turns == object.end() || !turns->is_array() || !created ||
      !updated)
    return std::nullopt;
  SessionStore::Session session{id->get<std::string>(), title->get<std::string>(), *created, *updated,
                                cost->get<double>(), {}};
  for (const auto& turn : *turns) {
    const auto prompt = turn.is_object() ? turn.find("prompt") : turn.end();
    const auto date = turn.is_object() ? dateOf(turn, "date") : std::nullopt;
    if (!turn.is_object() || prompt == turn.end() || !prompt->is_string() || !date) return std::nullopt;
    std::optional<std::int64_t> checkpoint;
    // The checkpoint may be absent, but if present it must be an integer: 7 is taken, while 7.0,
    // "7" or null reject the whole session.
    if (auto found = turn.find("checkpoint"); found != turn.end()) {
      if (!found->is_number_integer()) return std::nullopt;
      checkpoint = found->get<std::int64_t>();
    }
    session.turns.push_back({prompt->get<std::string>(), *date, checkpoint});
  }
  return session;
}

// Writers of the same log in this process take turns, so the lines of two
// appends never interleave.
std::mutex& logMutex() {
  // One mutex serves the logs of all sessions, so appends to different sessions wait for each
  // other too. It is created on first use, which C++ guarantees to happen once even with several
  // threads.
  static std::mutex mutex;
  return mutex;
}

}  // namespace

std::string SessionStore::Failure::message() const {
  if (const auto* invalid = std::get_if<InvalidSessionID>(&value))
    return "The session id \"" + invalid->id + "\" isn't valid.";
  // std::get relies on the variant having just two alternatives; a third would need its own branch
  // above, or this line would throw.
  return std::get<FileError>(value).message();
}

fs::path SessionStore::privateFolder() const { return ProjectLayout::stateFolder(root); }

std::expected<fs::path, SessionStore::Failure> SessionStore::logURL(std::string_view id) const {
  // The id is checked before it is joined to a path, and the failure carries its own copy because
  // the view may not outlive the call.
  if (!isValidID(id)) return std::unexpected(Failure{Failure::InvalidSessionID{std::string(id)}});
  return privateFolder() / "sessions" / (std::string(id) + ".jsonl");
}

// None stands for a missing file, broken JSON and a wrong shape alike. A single session that
// sessionOf refuses makes the whole index unreadable, not just that entry.
std::optional<SessionStore::Index> SessionStore::readIndex() const {
  const auto text = readFile(privateFolder() / "sessions.json");
  if (!text) return std::nullopt;
  const auto json = parseJson(*text);
  if (!json || !json->is_object()) return std::nullopt;
  const auto version = json->find("version");
  const auto list = json->find("sessions");
  if (version == json->end() || !version->is_number_integer() || list == json->end() || !list->is_array())
    return std::nullopt;
  Index index;
  for (const auto& element : *list) {
    auto session = sessionOf(element);
    if (!session) return std::nullopt;
    index.sessions.push_back(std::move(*session));
  }
  if (auto last = json->find("lastOpened"); last != json->end()) {
    if (!last->is_string()) return std::nullopt;
    index.lastOpened = last->get<std::string>();
  }
  return index;
}

std::expected<void, SessionStore::Failure> SessionStore::writeIndex(std::vector<Session> sessions,
                                                                   std::optional<std::string> lastOpened) const {
  const FolderBoundary boundary(root);
  if (auto made = makePrivateFolder(boundary, privateFolder()); !made) return made;
  // Newest first, with the larger id first on equal times: "b" comes before "a". The order thus
  // doesn't depend on how the caller built the list, and upsertSession can simply add at the end.
  std::ranges::stable_sort(sessions, [](const Session& a, const Session& b) {
    return std::tie(a.updated, a.id) > std::tie(b.updated, b.id);
  });
  // The last-opened id must name a session in the list. This is what clears it after deleteSession
  // removed that session, although deleteSession passes the old id on.
  if (lastOpened && std::ranges::none_of(sessions, [&](const Session& s) { return s.id == *lastOpened; }))
    lastOpened.reset();
  Json list = Json::array();
  for (const auto& session : sessions) list.push_back(sessionJson(session));
  Json document{{"sessions", std::move(list)}, {"version", 1}};
  if (lastOpened) document["lastOpened"] = *lastOpened;
  const auto path = privateFolder() / "sessions.json";
  const auto text = prettyJSONText(document);
  // The text is complete before the file is touched, so a document that can't be turned into text
  // leaves the existing index as it was.
  if (!text) return fileFailure(path, std::make_error_code(std::errc::invalid_argument));
  if (auto written = boundary.writeFile(path, *text, privateFileMode); !written)
    return std::unexpected(Failure{written.error()});
  return {};
}

std::vector<SessionStore::Session> SessionStore::sessions() const {
  auto index = readIndex();
  return index ? std::move(index->sessions) : std::vector<Session>{};
}

std::optional<SessionStore::Session> SessionStore::lastOpenedSession() const {
  const auto index = readIndex();
  if (!index || !index->lastOpened) return std::nullopt;
  // An id with no matching entry gives none, the same as no id at all.
  const auto found = std::ranges::find(index->sessions, *index->lastOpened, &Session::id);
  if (found == index->sessions.end()) return std::nullopt;
  return *found;
}

std::expected<void, SessionStore::Failure> SessionStore::setLastOpened(const std::optional<std::string>& id) const {
  const auto index = readIndex();
  // Nothing stored and nothing to store: returning here avoids creating the folder and an empty
  // index. The next test likewise skips the write when the value stays the same, including none
  // for none.
  if (!index && !id) return {};
  if (index && index->lastOpened == id) return {};
  return writeIndex(index ? index->sessions : std::vector<Session>{}, id);
}

std::expected<void, SessionStore::Failure> SessionStore::rename(std::string_view id, std::string_view title) const {
  const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
  std::string_view trimmed = title;
  while (!trimmed.empty() && isSpace(trimmed.front())) trimmed.remove_prefix(1);
  while (!trimmed.empty() && isSpace(trimmed.back())) trimmed.remove_suffix(1);
  const auto list = sessions();
  const auto found = std::ranges::find(list, id, &Session::id);
  // An unknown id or a title of blanks only counts as success and writes nothing.
  if (found == list.end() || trimmed.empty()) return {};
  auto session = *found;
  // The cut counts graphemes, not bytes, so a character built from several code points isn't
  // split. The updated date stays as it is, so renaming doesn't move the session in the list.
  session.title = std::string(graphemePrefix(trimmed, 60));
  return upsertSession(session);
}

std::expected<void, SessionStore::Failure> SessionStore::upsertSession(const Session& session) const {
  auto index = readIndex();
  std::vector<Session> list = index ? index->sessions : std::vector<Session>{};
  // Erasing before adding keeps one entry per id, whether the session is new or replaces an older
  // state.
  std::erase_if(list, [&](const Session& s) { return s.id == session.id; });
  list.push_back(session);
  return writeIndex(std::move(list), index ? index->lastOpened : std::nullopt);
}

std::expected<void, SessionStore::Failure> SessionStore::deleteSession(std::string_view id) const {
  auto index = readIndex();
  std::vector<Session> list = index ? index->sessions : std::vector<Session>{};
  std::erase_if(list, [&](const Session& s) { return s.id == id; });
  // The index is written first: if that fails, the log is still there for the session that is
  // still listed. An id refused by logURL is still taken out of the list, but no file is removed
  // for it.
  if (auto written = writeIndex(std::move(list), index ? index->lastOpened : std::nullopt); !written) return written;
  if (const auto log = logURL(id)) (void)FolderBoundary(root).remove(*log);
  return {};
}

std::expected<void, SessionStore::Failure> SessionStore::appendLog(const std::vector<std::string>& lines,
                                                                  std::string_view id) const {
  // With no lines there is nothing to do, so neither the folders nor an empty log are created, and
  // the id isn't checked.
  if (lines.empty()) return {};
  const auto path = logURL(id);
  if (!path) return std::unexpected(path.error());
  const FolderBoundary boundary(root);
  if (auto made = makePrivateFolder(boundary, privateFolder()); !made) return made;
  if (auto made = makePrivateFolder(boundary, path->parent_path()); !made) return made;
  std::scoped_lock lock(logMutex());
  // Appending only: a log that cannot be opened is reported, never replaced.
  auto opened = boundary.openFile(*path, O_WRONLY | O_APPEND | O_CREAT, 0600);
  if (!opened) return std::unexpected(Failure{opened.error()});
  // From here the descriptor belongs to this function, so both the failure return and the normal
  // end must close it.
  const int fd = opened->release();
  for (const auto& line : lines) {
    const std::string data = line + '\n';
    std::size_t done = 0;
    // A write may take fewer bytes than asked: if 4 of 10 are taken, the next round starts at byte
    // 4 with 6 left. An interrupted call is simply repeated.
    while (done < data.size()) {
      const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // The code is saved before close, which may change errno. A result of 0 sets no errno, so
        // EIO stands in for it. Lines written before the failure stay in the log.
        const int code = n < 0 ? errno : EIO;
        ::close(fd);
        return fileFailure(*path, {code, std::generic_category()});
      }
      done += std::size_t(n);
    }
  }
  ::close(fd);
  return {};
}

AgentTranscript SessionStore::loadTranscript(std::string_view id) const {
  AgentTranscript transcript;
  const auto path = logURL(id);
  if (!path) return transcript;
  const auto text = readFile(*path);
  if (!text) return transcript;
  // Split at line feeds only: the JSON writer leaves U+2028 and U+0085
  // raw inside strings, and cutting there would drop the line.
  std::string_view rest = *text;
  // For "a\nb", the first round takes "a" and drops 2 characters; the second finds no line feed,
  // takes "b" and drops 1. Both min calls keep positions within the text when the last line has no
  // line feed.
  while (!rest.empty()) {
    const auto end = std::min(rest.find('\n'), rest.size());
    const auto line = rest.substr(0, end);
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const auto value = JSONValue::parse(line);
    // A line that isn't valid JSON, such as one cut short by a failed append, is skipped and the
    // rest still loads.
    if (!value) continue;
    const auto type = value->member("type");
    const auto prompt = value->member("prompt");
    // Prompt lines open a turn and never reach AgentEvent; the events after them are applied in
    // file order.
    if (type && type->stringValue() == "vintrop_prompt" && prompt && prompt->stringValue()) {
      transcript.openTurn(*prompt->stringValue());
      continue;
    }
    transcript.apply(AgentEvent::parse(*value));
  }
  return transcript;
}

std::string SessionStore::promptLine(std::string_view prompt) {
  // loadTranscript knows a turn by exactly this type and a string prompt, so changing either would
  // hide the turns of existing logs.
  return jsonString(JSONValue::object({{"prompt", prompt}, {"type", "vintrop_prompt"}}));
}

std::string SessionStore::title(std::string_view prompt) {
  const auto lines = splitTextLines(prompt, false);
  if (lines.empty()) return "";
  const auto first = trimmedOfBlanks(lines.front());
  if (graphemeCount(first) <= 60) return first;
  // Keeping 59 graphemes leaves room for the ellipsis: a line of 61 becomes at most 60, while one
  // of exactly 60 is returned whole above.
  return trimmedOfBlanks(graphemePrefix(first, 59)) + "\u2026";
}

}  // namespace quarnel
