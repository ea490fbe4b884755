#pragma once
// The files behind a setting that needs trust: every file or folder its
// words name, every file its patterns match and every program it names,
// with every file of the project that those name in turn, each by its real
// path and the SHA-256 of its bytes. ProjectTrust digests them, so that a
// change to a hook's script, to a file the script runs, or another folder
// at its path, asks for trust again, as a change to the words does.
//
// A word names a file when, read as a path relative to the project folder
// (the tools' working folder) or as an absolute one, it reaches an
// existing entry: the word itself, the part after an "=" or ",", or the
// rest of a group of short options ("-ql<path>"), without the quotes and
// brackets of a Tcl or shell text around it. A file the program only
// writes (a log) is left out, as its bytes change with every run.
//
// A script can run whatever it names, whatever the name's extension, so
// every word of a named text file (a script, a Tcl text, a file it reads)
// that names an entry of the project, relative to the project or to the
// file's own folder, counts too, and so on in turn; a word naming a file
// elsewhere counts when that file is a script or a program. A named folder
// counts with everything beneath it, as a search folder (openocd "-s", an
// import path) runs what it holds; too many files beneath it, as too many
// bytes, make the setting one that can't be trusted. The project folder
// itself counts for nothing, nor do the folders that hold it (the root a
// comment's "//" or a timescale's "/" reads as), and so does the build
// folder, which every run rewrites, when a script names it: its words are
// looked for in that folder too, so that the scripts and programs of it
// they name count, and a folder there by its place; the data a run leaves
// there counts for nothing, but for a file a script's text names there by
// a literal path ("build/state.pkl"), which counts however the script uses
// it (reads, loads, runs it or hands it to a shell), as any run may write
// the build folder. A file a script only writes there (open(x, "w"),
// "> x"; data it appends to) is its output and counts for nothing. Python's bytecode
// caches count for nothing either: runs for a project never read them
// (Runner), and the Agent panel's Claude Code keeps its own elsewhere
// (ClaudeInvocation).
//
// A Python file's imports count as Python finds them, in each folder of
// its path (its own folder, then the project folder): the source, the
// package, and what loads in place of either (an extension module under
// any suffix, a file of bytecode without its source); so do the files
// Python runs at its start from those of the project (sitecustomize,
// usercustomize, ".pth" files). A word with a wildcard ("plugins/*.py",
// a Tcl glob, a shell's "for f in dir/*") names the folder before it,
// which counts with all it holds, so that a file added there asks again;
// in the project or build folder only what it matches there counts. A
// path written from the working folder ("$PWD/x", "$(pwd)/x",
// os.getcwd() + "/x") is read from the project folder, where every run
// starts. A name built as the script runs ('da' + 'ta') is none of these:
// the trust covers only the files found, as the banner says.

#include "project/ToolOptions.hpp"
#include "support/VisibleText.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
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
    /// The name of the named folder it lies beneath, when it counts as part
    /// of that folder ("tcl" for "tcl/board.cfg").
    std::optional<std::string> within;
    /// The names of its path that read as another name beside them
    /// (VisibleText::readsAsNeighbour), outermost first.
    std::vector<VisibleText::MixedName> lookAlikes;
    friend bool operator==(const NamedFile&, const NamedFile&) = default;
  };

  /// The most bytes of one file that are read for its digest.
  static constexpr std::int64_t fileLimit = 256'000'000;
  /// The most bytes of a text file read for the files it names.
  static constexpr std::int64_t scriptLimit = 16'000'000;
  /// The most bytes read for one setting.
  static constexpr std::int64_t settingLimit = 512'000'000;
  /// The most files and folders of one setting, loaded ones and those
  /// beneath its folders included.
  static constexpr std::size_t countLimit = 2000;

  /// Finds them below `folder`, the project folder.
  explicit SettingFiles(std::filesystem::path folder);

  /// A word of a setting, as ToolOptions reads it.
  void word(const ToolOptions::Word& word);
  /// The words of a shell or Tcl text (an openocd "-c", a Claude Code
  /// hook); without `patterns`, a word with a wildcard names nothing, as
  /// in a permission rule ("Edit(src/**)"), which says what a tool may
  /// touch rather than what runs.
  void text(std::string_view text, bool patterns = true);
  /// A file that one of the setting's patterns matched, project-relative.
  void matched(std::string_view relative);
  /// A program the setting names, found on the PATH as a shell finds it;
  /// nothing when it is none there.
  void program(std::string_view name);
  /// Everything found, what loads a file or holds it before it.
  std::vector<NamedFile> take();

  /// How a script is read for the files it loads.
  enum class Language { unknown, python, tcl, c, shell, verilog };

 private:
  /// How far a word's name reaches.
  enum class Reach {
    whole,    ///< any file; a folder with what it holds (a setting's word, a loaded one)
    project,  ///< so within the project; elsewhere only a script, a program or a folder's place
    built,    ///< as `project`, and any file beneath the build folder (a literal path there)
  };
  /// A word of a text file that may name an entry.
  struct Word {
    std::string text;
    bool loaded = false;  ///< a loading word ("source") comes before it
    bool module = false;  ///< a Python module's path ("a/b" for "a.b"), looked for as Python does
    bool builtLiteral = false;  ///< a script's literal path beneath the build folder
  };
  /// A text file's words to look for, or a folder to list.
  struct Pending {
    std::size_t index;  ///< in found_
    std::vector<Word> words;
    std::vector<std::filesystem::path> folders;  ///< where the words are looked for
    bool listing = false;                        ///< a folder whose entries count
    bool python = false;                         ///< a Python file, which runs what starts Python too
  };
  /// An entry to add, as it was found.
  struct Entry {
    std::string name;
    std::filesystem::path path;  ///< absolute
    Language language = Language::unknown;
    std::optional<std::string> loadedBy;
    /// The folder it was looked for in, to tell a link; none for a program.
    std::optional<std::filesystem::path> base;
    bool holdsAll = false;  ///< a folder: everything beneath it counts
    std::optional<std::string> within;
    Reach reach = Reach::whole;  ///< how far the word that found it reaches
  };

  void add(Entry entry);
  /// Adds what a word names, looked for in `folders` when relative.
  void named(std::string_view word, Language language, const std::vector<std::filesystem::path>& folders,
             const std::optional<std::string>& loadedBy, Reach reach);
  /// The words of `text` that may name an entry of `folders`, to which the
  /// build folder is added when the text names it.
  std::vector<Word> wordsToFind(std::string_view text, Language language, std::vector<std::filesystem::path>& folders,
                                bool patterns = true);
  /// Whether a script's name lies beneath the build folder.
  bool namesBuildFolder(std::string_view name) const;
  /// The words of a text file's `text` that may name an entry, kept to be looked for.
  void readWords(std::size_t index, std::string_view text, Language language);
  /// Looks for the words of a text, relative to `folders`.
  void lookUp(const std::vector<Word>& words, const std::vector<std::filesystem::path>& folders,
              const std::optional<std::string>& loadedBy);
  /// Adds the entries of a folder that holds all beneath it, sorted by name.
  void list(std::size_t index);
  /// Adds what a pattern names: its folder with all it holds, or in the
  /// project or build folder what it matches.
  void pattern(std::string_view word, const std::string& path, const std::vector<std::filesystem::path>& folders,
               const std::optional<std::string>& loadedBy, Reach reach);
  /// Adds the entries beneath `folder` that match `parts` from `at` on,
  /// named after `name`; `budget` bounds the entries looked at.
  void matchPattern(const std::filesystem::path& folder, const std::string& name, const std::vector<std::string>& parts,
                    std::size_t at, const std::optional<std::string>& loadedBy, const std::filesystem::path& base,
                    Reach reach, std::size_t& budget);
  /// Adds a Python module's files ("a/b", "../x") in each of `folders`.
  void module(std::string_view path, const std::vector<std::filesystem::path>& folders,
              const std::optional<std::string>& loadedBy);
  /// Adds what Python runs at its start from those of `folders` in the project.
  void startUp(const std::vector<std::filesystem::path>& folders, const std::optional<std::string>& loadedBy);
  /// The names of a folder's entries that are `wanted`, sorted.
  std::vector<std::string> entries(const std::filesystem::path& folder,
                                   const std::function<bool(std::string_view)>& wanted);
  bool inProject(const std::filesystem::path& folder) const;
  /// Whether a real path is the project folder or one holding it (the
  /// root), which a mention names nothing of.
  bool holdsProject(const std::string& real) const;
  /// The names of a real path that read as another beside them.
  std::vector<VisibleText::MixedName> lookAlikes(const std::string& real);
  /// Whether `word` may name an entry of `folder`: its first part is one.
  bool mayName(const std::filesystem::path& folder, std::string_view word);
  void refuse(std::string name, std::string problem, std::optional<std::string> within = std::nullopt);

  std::filesystem::path folder_;
  std::filesystem::path build_;
  std::string placeFolder_;  ///< the project folder as its names read
  std::string realFolder_;
  std::string realBuild_;
  std::vector<NamedFile> found_;
  std::set<std::string> seen_;  ///< real paths
  /// The real paths of the files a testbench writes by name before it reads them.
  std::set<std::string> testbenchData_;
  std::vector<Pending> pending_;
  /// The entries of folders words were looked for in; none where too many.
  std::map<std::string, std::optional<std::set<std::string, std::less<>>>> listings_;
  std::int64_t bytes_ = 0;
  bool full_ = false;
};

}  // namespace quarnel
