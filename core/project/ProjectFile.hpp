#pragma once
// The project file "<name>.quarnel" (older projects: ".vintrop"): finding
// it in a folder, decoding it with its schema probe, and writing it.

#include "project/Project.hpp"
#include "support/TextFile.hpp"
#include "support/Failure.hpp"
#include "support/JsonText.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

struct ProjectFile {
  static constexpr std::string_view currentExtension = "quarnel";
  static constexpr std::string_view olderExtension = "vintrop";
  /// The longest name a project file may hold, in bytes: a file name's.
  static constexpr std::size_t maximumNameBytes = 255;

  struct Failure {
    /// The text is not a readable project document.
    struct Invalid {
      std::string description;  ///< the JSON reader's description
      std::string message() const { return "The project file isn't valid: " + description; }
      friend bool operator==(const Invalid&, const Invalid&) = default;
    };
    /// The file's schema is newer than this program reads.
    struct UnsupportedSchema {
      std::int64_t schema = 0;
      std::string message() const { return "The project file was written by a newer version of Quarnel."; }
      friend bool operator==(const UnsupportedSchema&, const UnsupportedSchema&) = default;
    };
    /// A new project file would replace an existing file.
    struct AlreadyExists {
      std::string path;
      std::string message() const;
      friend bool operator==(const AlreadyExists&, const AlreadyExists&) = default;
    };
    /// The project holds a value that JSON can't express; nothing was written.
    struct NotEncodable {
      JsonWriteError error;
      std::string message() const;
      friend bool operator==(const NotEncodable&, const NotEncodable&) = default;
    };
    /// A failure of the text file (passed on as it is).
    struct File {
      TextFile::Failure failure;
      std::string message() const { return failure.message(); }
      friend bool operator==(const File&, const File&) = default;
    };

    /// A name the document holds is longer than any name may be: it goes
    /// into file names, window titles and every answer about the project.
    struct LongName {
      std::string field;  ///< "name", "top", "clocks[0].name", …
      std::size_t bytes = 0;
      std::string message() const;
      friend bool operator==(const LongName&, const LongName&) = default;
    };

    std::variant<Invalid, UnsupportedSchema, AlreadyExists, NotEncodable, File, LongName> value;
    std::string message() const { return messageOf(value); }
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  Project project;  ///< the document as read from the file
  TextFile file;    ///< the file it was read from

  /// The folder's project files, best first: the current extension before
  /// the older one, then by name in file-manager order. Hidden entries are
  /// left out; an unreadable folder gives an empty list.
  static std::vector<std::filesystem::path> candidates(const std::filesystem::path& folder);
  /// Which of several candidates is opened and why, as the sentence the
  /// window shows; none for one candidate or none.
  static std::optional<std::string> choice(const std::vector<std::filesystem::path>& candidates);

  /// Decodes a project file's text, refusing a newer schema before
  /// anything else is read and a name longer than `maximumNameBytes`.
  /// Whatever its tool settings say, a project opens and reads: they are
  /// judged where tools run (ProjectTrust, OutsideArgument).
  static std::expected<Project, Failure> decode(std::string_view text);

  /// The file's text for a project (pretty JSON, final line feed), or
  /// NotEncodable when a value has no JSON form.
  static std::expected<std::string, Failure> encode(const Project& project);

  /// Writes the file of a new project, never replacing an existing file,
  /// and returns it as read back.
  static std::expected<ProjectFile, Failure> save(const Project& project, const std::filesystem::path& location);

  /// Loads a project file.
  static std::expected<ProjectFile, Failure> load(const std::filesystem::path& location);

  /// Writes a changed document back into this file atomically. A document
  /// that can't be encoded, or a file changed on disk (unless `force`),
  /// leaves the file as it was.
  std::expected<ProjectFile, Failure> update(const Project& changed, bool force) const;

  friend bool operator==(const ProjectFile&, const ProjectFile&) = default;
};

}  // namespace quarnel
