#pragma once
// The Agent panel's conversations of one project on disk: the index
// "sessions.json" and one append-only log "sessions/<id>.jsonl" each, in
// the project's private folder. Both hold tool inputs and outputs, so the
// folders are private to the user and the files readable only by them.

#include "agent/AgentTranscript.hpp"
#include "support/Date.hpp"
#include "support/Failure.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct SessionStore {
  struct Turn {
    std::string prompt;
    Date date;
    std::optional<std::int64_t> checkpoint;
    friend bool operator==(const Turn&, const Turn&) = default;
  };
  struct Session {
    std::string id;
    std::string title;
    Date created;
    Date updated;
    double costUSD = 0;
    std::vector<Turn> turns;
    friend bool operator==(const Session&, const Session&) = default;
  };

  struct Failure {
    struct InvalidSessionID {
      std::string id;
      friend bool operator==(const InvalidSessionID&, const InvalidSessionID&) = default;
    };
    std::variant<InvalidSessionID, FileError> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  std::filesystem::path root;  ///< the project folder

  std::expected<std::filesystem::path, Failure> logURL(std::string_view id) const;
  std::vector<Session> sessions() const;
  std::optional<Session> lastOpenedSession() const;
  std::expected<void, Failure> setLastOpened(const std::optional<std::string>& id) const;
  std::expected<void, Failure> rename(std::string_view id, std::string_view title) const;
  std::expected<void, Failure> upsertSession(const Session& session) const;
  std::expected<void, Failure> deleteSession(std::string_view id) const;
  /// Appends each line and a line feed; never truncates what is there.
  std::expected<void, Failure> appendLog(const std::vector<std::string>& lines, std::string_view id) const;
  AgentTranscript loadTranscript(std::string_view id) const;
  /// The prompt line that marks the start of a turn in a log.
  static std::string promptLine(std::string_view prompt);
  static std::string title(std::string_view prompt);

 private:
  struct Index {
    std::vector<Session> sessions;
    std::optional<std::string> lastOpened;
  };
  std::filesystem::path privateFolder() const;
  std::optional<Index> readIndex() const;
  std::expected<void, Failure> writeIndex(std::vector<Session> sessions, std::optional<std::string> lastOpened) const;
};

}  // namespace quarnel
