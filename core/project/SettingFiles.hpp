#pragma once
// The files behind a setting that needs trust: every file or folder its
// words name, every file its patterns match and every program it names,
// with the files those load by name (a Tcl `source`, a Python `import` of a
// module beside it, a C `#include "…"`, a script a script starts), each by
// its real path and the SHA-256 of its bytes. ProjectTrust digests them, so
// that a change to a hook's script, or another folder at its path, asks
// for trust again, as a change to the words does.
//
// A word names a file when, read as a path relative to the project folder
// (the tools' working folder) or as an absolute one, it reaches an
// existing entry: the word itself, the part after an "=" or ",", or the
// rest of a group of short options ("-ql<path>"), without the quotes and
// brackets of a Tcl or shell text around it. A file the program only
// writes (a log) is left out, as its bytes change with every run.

#include "project/ToolOptions.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class SettingFiles {
 public:
  /// One file, folder or program a setting names, matches or loads.
  struct NamedFile {
    enum class Kind { file, folder, device, program };
    std::string name;  ///< as named: the word, the pattern's match, the loading file's text
    std::string path;  ///< the real path
    Kind kind = Kind::file;
    std::string sha256;  ///< of a file's or program's bytes
    /// The name of the file that loads it; none for what the setting itself names.
    std::optional<std::string> loadedBy;
    /// Why its bytes can't be trusted as they are (unreadable, too large):
    /// the setting then can't be trusted until this is mended.
    std::optional<std::string> problem;
    /// Its name reaches it through a link, so it lies elsewhere than the name reads.
    bool linked = false;
    friend bool operator==(const NamedFile&, const NamedFile&) = default;
  };

  /// The most bytes of one file that are read for its digest.
  static constexpr std::int64_t fileLimit = 256'000'000;
  /// The most bytes of a script read for the files it loads.
  static constexpr std::int64_t scriptLimit = 16'000'000;
  /// The most bytes read for one setting.
  static constexpr std::int64_t settingLimit = 512'000'000;
  /// The most files of one setting, loaded ones included.
  static constexpr std::size_t countLimit = 500;

  /// Finds them below `folder`, the project folder.
  explicit SettingFiles(std::filesystem::path folder);

  /// A word of a setting, as ToolOptions reads it.
  void word(const ToolOptions::Word& word);
  /// The words of a shell or Tcl text (an openocd "-c", a Claude Code hook).
  void text(std::string_view text);
  /// A file that one of the setting's patterns matched, project-relative.
  void matched(std::string_view relative);
  /// A program the setting names, found on the PATH as a shell finds it;
  /// nothing when it is none there.
  void program(std::string_view name);
  /// Everything found, loaded files after what loads them.
  std::vector<NamedFile> take();

  /// How a script is read for the files it loads.
  enum class Language { unknown, python, tcl, c, shell };

 private:
  struct Pending {
    std::size_t index;  ///< of the loading file in found_
    std::string text;
    Language language;
  };

  /// Adds the entry at `path` (absolute) named `name`, found below `base`
  /// (none for a program).
  void add(std::string name, const std::filesystem::path& path, Language language, std::optional<std::string> loadedBy,
           const std::optional<std::filesystem::path>& base);
  /// Adds what a word names, looked for in `folders` when relative; with
  /// `anyFile` false only a script or program, as a script's word that
  /// names a data file (an output it writes) loads nothing.
  void named(std::string_view word, Language language, const std::vector<std::filesystem::path>& folders,
             const std::optional<std::string>& loadedBy, bool anyFile);
  /// Adds the files a script loads.
  void loads(const Pending& script);
  void refuse(std::string name, std::string problem);

  std::filesystem::path folder_;
  std::vector<NamedFile> found_;
  std::set<std::string> seen_;  ///< real paths
  std::vector<Pending> pending_;
  std::int64_t bytes_ = 0;
  bool full_ = false;
};

}  // namespace quarnel
