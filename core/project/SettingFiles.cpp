#include "project/SettingFiles.hpp"

#include "project/OutsideArgument.hpp"
#include "project/PathGlob.hpp"
#include "project/ProjectLayout.hpp"
#include "support/ByteCountText.hpp"
#include "support/Files.hpp"
#include "support/QuotedName.hpp"
#include "support/Regex.hpp"
#include "support/Sha256.hpp"
#include "support/VisibleText.hpp"

#include <fmt/format.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace quarnel {

namespace {

using FileKind = SettingFiles::NamedFile::Kind;

// The words of a script after which a name is loaded whatever it holds:
// Tcl's and openocd's, the shell's and the C preprocessor's, and the
// interpreters a script runs another with ("sh x", ["python3", "x"]).
constexpr auto loadingWords = std::to_array<std::string_view>(
    {"source", "script", "find", "add_script_search_dir", ".", "include", "#include", "sh", "bash", "zsh", "dash",
     "python", "python3", "tclsh", "perl"});

// Files that are programs to an interpreter: a script's word that names
// one outside the project is run, where one naming a data file there (a
// log it writes) is not.
constexpr auto scriptExtensions = std::to_array<std::string_view>(
    {"py", "tcl", "cfg", "do", "ys", "sh", "bash", "zsh", "c", "cc", "cpp", "cxx", "c++", "h", "hh", "hpp", "hxx",
     "js", "mjs", "cjs", "ts", "rb", "pl", "pm", "lua", "php"});

// The longest path the system opens.
constexpr std::size_t longestPath = 4096;
// Python's bytecode caches, which runs for a project never read.
constexpr std::string_view bytecodeFolder = "__pycache__";
// A folder with more entries is searched entry by entry instead of listed once.
constexpr std::size_t listingLimit = 100'000;

bool isScriptName(const fs::path& path) {
  const auto extension = ProjectLayout::lowerExtension(path.string());
  return std::ranges::find(scriptExtensions, extension) != scriptExtensions.end();
}

// A file a script could run: one by an interpreter's name, or a program.
bool isRunnable(const struct stat& status, const fs::path& path) {
  return S_ISREG(status.st_mode) && (isScriptName(path) || (status.st_mode & 0111) != 0);
}

bool isLoadingWord(std::string_view word) { return std::ranges::find(loadingWords, word) != loadingWords.end(); }

SettingFiles::Language languageOf(std::string_view extension) {
  using Language = SettingFiles::Language;
  if (extension == "py") return Language::python;
  if (extension == "tcl" || extension == "cfg" || extension == "do") return Language::tcl;
  if (extension == "sh" || extension == "bash" || extension == "zsh") return Language::shell;
  constexpr auto c = std::to_array<std::string_view>({"c", "cc", "cpp", "cxx", "c++", "h", "hh", "hpp", "hxx"});
  if (std::ranges::find(c, extension) != c.end()) return Language::c;
  constexpr auto verilog = std::to_array<std::string_view>({"v", "sv", "vh", "svh"});
  return std::ranges::find(verilog, extension) != verilog.end() ? Language::verilog : Language::unknown;
}

std::string shownFileName(std::string_view name) { return quotedName(VisibleText::escaped(name)); }

std::string unreadable(std::string_view name, const std::error_code& code) {
  auto reason = code.message();
  if (!reason.empty() && reason.front() >= 'A' && reason.front() <= 'Z') reason.front() = char(reason.front() - 'A' + 'a');
  return fmt::format("{} can't be read: {}", shownFileName(name), reason);
}

// Calls `each` with every piece of `text` between the separators.
template <class Each>
void forEachPiece(std::string_view text, std::string_view separators, Each each) {
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = std::min(text.find_first_of(separators, start), text.size());
    if (end > start) each(text.substr(start, end - start));
    start = end + 1;
  }
}

// What a hook's command would name: "$CLAUDE_PROJECT_DIR/x" is the
// folder's "x", and so is "$PWD/x", as every run starts there; "~/x" is the home's.
std::string expanded(std::string_view word, const fs::path& folder) {
  for (const std::string_view variable : {"${CLAUDE_PROJECT_DIR}", "$CLAUDE_PROJECT_DIR", "${PWD}", "$PWD"})
    if (word.starts_with(variable) && (word.size() == variable.size() || word[variable.size()] == '/'))
      return folder.string() + std::string(word.substr(variable.size()));
  if (word.starts_with("~/"))
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + std::string(word.substr(1));
  return std::string(word);
}

std::string_view trimmedQuotes(std::string_view word) {
  while (!word.empty() && (word.back() == '"' || word.back() == '\'')) word.remove_suffix(1);
  return word;
}

// The words of a text that may name an entry, each once with whether a
// loading word comes before it: its tokens (blanks, quotes, brackets and
// the shell's operators end one), its shell words with their quotes taken
// out ("$CLAUDE_PROJECT_DIR"/hooks/x.sh) and its quoted names with a blank
// in them, each at every place a tool may start reading a path in it.
std::map<std::string, bool, std::less<>> wordsOf(std::string_view text) {
  std::map<std::string, bool, std::less<>> words;
  const auto note = [&](std::string_view word, bool loaded) {
    for (const auto candidate : OutsideArgument::pathCandidates(word)) {
      const auto name = trimmedQuotes(candidate);
      if (name.empty()) continue;
      const auto [at, fresh] = words.try_emplace(std::string(name), loaded);
      if (!fresh && loaded) at->second = true;
    }
  };
  std::string_view previous;
  forEachPiece(text, " \t\r\n\v\f\"'()[]{};,<>|&=`:", [&](std::string_view token) {
    note(token, isLoadingWord(previous));
    previous = token;
  });
  std::string before;
  forEachPiece(text, " \t\r\n\v\f()[]{};,<>|&=`", [&](std::string_view word) {
    std::string unquoted;
    std::ranges::copy_if(word, std::back_inserter(unquoted), [](char c) { return c != '"' && c != '\''; });
    if (unquoted.size() != word.size()) note(unquoted, isLoadingWord(before));
    before = std::move(unquoted);
  });
  for (std::size_t at = text.find_first_of("\"'"); at != std::string_view::npos; at = text.find_first_of("\"'", at)) {
    const char quote = text[at];
    const auto end = text.find_first_of(quote == '"' ? "\"\n" : "'\n", at + 1);
    if (end == std::string_view::npos) break;
    const auto inside = text.substr(at + 1, end - at - 1);
    if (text[end] == quote && inside.find_first_of(" \t") != std::string_view::npos) note(inside, false);
    at = end + 1;
  }
  return words;
}

// How a script opens a file it names.
enum class Writes { no, replaces, appends };

// A name a script writes, with where in its text it does.
struct Written {
  Writes writes = Writes::no;
  std::set<std::size_t> at;  ///< where the name starts at each write
};

// What an open mode does to what the file held: Python's and Tcl's ("w",
// "wb", "a", "r+", "WRONLY CREAT TRUNC"); one that reads keeps it in play,
// and any other text is no mode.
Writes writesBy(std::string_view mode) {
  const auto only = [&](std::string_view letters) { return mode.find_first_not_of(letters) == std::string_view::npos; };
  if (mode.empty() || mode.size() > 40) return Writes::no;
  const auto holds = [&](std::string_view part) { return mode.find(part) != std::string_view::npos; };
  if (only("ABCDEFGHIJKLMNOPQRSTUVWXYZ ")) {
    if (holds("TRUNC")) return Writes::replaces;
    if (holds("RDONLY") || holds("RDWR")) return Writes::no;
    return holds("APPEND") ? Writes::appends : Writes::no;
  }
  if (mode.size() > 4 || !only("rwxabt+") || holds("r")) return Writes::no;
  if (mode.find_first_of("wx") != std::string_view::npos) return Writes::replaces;
  return holds("a") && !holds("+") ? Writes::appends : Writes::no;
}

bool isIdentifierCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

bool isPathCharacter(char c) { return isIdentifierCharacter(c) || c == '.' || c == '/' || c == '-' || c == '~' || c == '$'; }

// Whether every mention of `name` in `text`, as a whole path, is one of
// the writes at `writes`: a script that only writes a name makes it.
bool onlyWrites(std::string_view text, std::string_view name, const std::set<std::size_t>& writes) {
  for (auto at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
    const auto end = at + name.size();
    if ((at > 0 && isPathCharacter(text[at - 1])) || (end < text.size() && isPathCharacter(text[end]))) continue;
    if (!writes.contains(at)) return false;
  }
  return true;
}

// The name a script writes at `at`, blanks skipped: a quoted text (a
// Python one with its "r" or "b" before it, `quoted` then set), a braced
// Tcl list, or a word; `end` is set after it.
std::optional<std::string_view> nameAt(std::string_view text, std::size_t at, std::size_t& end, bool* quoted = nullptr) {
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  if (at + 1 < text.size() && (text[at] == 'r' || text[at] == 'b') && (text[at + 1] == '"' || text[at + 1] == '\'')) ++at;
  if (at >= text.size()) return std::nullopt;
  if (const char open = text[at]; open == '"' || open == '\'' || open == '{') {
    const auto close = text.find(open == '{' ? '}' : open, at + 1);
    if (close == std::string_view::npos) return std::nullopt;
    end = close + 1;
    if (quoted) *quoted = open != '{';
    const auto inside = text.substr(at + 1, close - at - 1);
    return inside.find('\n') == std::string_view::npos ? std::optional(inside) : std::nullopt;
  }
  end = std::min(text.find_first_of(" \t\r\n;|&()<>`\"'[]{},", at), text.size());
  if (quoted) *quoted = false;
  if (end == at) return std::nullopt;
  return text.substr(at, end - at);
}

// The names a script writes before it would read them, with how: Python's
// open(name, "w") and Path(name).write_text(), Tcl's [open name w], the
// shell's "> name", ">> name" and "tee name", C's and Verilog's fopen. A
// name built as it runs is none of these, and C's ">" compares.
std::map<std::string, Written, std::less<>> writtenNames(std::string_view text, SettingFiles::Language language) {
  std::map<std::string, Written, std::less<>> written;
  const auto note = [&](std::optional<std::string_view> name, Writes writes) {
    if (!name || name->empty() || writes == Writes::no) return;
    auto& known = written[std::string(*name)];
    if (known.writes != Writes::replaces) known.writes = writes;
    known.at.insert(std::size_t(name->data() - text.data()));
  };
  const auto callAt = [&](std::string_view call, auto each) {
    for (auto at = text.find(call); at != std::string_view::npos; at = text.find(call, at + 1))
      if (at == 0 || !isIdentifierCharacter(text[at - 1]) || text[at - 1] == '.') each(at + call.size());
  };
  std::size_t end = 0;
  // Python's names are its quoted texts: a word there is a variable.
  bool quoted = false;
  const auto opened = [&](std::size_t at) {
    const auto name = nameAt(text, at, end, &quoted);
    if (!name || !quoted || end >= text.size() || text[end] != ',') return;
    auto next = end + 1;
    while (next < text.size() && text[next] == ' ') ++next;
    if (text.substr(next).starts_with("mode=")) next += 5;
    if (const auto mode = nameAt(text, next, end, &quoted); mode && quoted) note(name, writesBy(*mode));
  };
  // C's and Verilog's fopen take the same modes as Python's open.
  callAt("open(", opened);
  callAt("fopen(", opened);
  callAt("Path(", [&](std::size_t at) {
    const auto name = nameAt(text, at, end, &quoted);
    if (!name || !quoted || end >= text.size() || text[end] != ')') return;
    const auto rest = text.substr(end + 1);
    if (rest.starts_with(".write_text(") || rest.starts_with(".write_bytes(")) note(name, Writes::replaces);
    if (rest.starts_with(".open(")) note(name, writesBy(nameAt(text, end + 7, end).value_or("r")));
  });
  callAt("open ", [&](std::size_t at) {
    const auto name = nameAt(text, at, end);
    if (name) note(name, writesBy(nameAt(text, end, end).value_or("r")));
  });
  callAt("tee ", [&](std::size_t at) {
    auto writes = Writes::replaces;
    for (auto name = nameAt(text, at, end); name; name = nameAt(text, end, end)) {
      if (*name == "-a" || *name == "--append") writes = Writes::appends;
      else if (!name->starts_with('-')) note(name, writes);
    }
  });
  if (language == SettingFiles::Language::c || language == SettingFiles::Language::verilog) return written;
  for (auto at = text.find('>'); at != std::string_view::npos; at = text.find('>', at + 1)) {
    if (at > 0 && (text[at - 1] == '-' || text[at - 1] == '=' || text[at - 1] == '<' || text[at - 1] == '>')) continue;
    const bool appends = at + 1 < text.size() && text[at + 1] == '>';
    const auto from = at + (appends ? 2 : 1);
    if (from < text.size() && (text[from] == '&' || text[from] == '=' || text[from] == '(')) continue;
    note(nameAt(text, from, end), appends ? Writes::appends : Writes::replaces);
  }
  return written;
}

// One Python import as the path of its module, relative to a folder of
// the import path: "a.b" is "a/b", ".. import x" is "../x".
void addModule(std::vector<std::string>& modules, std::string_view module, std::string_view dots) {
  std::string path;
  for (std::size_t i = 1; i < dots.size(); ++i) path += "../";
  const auto climbs = path.size();
  std::size_t start = 0;
  while (start <= module.size()) {
    const auto end = std::min(module.find('.', start), module.size());
    const auto part = module.substr(start, end - start);
    if (part.empty() || part.find('/') != std::string_view::npos) break;
    if (path.size() > climbs) path += '/';
    path += part;
    start = end + 1;
  }
  if (path.size() > climbs && std::ranges::find(modules, path) == modules.end()) modules.push_back(std::move(path));
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '(')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == ')' ||
                           text.back() == '\\'))
    text.remove_suffix(1);
  return text;
}

// Every name of a comma-separated list, "x as y" read as "x".
std::vector<std::string_view> importedNames(std::string_view list) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  while (start <= list.size()) {
    const auto end = std::min(list.find(',', start), list.size());
    auto name = trimmed(list.substr(start, end - start));
    name = name.substr(0, name.find_first_of(" \t"));
    if (!name.empty()) names.push_back(name);
    start = end + 1;
  }
  return names;
}

// The names a Python text reads and runs as code whatever they hold:
// exec(open(x).read()), compile(open(x)…), runpy.run_path(x), execfile(x)
// and importlib.util.spec_from_file_location(name, x), each with a literal.
std::set<std::string, std::less<>> namesRunAsCode(std::string_view text) {
  std::set<std::string, std::less<>> names;
  static const Regex read(
      R"re((?:\bexec\s*\(\s*(?:compile\s*\(\s*)?open|\bcompile\s*\(\s*open|\brun_path|\bexecfile)\s*\(\s*[rb]?(["'])([^"'\n]+)\1)re");
  static const Regex located(R"re(\bspec_from_file_location\s*\([^,()]*,\s*[rb]?(["'])([^"'\n]+)\1)re");
  for (const auto* pattern : {&read, &located})
    for (auto match = pattern->search(text); match; match = pattern->search(text, match->end()))
      if (const auto name = match->group(2)) names.emplace(*name);
  return names;
}

// The modules the imports of a Python text load, as addModule writes them:
// its import statements, and importlib.import_module, __import__ and
// runpy.run_module of a literal name.
std::vector<std::string> pythonModules(std::string_view text) {
  std::vector<std::string> files;
  static const Regex byName(R"re(\b(?:import_module|__import__|run_module)\s*\(\s*[rb]?(["'])(\.*)([\w.]+)\1)re");
  for (auto match = byName.search(text); match; match = byName.search(text, match->end()))
    addModule(files, *match->group(3), match->group(2).value_or(""));
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = std::min(text.find('\n', start), text.size());
    auto line = trimmed(text.substr(start, end - start));
    start = end + 1;
    if (line.starts_with("import ")) {
      for (const auto name : importedNames(line.substr(7))) addModule(files, name, "");
    } else if (line.starts_with("from ")) {
      const auto rest = line.substr(5);
      const auto import = rest.find(" import ");
      if (import == std::string_view::npos) continue;
      auto module = trimmed(rest.substr(0, import));
      const auto dots = module.substr(0, module.find_first_not_of('.'));
      module.remove_prefix(dots.size());
      std::string prefix(module);
      // "from . import x" and "from pkg import x" may each import a module x.
      for (const auto name : importedNames(rest.substr(import + 8)))
        if (name != "*") addModule(files, prefix.empty() ? std::string(name) : prefix + "." + std::string(name), dots);
      if (!module.empty()) addModule(files, module, dots);
    }
  }
  return files;
}

// The path as compared: lexically normal, without a trailing slash.
std::string placeText(const fs::path& path) {
  auto text = path.lexically_normal().string();
  while (text.size() > 1 && text.ends_with('/')) text.pop_back();
  return text;
}

fs::path absoluteOf(const fs::path& path) {
  std::error_code error;
  auto absolute = fs::absolute(path, error);
  return error ? path : absolute;
}

bool isBeneath(const std::string& place, const std::string& folder) {
  return place.size() > folder.size() && place.starts_with(folder) && (folder == "/" || place[folder.size()] == '/');
}

bool isAscii(std::string_view name) {
  return std::ranges::all_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool isPattern(std::string_view word) { return word.find_first_of("*?") != std::string_view::npos; }

// A pattern with no folder before it ("*.py", "plugin_?.tcl") reads as
// one of files by its ending, where a lone "*" or "a*b" in a script is
// more likely an operator.
bool looksLikeFilePattern(std::string_view pattern) {
  const auto name = pattern.substr(pattern.rfind('/') + 1);
  const auto dot = name.rfind('.');
  return dot != std::string_view::npos && dot + 1 < name.size() && !isPattern(name.substr(dot + 1)) &&
         std::ranges::all_of(name.substr(dot + 1), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

// Whether a text names the working folder, where every run for the
// project starts, in a way that a path can follow: "$(pwd)/x",
// os.getcwd() + "/x", Tcl's "[pwd]/x".
bool mentionsWorkingFolder(std::string_view text) {
  constexpr auto spellings = std::to_array<std::string_view>({"getcwd", ".cwd(", "$(pwd)", "`pwd`", "[pwd]", "$PWD", "${PWD}"});
  return std::ranges::any_of(spellings, [&](std::string_view spelling) { return text.find(spelling) != std::string_view::npos; });
}

// A module's files that Python's finder loads in place of its source, or
// before it, in a folder: an extension module under any of its suffixes
// ("helper.cpython-311-x86_64-linux-gnu.so", "helper.abi3.so",
// "helper.so") and a file of bytecode without its source ("helper.pyc").
bool isModuleFile(std::string_view entry, std::string_view module) {
  if (!entry.starts_with(module) || entry.size() == module.size() || entry[module.size()] != '.') return false;
  return entry.ends_with(".so") || entry == std::string(module) + ".pyc";
}

}  // namespace

SettingFiles::SettingFiles(fs::path folder)
    : folder_(std::move(folder)),
      build_(folder_ / ProjectLayout::buildFolderName),
      placeFolder_(placeText(absoluteOf(folder_))),
      realFolder_(canonicalPath(folder_)),
      realBuild_(canonicalPath(build_)) {}

void SettingFiles::refuse(std::string name, std::string problem, std::optional<std::string> within) {
  NamedFile file;
  file.name = std::move(name);
  file.problem = std::move(problem);
  file.within = std::move(within);
  found_.push_back(std::move(file));
}

void SettingFiles::add(Entry entry) {
  if (full_) return;
  const bool program = !entry.base;
  const auto real = canonicalPath(entry.path);
  // Every run rewrites the build folder: a script's word names there only
  // what it could run, and a folder by its place, never the data a run
  // leaves (a hook's own output, a dump), which would ask again after each.
  if (entry.reach != Reach::whole && isBeneath(real, realBuild_)) {
    struct stat status{};
    if (::stat(real.c_str(), &status) != 0) return;
    if (entry.reach == Reach::project && !S_ISDIR(status.st_mode) && !isRunnable(status, real)) return;
    entry.holdsAll = false;
  }
  // A testbench's data in a folder that a word names is its output, as
  // where it is named alone: each run would ask again otherwise.
  if (entry.within && testbenchData_.contains(real)) return;
  if (!seen_.insert(real).second) return;
  if (found_.size() >= countLimit) {
    full_ = true;
    auto problem = entry.within
                       ? fmt::format("the folder {} holds more files than the {} that Quarnel reads to trust a setting",
                                     shownFileName(*entry.within), countLimit)
                       : fmt::format("it names or loads more than {} files, more than Quarnel reads to trust a setting",
                                     countLimit);
    refuse(std::move(entry.name), std::move(problem), std::move(entry.within));
    return;
  }
  NamedFile file{std::move(entry.name), real, program ? FileKind::program : FileKind::file, {}, std::move(entry.loadedBy),
                 {},                    false, std::move(entry.within)};
  file.lookAlikes = lookAlikes(real);
  // Where the name reads, the folder it was looked for in taken as it really is.
  if (entry.base)
    file.linked =
        (fs::path(canonicalPath(*entry.base)) / entry.path.lexically_relative(*entry.base)).lexically_normal().string() !=
        real;
  const auto fail = [&](std::string problem) {
    file.problem = std::move(problem);
    found_.push_back(std::move(file));
  };
  struct stat status{};
  if (::stat(real.c_str(), &status) != 0) return fail(unreadable(file.name, std::error_code(errno, std::generic_category())));
  if (S_ISDIR(status.st_mode)) {
    file.kind = FileKind::folder;
    found_.push_back(std::move(file));
    if (entry.holdsAll) pending_.push_back({found_.size() - 1, {}, {}, true});
    return;
  }
  // A character device (/dev/null) reads as the kernel makes it, whatever the folder holds.
  if (S_ISCHR(status.st_mode)) {
    file.kind = FileKind::device;
    found_.push_back(std::move(file));
    return;
  }
  auto descriptor = openRegularFile(real, &status);
  if (!descriptor) return fail(unreadable(file.name, descriptor.error().code));
  const std::int64_t size = status.st_size;
  if (size > fileLimit)
    return fail(fmt::format("{} is {}, more than the {} that Quarnel reads of a file to trust it", shownFileName(file.name),
                            byteCountText(size), byteCountText(fileLimit)));
  if (bytes_ + size > settingLimit)
    return fail(fmt::format("{} would make the files of one setting more than the {} that Quarnel reads to trust it",
                            shownFileName(file.name), byteCountText(settingLimit)));
  auto language = entry.language;
  if (language == Language::unknown && !program) language = languageOf(ProjectLayout::lowerExtension(real));
  Sha256 digest;
  std::string text;
  std::int64_t read = 0;
  char buffer[65536];
  bool first = true;
  // A file without a zero byte at its start is text, whatever its name, and
  // may name what a script runs; a program is run, not read.
  bool isText = false;
  while (read <= fileLimit) {
    const ssize_t n = ::read(descriptor->get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(unreadable(file.name, std::error_code(errno, std::generic_category())));
    if (n == 0) break;
    const std::string_view piece(buffer, std::size_t(n));
    if (first && !program && language == Language::unknown && piece.starts_with("#!")) {
      const auto line = piece.substr(0, piece.find('\n'));
      if (line.find("python") != std::string_view::npos) language = Language::python;
      else if (line.find("tclsh") != std::string_view::npos || line.find("openocd") != std::string_view::npos) language = Language::tcl;
      else if (line.find("sh") != std::string_view::npos) language = Language::shell;
    }
    if (first) isText = !program && piece.find('\0') == std::string_view::npos;
    first = false;
    digest.update(piece);
    read += n;
    if (isText && read <= scriptLimit) text.append(piece);
  }
  if (read > fileLimit)
    return fail(fmt::format("{} grew past the {} that Quarnel reads of a file while it was read", shownFileName(file.name),
                            byteCountText(fileLimit)));
  if (isText && read > scriptLimit)
    return fail(fmt::format("{} is {}, more than the {} that Quarnel reads of a text file for the files it names",
                            shownFileName(file.name), byteCountText(read), byteCountText(scriptLimit)));
  bytes_ += read;
  file.sha256 = digest.hexDigest();
  found_.push_back(std::move(file));
  if (isText) readWords(found_.size() - 1, text, language);
}

bool SettingFiles::mayName(const fs::path& folder, std::string_view word) {
  const auto first = word.substr(0, word.find('/'));
  if (first.empty() || first == "." || first == "..") return true;
  auto [at, fresh] = listings_.try_emplace(folder.string());
  if (fresh) {
    std::set<std::string, std::less<>> names;
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
      names.insert(entry->path().filename().string());
      if (names.size() > listingLimit) break;
    }
    if (!error && names.size() <= listingLimit) at->second = std::move(names);
  }
  return !at->second || at->second->contains(first);
}

std::vector<std::string> SettingFiles::entries(const fs::path& folder, const std::function<bool(std::string_view)>& wanted) {
  std::vector<std::string> names;
  mayName(folder, "*");
  if (const auto& listed = listings_[folder.string()]) {
    std::ranges::copy_if(*listed, std::back_inserter(names), wanted);
    return names;
  }
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
    if (auto name = entry->path().filename().string(); wanted(name)) names.push_back(std::move(name));
  std::ranges::sort(names);
  return names;
}

bool SettingFiles::holdsProject(const std::string& real) const {
  return real == realFolder_ || isBeneath(realFolder_, real);
}

bool SettingFiles::inProject(const fs::path& folder) const {
  const auto shown = placeText(folder);
  return shown == placeFolder_ || shown == realFolder_ || isBeneath(shown, placeFolder_) || isBeneath(shown, realFolder_);
}

std::vector<VisibleText::MixedName> SettingFiles::lookAlikes(const std::string& real) {
  std::vector<VisibleText::MixedName> found;
  // Each name of its path within the project, or its own name elsewhere,
  // beside the other names of its folder.
  for (fs::path at(real); !at.filename().empty(); at = at.parent_path()) {
    const auto name = at.filename().string();
    if (!isAscii(name))
      if (auto alike = VisibleText::readsAsNeighbour(name, entries(at.parent_path(), [](std::string_view) { return true; })))
        found.insert(found.begin(), std::move(*alike));
    if (!isBeneath(at.parent_path().string(), realFolder_)) break;
  }
  return found;
}

void SettingFiles::pattern(std::string_view word, const std::string& path, const std::vector<fs::path>& folders,
                           const std::optional<std::string>& loadedBy, Reach reach) {
  // The folder is what comes before the first name with a wildcard, as
  // written: the expansion of its start ("$PWD") holds none.
  const auto cut = word.rfind('/', word.find_first_of("*?"));
  const auto rest = cut == std::string_view::npos ? word : word.substr(cut + 1);
  const std::string written(cut == std::string_view::npos ? std::string_view() : word.substr(0, cut));
  const std::string prefix = cut == std::string_view::npos ? std::string() : path.substr(0, path.size() - rest.size() - 1);
  if (prefix.empty() && (cut != std::string_view::npos || !looksLikeFilePattern(rest))) return;
  std::vector<std::pair<fs::path, fs::path>> places;  // with the folder each is below
  if (fs::path(path).is_absolute()) places.emplace_back(prefix, "/");
  else
    for (const auto& folder : folders)
      if (prefix.empty() || mayName(folder, prefix)) places.emplace_back(prefix.empty() ? folder : folder / prefix, folder);
  for (const auto& [place, base] : places) {
    struct stat status{};
    if (::stat(place.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) continue;
    // The project folder holds all and the build folder what every run
    // rewrites: what the pattern matches there counts, not all they hold;
    // a folder holding the project (the root) counts for nothing.
    const auto real = canonicalPath(place);
    if (real != realFolder_ && holdsProject(real)) continue;
    if (real == realFolder_ || real == realBuild_) {
      std::size_t budget = listingLimit;
      matchPattern(place, written, PathGlob::split(rest), 0, loadedBy, base, reach, budget);
      continue;
    }
    auto name = written;
    if (name.empty()) {
      const auto shown = placeText(place);
      name = isBeneath(shown, placeFolder_) ? shown.substr(placeFolder_.size() + (placeFolder_ == "/" ? 0 : 1)) : shown;
    }
    // A pattern's folder counts with all it holds, so that a file added there asks again.
    add({std::move(name), place, Language::unknown, loadedBy, base, reach == Reach::whole || inProject(place)});
  }
}

void SettingFiles::matchPattern(const fs::path& folder, const std::string& name, const std::vector<std::string>& parts,
                                std::size_t at, const std::optional<std::string>& loadedBy, const fs::path& base,
                                Reach reach, std::size_t& budget) {
  if (full_) return;
  if (at == parts.size()) return add({name, folder, Language::unknown, loadedBy, base, false, std::nullopt, reach});
  const auto& part = parts[at];
  const auto joined = [&](const std::string& entry) { return name.empty() ? entry : name + "/" + entry; };
  if (!isPattern(part)) {
    if (struct stat status{}; ::stat((folder / part).c_str(), &status) == 0)
      matchPattern(folder / part, joined(part), parts, at + 1, loadedBy, base, reach, budget);
    return;
  }
  // "**" reaches every folder beneath but the hidden ones, as glob's does.
  const bool any = part == "**";
  if (any) matchPattern(folder, name, parts, at + 1, loadedBy, base, reach, budget);
  for (const auto& entry : entries(folder, [](std::string_view entry) { return entry != bytecodeFolder; })) {
    if (budget == 0) {
      refuse(joined(entry), fmt::format("the pattern {} reaches more than the {} entries that Quarnel reads to trust a setting",
                                        shownFileName(joined(parts[at])), listingLimit));
      full_ = true;
      return;
    }
    --budget;
    if (any) {
      if (std::error_code error; !entry.starts_with('.') && fs::is_directory(folder / entry, error))
        matchPattern(folder / entry, joined(entry), parts, at, loadedBy, base, reach, budget);
    } else if (componentMatches(part, entry)) {
      matchPattern(folder / entry, joined(entry), parts, at + 1, loadedBy, base, reach, budget);
    }
  }
}

void SettingFiles::module(std::string_view path, const std::vector<fs::path>& folders,
                          const std::optional<std::string>& loadedBy) {
  std::string relative;
  while (path.starts_with("../")) {
    relative += "../";
    path.remove_prefix(3);
  }
  // Each part as Python's finder looks for it in each folder of the path:
  // the package, the source, then what it loads in place of either.
  for (std::size_t start = 0; start < path.size();) {
    const auto end = std::min(path.find('/', start), path.size());
    const std::string part(path.substr(start, end - start));
    start = end + 1;
    for (const auto& form : {part + ".py", part + "/__init__.py"})
      for (const auto& folder : folders) named(relative + form, Language::python, {folder}, loadedBy, Reach::whole);
    for (const auto& folder : folders) {
      const auto within = relative.empty() ? folder : folder / relative;
      for (const auto& entry : entries(within, [&](std::string_view e) { return isModuleFile(e, part); }))
        named(relative + entry, Language::python, {folder}, loadedBy, Reach::whole);
      if (!mayName(within, part)) continue;
      for (const auto& entry : entries(within / part, [](std::string_view e) { return isModuleFile(e, "__init__"); }))
        named(relative + part + "/" + entry, Language::python, {folder}, loadedBy, Reach::whole);
    }
    relative += part + "/";
  }
}

void SettingFiles::startUp(const std::vector<fs::path>& folders, const std::optional<std::string>& loadedBy) {
  // What Python runs at its start from any folder on its path, before the
  // script: only those of the project's folders, as elsewhere they are the user's own.
  std::vector<fs::path> inside;
  std::ranges::copy_if(folders, std::back_inserter(inside), [&](const fs::path& folder) { return inProject(folder); });
  for (const std::string_view hook : {"sitecustomize", "usercustomize"}) module(hook, inside, loadedBy);
  for (const auto& folder : inside)
    for (const auto& entry : entries(folder, [](std::string_view e) { return e.ends_with(".pth") && e.size() > 4; }))
      named(entry, Language::unknown, {folder}, loadedBy, Reach::whole);
}

void SettingFiles::named(std::string_view word, Language language, const std::vector<fs::path>& folders,
                         const std::optional<std::string>& loadedBy, Reach reach) {
  word = trimmedQuotes(word);
  if (word.empty() || word == "." || word == ".." || word.size() > longestPath ||
      word.find('\0') != std::string_view::npos)
    return;
  const std::string path = expanded(word, folder_);
  if (isPattern(word)) return pattern(word, path, folders, loadedBy, reach);
  std::vector<std::pair<fs::path, fs::path>> places;  // with the folder each is below
  if (fs::path(path).is_absolute()) places.emplace_back(path, "/");
  else
    for (const auto& folder : folders)
      if (mayName(folder, path)) places.emplace_back(folder / path, folder);
  for (const auto& [place, base] : places) {
    struct stat status{};
    if (::stat(place.c_str(), &status) != 0) continue;
    // The project folder and those holding it hold all, and the build
    // folder what every run rewrites: a mention names none of them, a
    // script's words in the project and build folders name what they hold.
    if (S_ISDIR(status.st_mode))
      if (const auto real = canonicalPath(place);
          holdsProject(real) || (real == realBuild_ && reach != Reach::whole))
        return;
    const auto shown = placeText(place);
    const bool inProject = isBeneath(shown, placeFolder_) || isBeneath(shown, realFolder_);
    if (reach == Reach::whole || inProject) {
      add({std::string(word), place, language, loadedBy, base, true, std::nullopt, reach});
    } else if (isRunnable(status, place) || S_ISDIR(status.st_mode)) {
      add({std::string(word), place, language, loadedBy, base});
    }
    return;
  }
}

bool SettingFiles::namesBuildFolder(std::string_view name) const {
  const auto path = fs::path(expanded(name, folder_)).lexically_normal();
  if (path.is_relative()) return !path.empty() && *path.begin() == ProjectLayout::buildFolderName && std::next(path.begin()) != path.end();
  const auto place = placeText(path);
  return isBeneath(place, placeText(build_)) || isBeneath(place, realBuild_);
}

std::vector<SettingFiles::Word> SettingFiles::wordsToFind(std::string_view text, Language language,
                                                          std::vector<fs::path>& folders, bool patterns) {
  auto words = wordsOf(text);
  // What it runs or reads as code counts whatever it holds, in the build
  // folder too.
  const auto runs = language == Language::python || language == Language::unknown ? namesRunAsCode(text)
                                                                                  : std::set<std::string, std::less<>>{};
  for (const auto& name : runs) words[name] = true;
  // What a script only writes beneath the build folder is its output: a
  // file it replaces, or data it adds to (a script added to still runs
  // what it held). One it also names elsewhere in its text it reads, runs
  // or hands on, however, and counts. Anywhere else what it writes may be
  // what it runs next, and counts; a testbench's writes are data wherever
  // they go.
  const bool testbench = language == Language::verilog;
  for (const auto& [name, written] : writtenNames(text, language)) {
    const auto word = words.find(name);
    if (word == words.end() || word->second) continue;
    if (!testbench && (!namesBuildFolder(name) || !onlyWrites(text, name, written.at))) continue;
    if (written.writes != Writes::replaces && isScriptName(name)) continue;
    words.erase(word);
    // Written from the working folder, where every run starts.
    if (testbench) testbenchData_.insert(canonicalPath(fs::path(name).is_absolute() ? fs::path(name) : folder_ / name));
  }
  // A script that names the build folder names what is in it through that.
  const auto names = [&](const std::string& word, const std::string& place) {
    if (word.find(ProjectLayout::buildFolderName) == std::string::npos) return false;
    const auto path = expanded(word, folder_);
    if (fs::path(path).is_absolute()) return placeText(path) == place;
    return std::ranges::any_of(folders, [&](const fs::path& folder) { return placeText(folder / path) == place; });
  };
  if (std::ranges::any_of(words, [&](const auto& word) {
        return names(word.first, placeText(build_)) || names(word.first, realBuild_);
      }))
    folders.push_back(build_);
  // A path written from the working folder, where every run starts.
  if (mentionsWorkingFolder(text)) {
    std::vector<std::pair<std::string, bool>> fromThere;
    for (const auto& [word, loaded] : words)
      if (word.starts_with('/') && !word.starts_with("//")) fromThere.emplace_back("$PWD" + word, loaded);
    for (auto& [word, loaded] : fromThere) words.try_emplace(std::move(word), loaded);
  }
  std::vector<Word> found;
  const auto mayBeFound = [&](const std::string& word) {
    auto path = expanded(word, folder_);
    // A pattern may name the entries of the folder before its wildcard.
    if (isPattern(word)) {
      if (!patterns) return false;
      const auto cut = word.rfind('/', word.find_first_of("*?"));
      if (cut == std::string::npos) return looksLikeFilePattern(word);
      path = expanded(word.substr(0, cut), folder_);
    }
    return fs::path(path).is_absolute() ||
           std::ranges::any_of(folders, [&](const fs::path& folder) { return mayName(folder, path); });
  };
  // A literal path beneath the build folder in a script's text counts
  // whatever the script does with it; a testbench's or a C program's
  // mention is its data.
  const bool script = !testbench && language != Language::c;
  for (auto& [word, loaded] : words)
    if (mayBeFound(word)) found.push_back({word, loaded, false, script && namesBuildFolder(word)});
  // Python looks for a module in each folder of its path, the import
  // folder's entries listed once for all of them.
  if (language == Language::python)
    for (auto& module : pythonModules(text)) found.push_back({std::move(module), true, true});
  return found;
}

void SettingFiles::readWords(std::size_t index, std::string_view text, Language language) {
  Pending pending{index, {}, {fs::path(found_[index].path).parent_path(), folder_}};
  pending.words = wordsToFind(text, language, pending.folders);
  pending.python = language == Language::python;
  if (!pending.words.empty() || pending.python) pending_.push_back(std::move(pending));
}

void SettingFiles::lookUp(const std::vector<Word>& words, const std::vector<fs::path>& folders,
                          const std::optional<std::string>& loadedBy) {
  for (const auto& word : words)
    if (word.module) module(word.text, folders, loadedBy);
    else
      named(word.text, Language::unknown, folders, loadedBy,
            word.loaded ? Reach::whole : word.builtLiteral ? Reach::built : Reach::project);
}

void SettingFiles::list(std::size_t index) {
  const fs::path folder = found_[index].path;
  const auto name = found_[index].name;
  const auto within = found_[index].within.value_or(name);
  const auto loadedBy = found_[index].loadedBy;
  std::vector<std::string> entries;
  std::error_code error;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    auto entryName = entry->path().filename().string();
    if (entryName != bytecodeFolder) entries.push_back(std::move(entryName));
    // Past the limit the setting can't be trusted whatever the rest holds.
    if (found_.size() + entries.size() > countLimit) break;
  }
  if (error) {
    found_[index].problem = unreadable(name, error);
    return;
  }
  std::ranges::sort(entries);
  for (const auto& entry : entries)
    add({name + "/" + entry, folder / entry, Language::unknown, loadedBy, folder, true, within});
}

void SettingFiles::word(const ToolOptions::Word& word) {
  using Role = ToolOptions::Role;
  switch (word.role) {
    case Role::written: return;
    case Role::python: return named(word.text, Language::python, {folder_}, std::nullopt, Reach::whole);
    case Role::tcl: return named(word.text, Language::tcl, {folder_}, std::nullopt, Reach::whole);
    case Role::tclCommands: return text(word.text);
    case Role::plain:
      for (const auto candidate : OutsideArgument::pathCandidates(word.text))
        named(candidate, Language::unknown, {folder_}, std::nullopt, Reach::whole);
      return;
  }
}

void SettingFiles::text(std::string_view text, bool patterns) {
  std::vector<fs::path> folders{folder_};
  const auto words = wordsToFind(text, Language::unknown, folders, patterns);
  lookUp(words, folders, std::nullopt);
}

void SettingFiles::matched(std::string_view relative) {
  if (const auto path = safeJoin(folder_, relative))
    add({std::string(relative), *path, Language::unknown, std::nullopt, folder_, true});
}

void SettingFiles::program(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return named(name, Language::unknown, {folder_}, std::nullopt, Reach::whole);
  const char* path = std::getenv("PATH");
  if (!path || name.empty()) return;
  const std::string_view folders(path);
  std::size_t start = 0;
  while (start <= folders.size()) {
    const auto end = std::min(folders.find(':', start), folders.size());
    const fs::path folder(folders.substr(start, end - start));
    start = end + 1;
    // A relative entry would find the program in whatever folder Quarnel runs in.
    if (!folder.is_absolute()) continue;
    const auto candidate = folder / name;
    struct stat status{};
    if (::stat(candidate.c_str(), &status) != 0 || !S_ISREG(status.st_mode) || ::access(candidate.c_str(), X_OK) != 0)
      continue;
    add({std::string(name), candidate, Language::unknown, std::nullopt, std::nullopt});
    return;
  }
}

std::vector<SettingFiles::NamedFile> SettingFiles::take() {
  // A folder's files are its own before a word of one of them names
  // another, so that each keeps its name whatever the words say.
  std::size_t nextList = 0;
  std::size_t nextWords = 0;
  while (!full_) {
    const auto waiting = [&](std::size_t& next, bool listing) {
      while (next < pending_.size() && pending_[next].listing != listing) ++next;
      return next < pending_.size();
    };
    if (waiting(nextList, true)) {
      list(pending_[nextList++].index);
    } else if (waiting(nextWords, false)) {
      // Moved out: looking up adds to pending_.
      const Pending pending = std::move(pending_[nextWords++]);
      const auto loadedBy = found_[pending.index].name;
      lookUp(pending.words, pending.folders, loadedBy);
      if (pending.python) startUp(pending.folders, loadedBy);
    } else {
      break;
    }
  }
  pending_.clear();
  return std::move(found_);
}

}  // namespace quarnel
