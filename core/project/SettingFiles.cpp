#include "project/SettingFiles.hpp"

#include "project/OutsideArgument.hpp"
#include "project/ProjectLayout.hpp"
#include "support/ByteCountText.hpp"
#include "support/Files.hpp"
#include "support/QuotedName.hpp"
#include "support/Sha256.hpp"
#include "support/VisibleText.hpp"

#include <fmt/format.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>

namespace quarnel {

namespace {

using FileKind = SettingFiles::NamedFile::Kind;

// The words of a script after which a name is loaded whatever it holds:
// Tcl's and openocd's, the shell's and the C preprocessor's.
constexpr auto loadingWords = std::to_array<std::string_view>(
    {"source", "script", "find", "add_script_search_dir", ".", "include", "#include"});

// Files that are programs to an interpreter: a script's word that names
// one is run, where a word naming a data file (a log it writes) is not.
constexpr auto scriptExtensions = std::to_array<std::string_view>(
    {"py", "tcl", "cfg", "do", "ys", "sh", "bash", "zsh", "c", "cc", "cpp", "cxx", "c++", "h", "hh", "hpp", "hxx",
     "js", "mjs", "cjs", "ts", "rb", "pl", "pm", "lua", "php"});

// The longest path the system opens.
constexpr std::size_t longestPath = 4096;

bool isScriptName(const fs::path& path) {
  const auto extension = ProjectLayout::lowerExtension(path.string());
  return std::ranges::find(scriptExtensions, extension) != scriptExtensions.end();
}

SettingFiles::Language languageOf(std::string_view extension) {
  using Language = SettingFiles::Language;
  if (extension == "py") return Language::python;
  if (extension == "tcl" || extension == "cfg" || extension == "do") return Language::tcl;
  if (extension == "sh" || extension == "bash" || extension == "zsh") return Language::shell;
  constexpr auto c = std::to_array<std::string_view>({"c", "cc", "cpp", "cxx", "c++", "h", "hh", "hpp", "hxx"});
  return std::ranges::find(c, extension) != c.end() ? Language::c : Language::unknown;
}

std::string shownFileName(std::string_view name) { return quotedName(VisibleText::escaped(name)); }

std::string unreadable(std::string_view name, const std::error_code& code) {
  auto reason = code.message();
  if (!reason.empty() && reason.front() >= 'A' && reason.front() <= 'Z') reason.front() = char(reason.front() - 'A' + 'a');
  return fmt::format("{} can't be read: {}", shownFileName(name), reason);
}

// A word of a shell or Tcl text: blanks, quotes, brackets and the
// shell's operators end it.
std::vector<std::string_view> tokensOf(std::string_view text) {
  std::vector<std::string_view> tokens;
  constexpr std::string_view separators = " \t\r\n\v\f\"'()[]{};,<>|&=`";
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = std::min(text.find_first_of(separators, start), text.size());
    if (end > start) tokens.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return tokens;
}

// What a hook's command would name: "$CLAUDE_PROJECT_DIR/x" is the
// folder's "x", "~/x" the home's.
std::string expanded(std::string_view word, const fs::path& folder) {
  for (const std::string_view variable : {"${CLAUDE_PROJECT_DIR}", "$CLAUDE_PROJECT_DIR"})
    if (word.starts_with(variable)) return folder.string() + std::string(word.substr(variable.size()));
  if (word.starts_with("~/"))
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + std::string(word.substr(1));
  return std::string(word);
}

std::string_view trimmedQuotes(std::string_view word) {
  while (!word.empty() && (word.back() == '"' || word.back() == '\'')) word.remove_suffix(1);
  return word;
}

// The module files of one Python import, relative to the importing file's
// folder: "a.b" is a/b.py or the package a/b/, with a/__init__.py.
void addModuleFiles(std::vector<std::string>& files, std::string_view module, std::string_view dots) {
  std::string base;
  for (std::size_t i = 1; i < dots.size(); ++i) base += "../";
  std::string path = base;
  std::size_t start = 0;
  while (start <= module.size()) {
    const auto end = std::min(module.find('.', start), module.size());
    const auto part = module.substr(start, end - start);
    if (part.empty()) break;
    path += part;
    files.push_back(path + ".py");
    files.push_back(path + "/__init__.py");
    path += '/';
    start = end + 1;
  }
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

// The files the imports of a Python text may load from the folder.
std::vector<std::string> pythonModules(std::string_view text) {
  std::vector<std::string> files;
  std::size_t start = 0;
  while (start < text.size()) {
    const auto end = std::min(text.find('\n', start), text.size());
    auto line = trimmed(text.substr(start, end - start));
    start = end + 1;
    if (line.starts_with("import ")) {
      for (const auto name : importedNames(line.substr(7))) addModuleFiles(files, name, "");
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
        if (name != "*") addModuleFiles(files, prefix.empty() ? std::string(name) : prefix + "." + std::string(name), dots);
      if (!module.empty()) addModuleFiles(files, module, dots);
    }
  }
  return files;
}

}  // namespace

SettingFiles::SettingFiles(fs::path folder) : folder_(std::move(folder)) {}

void SettingFiles::refuse(std::string name, std::string problem) {
  NamedFile file;
  file.name = std::move(name);
  file.problem = std::move(problem);
  found_.push_back(std::move(file));
}

void SettingFiles::add(std::string name, const fs::path& path, Language language, std::optional<std::string> loadedBy,
                       const std::optional<fs::path>& base) {
  if (full_) return;
  const bool program = !base;
  const auto real = canonicalPath(path);
  if (!seen_.insert(real).second) return;
  if (found_.size() >= countLimit) {
    full_ = true;
    refuse(std::move(name), fmt::format("it names or loads more than {} files, more than Quarnel reads to trust a setting",
                                        countLimit));
    return;
  }
  NamedFile file{std::move(name), real, program ? FileKind::program : FileKind::file, {}, std::move(loadedBy), {}};
  // Where the name reads, the folder it was looked for in taken as it really is.
  if (base) file.linked = (fs::path(canonicalPath(*base)) / path.lexically_relative(*base)).lexically_normal().string() != real;
  const auto fail = [&](std::string problem) {
    file.problem = std::move(problem);
    found_.push_back(std::move(file));
  };
  struct stat status{};
  if (::stat(real.c_str(), &status) != 0) return fail(unreadable(file.name, std::error_code(errno, std::generic_category())));
  if (S_ISDIR(status.st_mode)) {
    file.kind = FileKind::folder;
    found_.push_back(std::move(file));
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
  if (language == Language::unknown && !program) language = languageOf(ProjectLayout::lowerExtension(real));
  Sha256 digest;
  std::string text;
  std::int64_t read = 0;
  char buffer[65536];
  bool first = true;
  bool keep = false;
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
    if (first) keep = language != Language::unknown && size <= scriptLimit;
    first = false;
    digest.update(piece);
    read += n;
    if (keep) text.append(piece);
  }
  if (read > fileLimit)
    return fail(fmt::format("{} grew past the {} that Quarnel reads of a file while it was read", shownFileName(file.name),
                            byteCountText(fileLimit)));
  if (language != Language::unknown && !program && read > scriptLimit)
    return fail(fmt::format("{} is {}, more than the {} that Quarnel reads of a script for the files it loads",
                            shownFileName(file.name), byteCountText(read), byteCountText(scriptLimit)));
  bytes_ += read;
  file.sha256 = digest.hexDigest();
  found_.push_back(std::move(file));
  if (keep) pending_.push_back({found_.size() - 1, std::move(text), language});
}

void SettingFiles::named(std::string_view word, Language language, const std::vector<fs::path>& folders,
                         const std::optional<std::string>& loadedBy, bool anyFile) {
  word = trimmedQuotes(word);
  if (word.empty() || word == "." || word == ".." || word.size() > longestPath ||
      word.find('\0') != std::string_view::npos)
    return;
  const std::string path = expanded(word, folder_);
  std::vector<std::pair<fs::path, fs::path>> places;  // with the folder each is below
  if (fs::path(path).is_absolute()) places.emplace_back(path, "/");
  else
    for (const auto& folder : folders) places.emplace_back(folder / path, folder);
  for (const auto& [place, base] : places) {
    struct stat status{};
    if (::stat(place.c_str(), &status) != 0) continue;
    const bool script = S_ISREG(status.st_mode) && (isScriptName(place) || (status.st_mode & 0111) != 0);
    if (anyFile || script || S_ISDIR(status.st_mode)) add(std::string(word), place, language, loadedBy, base);
    return;
  }
}

void SettingFiles::word(const ToolOptions::Word& word) {
  using Role = ToolOptions::Role;
  switch (word.role) {
    case Role::written: return;
    case Role::python: return named(word.text, Language::python, {folder_}, std::nullopt, true);
    case Role::tcl: return named(word.text, Language::tcl, {folder_}, std::nullopt, true);
    case Role::tclCommands: return text(word.text);
    case Role::plain:
      for (const auto candidate : OutsideArgument::pathCandidates(word.text))
        named(candidate, Language::unknown, {folder_}, std::nullopt, true);
      return;
  }
}

void SettingFiles::text(std::string_view text) {
  const auto tokens = tokensOf(text);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const bool loaded = i > 0 && std::ranges::find(loadingWords, tokens[i - 1]) != loadingWords.end();
    named(tokens[i], Language::unknown, {folder_}, std::nullopt, loaded);
  }
}

void SettingFiles::matched(std::string_view relative) {
  if (const auto path = safeJoin(folder_, relative)) add(std::string(relative), *path, Language::unknown, std::nullopt, folder_);
}

void SettingFiles::program(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return named(name, Language::unknown, {folder_}, std::nullopt, true);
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
    add(std::string(name), candidate, Language::unknown, std::nullopt, std::nullopt);
    return;
  }
}

void SettingFiles::loads(const Pending& script) {
  const auto loader = found_[script.index].name;
  const std::vector<fs::path> folders{fs::path(found_[script.index].path).parent_path(), folder_};
  if (script.language == Language::python)
    for (const auto& module : pythonModules(script.text)) named(module, Language::python, folders, loader, true);
  const auto tokens = tokensOf(script.text);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const bool loaded = i > 0 && std::ranges::find(loadingWords, tokens[i - 1]) != loadingWords.end();
    // Only a word that could be a path is looked for, a loaded one always.
    if (!loaded && tokens[i].find_first_of("./") == std::string_view::npos) continue;
    named(tokens[i], Language::unknown, folders, loader, loaded);
  }
}

std::vector<SettingFiles::NamedFile> SettingFiles::take() {
  for (std::size_t next = 0; next < pending_.size() && !full_; ++next) {
    // Copied out: loads() adds to pending_.
    const Pending script = std::move(pending_[next]);
    loads(script);
  }
  pending_.clear();
  return std::move(found_);
}

}  // namespace quarnel
