/*
 * Turns files and folders a user chose into a proposal for copying them into a project. collect
 * walks the choice and yields a naturally sorted list with each file's text, size and any special
 * kind. plan then works from that list and from maps of the project's files and modules: it
 * classifies each file, derives its destination, notes problems and decides whether it is copied.
 * Its result also carries the project as it would read afterwards, so a caller can show everything
 * before acting. The message methods put problems and failures into words for people and for the
 * agent.
 */
#include "project/SourceImport.hpp"

#include "design/VerilogStructure.hpp"
#include "project/PathGlob.hpp"
#include "support/ByteCountText.hpp"
#include "support/CountText.hpp"
#include "support/ReadableFile.hpp"
#include "support/TextCompare.hpp"
#include "support/TextFile.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <set>

#include <sys/stat.h>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

using Problem = SourceImport::Problem;
using Kind = SourceImport::Kind;

bool isIn(std::string_view word, std::initializer_list<std::string_view> words) {
  return std::ranges::find(words, word) != words.end();
}

// The name, extension and stem of the last piece of a path, in lower case.
struct NameParts {
  std::string name, extension, stem;
  // Lower-cases the name first, so that every later comparison ignores case: "rtl/Top.TB.V" gives
  // the name "top.tb.v", the extension "v" and the stem "top.tb".
  explicit NameParts(std::string_view path) {
    const auto slash = path.rfind('/');
    name = asciiLower(slash == std::string_view::npos ? path : path.substr(slash + 1));
    const auto dot = name.rfind('.');
    // A leading dot starts a hidden name rather than an extension: ".gitignore" keeps its whole
    // name as stem and has no extension. Without any dot the result is the same.
    if (dot != std::string::npos && dot > 0) {
      extension = name.substr(dot + 1);
      stem = name.substr(0, dot);
    } else {
      stem = name;
    }
  }
};

bool isReadableExtension(std::string_view extension) {
  return isIn(extension, {"v", "sv", "vh", "svh", "inc", "vinc", "pcf", "lpf", "cst", "ccf", "sdc", "xdc", "qsf"});
}

// Empty pieces are dropped, so "a//b/" gives "a" and "b", and an empty path gives no pieces at
// all.
std::vector<std::string> pieces(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    const auto slash = path.find('/', start);
    const auto end = slash == std::string_view::npos ? path.size() : slash;
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string path;
  for (const auto& part : parts) path += (path.empty() ? "" : "/") + part;
  return path;
}

std::string lastPiece(std::string_view path) {
  const auto parts = pieces(path);
  return parts.empty() ? std::string() : parts.back();
}

std::string parentFolder(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

// A file of a choice: its text when its extension is one Quarnel reads and
// it is a regular file no larger than the limit. A FIFO or a device never
// blocks the listing.
std::optional<std::string> readText(const fs::path& file, std::string_view extension) {
  // The extension is tested before the file is opened, so images, archives and memory files are
  // listed without being read.
  if (!isReadableExtension(extension)) return std::nullopt;
  auto opened = ReadableFile::open(file, file.filename().string());
  if (!opened) return std::nullopt;
  // A failed read gives no text instead of an error: the file stays in the list, and classify then
  // judges it by its name alone.
  auto bytes = opened->read(SourceImport::textLimit);
  if (!bytes) return std::nullopt;
  return TextFile::decoded(std::move(*bytes));
}

// What an entry is when it is no regular file, links followed; none for a
// regular file.
std::optional<std::string> specialKind(const fs::path& file, std::int64_t& bytes) {
  struct stat info{};
  if (::stat(file.c_str(), &info) != 0) return std::string("a link to nothing or an unreadable entry");
  // Filled in before the kind is judged, so a regular file, for which this returns none, still
  // reports its size. When stat fails, the caller's value stays as it was.
  bytes = std::int64_t(info.st_size);
  if (S_ISREG(info.st_mode)) return std::nullopt;
  if (S_ISFIFO(info.st_mode)) return std::string("a named pipe (FIFO)");
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return std::string("a device");
  if (S_ISSOCK(info.st_mode)) return std::string("a socket");
  return std::string("no regular file");
}

// Gathers the files of one whole choice. The file limit counts across all chosen items together,
// as they share this one list.
struct Collector {
  std::vector<SourceImport::SourceFile> files;
  std::stop_token stop;

  // Checks for cancellation and the limit before each file, so a long walk stops at the next file.
  // A returned value means failure; none means the file was added.
  std::optional<SourceImport::ReadFailure> add(const fs::path& file, std::string path) {
    if (stop.stop_requested()) return SourceImport::ReadFailure{Cancelled{}};
    if (std::int64_t(files.size()) >= SourceImport::fileLimit)
      return SourceImport::ReadFailure{SourceImport::ReadFailure::TooManyFiles{SourceImport::fileLimit}};
    std::int64_t bytes = 0;
    auto special = specialKind(file, bytes);
    // A special entry is never opened, as opening a named pipe could wait for a writer. The
    // extension has to be taken here, since the next line moves path away.
    auto text = special ? std::nullopt : readText(file, NameParts(path).extension);
    files.push_back({fs::absolute(file).lexically_normal().string(), std::move(path), std::move(text), std::move(special), bytes});
    return std::nullopt;
  }

  // Lists everything beneath a folder under the folder's own name: rx.v in a chosen folder "uart"
  // becomes "uart/rx.v". topFolder later relies on that first piece to tell a folder's files from
  // single ones.
  std::optional<SourceImport::ReadFailure> addFolder(const fs::path& folder, const std::string& name) {
    std::error_code code;
    fs::recursive_directory_iterator walk(folder, fs::directory_options::none, code);
    if (code) return SourceImport::ReadFailure{SourceImport::ReadFailure::Unreadable{name}};
    for (auto end = fs::recursive_directory_iterator(); walk != end; walk.increment(code)) {
      if (code) return SourceImport::ReadFailure{SourceImport::ReadFailure::Unreadable{name}};
      const auto& entry = *walk;
      if (entry.path().filename().string().starts_with(".")) {
        // Skipping the entry alone would still descend into it; this keeps the walk out of hidden
        // folders such as .git altogether.
        if (walk.depth() >= 0) walk.disable_recursion_pending();
        continue;
      }
      std::error_code kind;
      // A link to a folder is passed over like the folder it stands for,
      // never followed; an entry whose kind can't be read counts as a file.
      if (entry.is_directory(kind)) continue;
      const auto relative = entry.path().lexically_relative(folder).generic_string();
      if (auto failure = add(entry.path(), name + "/" + relative)) return failure;
    }
    return std::nullopt;
  }
};

}  // namespace

std::string_view SourceImport::kindLabel(Kind kind) {
  switch (kind) {
    case Kind::design: return "design file";
    case Kind::header: return "header";
    case Kind::testbench: return "testbench";
    case Kind::constraints: return "constraints";
    case Kind::memoryImage: return "memory image";
    case Kind::documentation: return "documentation";
    case Kind::vhdl: return "VHDL";
    case Kind::other: return "other file";
  }
  return "other file";
}

std::string_view SourceImport::resolutionLabel(FolderResolution resolution) {
  switch (resolution) {
    case FolderResolution::merge: return "Merge (replace files with the same name)";
    case FolderResolution::replace: return "Replace (old files to the Trash)";
    case FolderResolution::skip: return "Skip This Folder";
  }
  return "";
}

std::string Problem::sentence(std::string_view destination) const {
  return std::visit(
      Overloaded{
          [&](const Exists& e) {
            return e.identical ? std::string("Already in the project, unchanged.")
                               : fmt::format("Replaces the project's {} (the old one goes to the Trash).", destination);
          },
          [](const ModuleExists& e) {
            return fmt::format("The design already has a module \u201C{}\u201D (in {}); copying it would define it twice.",
                               e.module, e.file);
          },
          [](const DuplicateModule& e) { return fmt::format("\u201C{}\u201D is also defined in {}.", e.module, e.other); },
          [](const ForeignConstraints& e) { return fmt::format("A .{} file is for another chip family.", e.format); },
          [](const VhdlUnsupported&) {
            return std::string("The open-source flow reads Verilog and SystemVerilog, not VHDL.");
          },
          [](const NoModule&) {
            return std::string(
                "No module: it looks like a file for include, but the project also compiles every .v in src/ on its own.");
          },
          [](const NotRegular& e) { return fmt::format("It's {}, not a regular file: it can't be copied.", e.kind); },
          [](const TooLarge& e) {
            return fmt::format("It holds {}, more than the largest source Quarnel reads ({}): it isn't copied.",
                               byteCountText(e.bytes), byteCountText(sourceSizeLimit));
          }},
      value);
}

std::string Problem::agentPhrase() const {
  return std::visit(
      Overloaded{[](const Exists& e) {
                   return std::string(e.identical ? "already in the project, unchanged"
                                                  : "replaces the project's file at the same place");
                 },
                 [](const ModuleExists& e) { return fmt::format("module {} is already defined in {}", e.module, e.file); },
                 [](const DuplicateModule& e) { return fmt::format("{} is also defined in {}", e.module, e.other); },
                 [](const ForeignConstraints& e) { return fmt::format(".{} is for another chip family", e.format); },
                 [](const VhdlUnsupported&) {
                   return std::string("VHDL: the open-source flow reads Verilog and SystemVerilog only");
                 },
                 [](const NoModule&) {
                   return std::string("no module: looks like an include file, but every .v in src/ is compiled");
                 },
                 [](const NotRegular& e) { return fmt::format("{}, not a regular file", e.kind); },
                 [](const TooLarge& e) {
                   return fmt::format("{}, larger than the largest source ({})", byteCountText(e.bytes),
                                      byteCountText(sourceSizeLimit));
                 }},
      value);
}

std::vector<SourceImport::Entry> SourceImport::Plan::copiedEntries() const {
  std::vector<Entry> copied;
  for (const auto& entry : entries)
    if (entry.copied) copied.push_back(entry);
  return copied;
}

std::string SourceImport::Plan::copiedSentence() const {
  const auto copied = std::ranges::count(entries, true, &Entry::copied);
  const auto all = std::int64_t(entries.size());
  if (all == 1) return copied == 1 ? "The file is copied." : "The file isn't copied.";
  if (copied == all) return fmt::format("All {} files are copied.", all);
  if (copied == 0) return fmt::format("None of the {} files is copied.", all);
  return fmt::format("{} of {} files {} copied.", copied, all, copied == 1 ? "is" : "are");
}

std::optional<std::string> SourceImport::Plan::trashSentence() const {
  if (trash.empty()) return std::nullopt;
  return countText(std::int64_t(trash.size()), "file") + " of replaced folders " +
         (trash.size() == 1 ? "goes" : "go") + " to the Trash.";
}

std::string SourceImport::ReadFailure::TooManyFiles::message() const {
  return fmt::format(
      "The choice holds more than {} files. Choose the folders with the sources, not a whole disk or home folder.", limit);
}

std::string SourceImport::ReadFailure::Unreadable::message() const {
  return fmt::format("\u201C{}\u201D can't be read.", name);
}

std::string SourceImport::ReadFailure::message() const { return messageOf(value); }

// The first failure ends the collection and drops what was gathered before it, so a caller gets
// either the complete list or none.
std::expected<std::vector<SourceImport::SourceFile>, SourceImport::ReadFailure> SourceImport::collect(
    const std::vector<fs::path>& chosen, std::stop_token stop) {
  Collector collector{{}, std::move(stop)};
  for (const auto& item : chosen) {
    fs::path location = item.lexically_normal();
    // A path written with a trailing slash has an empty last piece: "/home/uart/" is cut to
    // "/home/uart", so that the name below is "uart".
    if (location.has_parent_path() && location.filename().empty()) location = location.parent_path();
    const std::string name = location.filename().string();
    std::error_code code;
    const auto status = fs::status(location, code);
    if (code || !fs::exists(status)) return std::unexpected(ReadFailure{ReadFailure::Unreadable{name}});
    // The status follows links, so a chosen link to a folder is listed as a folder, unlike the
    // links met inside one.
    const auto failure = fs::is_directory(status) ? collector.addFolder(location, name) : collector.add(location, name);
    if (failure) return std::unexpected(*failure);
  }
  // Sort keys are made once: a comparison of two texts under the locale
  // costs far more than comparing their keys.
  std::vector<std::pair<std::string, SourceFile>> keyed;
  keyed.reserve(collector.files.size());
  // The key is made from the path before the file is moved: std::move is a mere cast here, and the
  // move happens when the pair is constructed, after both arguments are evaluated.
  for (auto& file : collector.files) keyed.emplace_back(naturalSortKey(file.path), std::move(file));
  // Files whose keys are equal keep the order in which they were chosen.
  std::ranges::stable_sort(keyed, {}, &std::pair<std::string, SourceFile>::first);
  std::vector<SourceFile> files;
  files.reserve(keyed.size());
  for (auto& [key, file] : keyed) files.push_back(std::move(file));
  return files;
}

// Verilog files are judged by content as well as name, all others by name alone. The order of the
// tests matters: the first one that fits decides.
SourceImport::Kind SourceImport::classify(std::string_view path, const std::optional<std::string>& text) {
  const NameParts parts(path);
  const auto& extension = parts.extension;
  if (extension == "v" || extension == "sv") {
    // Without text there is nothing to parse, so the extension alone makes it a design file.
    if (!text) return Kind::design;
    const auto structure = VerilogStructure::parseText(std::string_view(*text));
    // A file without a module, such as a .v holding nothing but `define lines, counts as a header.
    // plan adds the NoModule problem to it because of its extension.
    if (structure.modules.empty()) return Kind::header;
    const auto& stem = parts.stem;
    // The name outranks the ports: "uart_tb.v" is a testbench even when its module has ports.
    if (stem.ends_with("_tb") || stem.starts_with("tb_") || stem == "tb" || stem.ends_with("_test") ||
        stem.ends_with("_tests"))
      return Kind::testbench;
    if (isSimulationOnly(*text)) return Kind::testbench;
    // One module with ports is enough for a design. So $finish or $stop, looked for below, decides
    // only when no module in the file has a port.
    if (std::ranges::any_of(structure.modules, [](const auto& module) { return !module.ports.empty(); }))
      return Kind::design;
    if (text->find("$finish") != std::string::npos || text->find("$stop") != std::string::npos) return Kind::testbench;
    return Kind::design;
  }
  if (isIn(extension, {"vh", "svh", "inc", "vinc"})) return Kind::header;
  if (isIn(extension, {"vhd", "vhdl"})) return Kind::vhdl;
  if (isIn(extension, {"pcf", "lpf", "cst", "ccf", "sdc", "xdc", "qsf"})) return Kind::constraints;
  if (isIn(extension, {"hex", "mem", "mif"})) return Kind::memoryImage;
  if (isIn(extension, {"md", "txt", "rst", "adoc"})) return Kind::documentation;
  // Reached only when no extension above fits, so "LICENSE" and "readme.1" count as documentation
  // while "readme.v" was already judged as Verilog.
  for (std::string_view prefix : {"readme", "license", "licence", "copying", "notice", "authors", "changelog"})
    if (parts.name.starts_with(prefix)) return Kind::documentation;
  return Kind::other;
}

// Scans the text once for a system task from the list, passing over comments and strings, so that
// a "$fopen" in a remark doesn't count. Returns at the first call found outside conditional code.
bool SourceImport::isSimulationOnly(std::string_view text) {
  static constexpr std::array<std::string_view, 17> tasks{
      "value$plusargs", "test$plusargs", "fopen",    "fclose",   "fscanf",   "fgets",
      "fgetc",          "fread",         "feof",     "ungetc",   "fseek",    "rewind",
      "dumpfile",       "dumpvars",      "fdisplay", "fwrite",   "fmonitor"};
  // The name of a directive or task from a position on. It accepts "$" inside the name, so
  // "$value$plusargs" yields "value$plusargs" in one piece.
  const auto word = [&](std::size_t from) {
    std::size_t end = from;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' || text[end] == '$'))
      ++end;
    return text.substr(from, end - from);
  };
  // The depth of open `ifdef and `ifndef blocks. `else and `elsif leave it unchanged, so their
  // branches count as conditional too.
  int conditional = 0;
  // Each branch that skips text leaves i on the last character it used up, as the loop's own step
  // then moves past it. After an unclosed comment i is the text's size, which ends the loop.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '/' && next == '/') {
      i = std::min(text.find('\n', i), text.size());
    } else if (c == '/' && next == '*') {
      const auto close = text.find("*/", i + 2);
      i = close == std::string_view::npos ? text.size() : close + 1;
    } else if (c == '"') {
      while (++i < text.size() && text[i] != '"' && text[i] != '\n')
        if (text[i] == '\\') ++i;
    } else if (c == '`') {
      const auto name = word(i + 1);
      if (name == "ifdef" || name == "ifndef") ++conditional;
      // An `endif without an opening directive is ignored; a negative depth would otherwise hide
      // later unconditional calls.
      if (name == "endif" && conditional > 0) --conditional;
      i += name.size();
    } else if (c == '$') {
      const auto name = word(i + 1);
      // A call under `ifdef is left to the macros: designs guard their dumps so.
      if (conditional == 0 && std::ranges::find(tasks, name) != tasks.end()) return true;
      i += name.size();
    }
  }
  return false;
}

// Gives "uart" for "uart/rx.v" and none for a file chosen by itself, such as "rx.v".
std::optional<std::string> SourceImport::topFolder(std::string_view path) {
  auto parts = pieces(path);
  if (parts.size() < 2) return std::nullopt;
  return std::move(parts.front());
}

bool SourceImport::isTestFolder(std::string_view name) {
  return isIn(asciiLower(name), {"sim", "tb", "test", "tests", "testbench", "testbenches", "bench", "verif", "verification"});
}

// Drops a test folder directly beneath the top folder, since sim/ already says as much:
// "uart/tb/top_tb.v" becomes "uart/top_tb.v". The top folder itself stays even if it is called
// "tb", so plan can still find it in the project.
std::string SourceImport::testPath(std::string_view path) {
  auto parts = pieces(path);
  if (parts.size() > 2 && isTestFolder(parts[1])) parts.erase(parts.begin() + 1);
  return joined(parts);
}

// Constraints lose their folders: "uart/pins.pcf" goes to "constraints/pins.pcf". Other files keep
// them: "uart/rx.v" goes to "src/uart/rx.v" and a testbench "uart/tb/top_tb.v" to
// "sim/uart/top_tb.v". A single "rx.v" goes to "src/rx.v".
std::string SourceImport::destination(std::string_view path, Kind kind) {
  const std::string name = lastPiece(path);
  if (kind == Kind::constraints) return "constraints/" + name;
  if (topFolder(path)) return kind == Kind::testbench ? "sim/" + testPath(path) : "src/" + joined(pieces(path));
  return (kind == Kind::testbench ? "sim/" : "src/") + name;
}

// Works in passes that build on each other: folder clashes, files to trash, one entry per file,
// duplicates among the entries, then the changed project. existing maps project paths to their
// text, if known, and modules maps a module's name to the file declaring it.
SourceImport::Plan SourceImport::plan(const std::vector<SourceFile>& chosen, const Project& project,
                                      std::optional<ConstraintFormat> format,
                                      const std::map<std::string, std::optional<std::string>>& existing,
                                      const std::map<std::string, std::string>& modules, const Choices& choices) {
  Plan plan;
  std::vector<const SourceFile*> files;
  for (const auto& file : chosen) {
    const auto parts = pieces(file.path);
    // Any piece that starts with a dot drops the file, which also covers hidden files and folders
    // chosen directly, as collect lists those.
    if (std::ranges::none_of(parts, [](const std::string& part) { return part.starts_with("."); }))
      files.push_back(&file);
  }

  // Whether the project already has files of this folder. The closing slash in the prefix matters:
  // "src/uart/" isn't matched by "src/uart2/rx.v".
  const auto holds = [&](const std::string& folder) {
    // The map is sorted: the first key at or after the prefix tells.
    for (const std::string& prefix : {"src/" + folder + "/", "sim/" + folder + "/"})
      if (const auto at = existing.lower_bound(prefix); at != existing.end() && at->first.starts_with(prefix))
        return true;
    return false;
  };
  for (const auto* file : files)
    if (const auto top = topFolder(file->path); top && !plan.folderClashes.contains(*top) && holds(*top)) {
      // A clash the user hasn't decided yet is shown as a merge, which trashes no files of the
      // folder beforehand.
      const auto chosenResolution = choices.folders.find(*top);
      plan.folderClashes[*top] =
          chosenResolution == choices.folders.end() ? FolderResolution::merge : chosenResolution->second;
    }
  for (const auto& [top, resolution] : plan.folderClashes) {
    if (resolution != FolderResolution::replace) continue;
    // Replacing takes the folder out of both src/ and sim/, including files the choice has no
    // counterpart for.
    for (const auto& [path, text] : existing)
      if (path.starts_with("src/" + top + "/") || path.starts_with("sim/" + top + "/")) plan.trash.push_back(path);
  }
  std::ranges::sort(plan.trash);
  const std::set<std::string> trashed(plan.trash.begin(), plan.trash.end());

  for (const auto* file : files) {
    Entry entry;
    entry.file = *file;
    entry.kind = classify(file->path, file->text);
    entry.destination = destination(file->path, entry.kind);
    const NameParts parts(file->path);
    const auto top = topFolder(file->path);
    // Whether the file would be copied if the user said nothing. The checks below mostly withdraw
    // the proposal, while the problems are recorded either way.
    bool proposed = false;
    switch (entry.kind) {
      case Kind::design:
      case Kind::testbench:
      case Kind::memoryImage:
      case Kind::documentation: proposed = true; break;
      case Kind::header:
        proposed = true;
        if (parts.extension == "v" || parts.extension == "sv") entry.problems.push_back({Problem::NoModule{}});
        break;
      case Kind::constraints:
        // Constraints found inside a folder start unticked; a constraints file chosen by itself is
        // proposed.
        proposed = !top.has_value();
        // Compares file extensions rather than formats, so two formats that share one don't count
        // as foreign to each other. Without a format for the project nothing is compared.
        if (const auto own = constraintFormatFromExtension(parts.extension);
            format && own && fileExtension(*own) != fileExtension(*format)) {
          entry.problems.push_back({Problem::ForeignConstraints{parts.extension}});
          proposed = false;
        }
        break;
      case Kind::vhdl: entry.problems.push_back({Problem::VhdlUnsupported{}}); break;
      case Kind::other: break;
    }
    // A destination that is going to the Trash with its folder is free by then, so nothing is
    // reported as replaced there.
    if (!trashed.contains(entry.destination))
      if (const auto there = existing.find(entry.destination); there != existing.end()) {
        // Both texts must be known to count as identical. A .hex file from collect carries no
        // text, so it is reported as replacing the old one even if the bytes agree.
        const bool identical = there->second && file->text && *there->second == *file->text;
        entry.problems.push_back({Problem::Exists{identical}});
        if (identical) proposed = false;
      }
    if ((entry.kind == Kind::design || entry.kind == Kind::testbench) && file->text)
      for (const auto& module : VerilogStructure::parseText(std::string_view(*file->text)).modules)
        entry.modules.push_back(module.name);
    // A module declared at this same destination is no conflict, since the copy replaces that
    // file; nor is one whose file goes to the Trash.
    if (entry.kind == Kind::design)
      for (const auto& module : entry.modules)
        if (const auto declared = modules.find(module);
            declared != modules.end() && declared->second != entry.destination && !trashed.contains(declared->second)) {
          entry.problems.push_back({Problem::ModuleExists{module, declared->second}});
          proposed = false;
        }
    // Skipping a folder unticks its files by default, yet an explicit choice for a single file
    // still wins below.
    if (top)
      if (const auto clash = plan.folderClashes.find(*top);
          clash != plan.folderClashes.end() && clash->second == FolderResolution::skip)
        proposed = false;
    // Checked when the choice was listed: a special file or one larger
    // than any source is shown, unticked, and never copied.
    if (file->special) entry.problems.push_back({Problem::NotRegular{*file->special}});
    else if (file->bytes > sourceSizeLimit) entry.problems.push_back({Problem::TooLarge{file->bytes}});
    entry.refused = file->special || file->bytes > sourceSizeLimit;
    entry.copiedByDefault = proposed && !entry.refused;
    const auto choice = choices.copy.find(file->source);
    // The user's choice, keyed by the absolute source path, overrides the proposal in both
    // directions, but can't bring back a refused file.
    entry.copied = !entry.refused && (choice == choices.copy.end() ? proposed : choice->second);
    plan.entries.push_back(std::move(entry));
  }

  // Looks for modules defined twice within the choice itself. The first entry in the list keeps
  // the name, and later ones are told where it is. Entries that aren't copied take part too, and
  // none is unticked for it.
  std::map<std::string, std::string> firstDeclaration;
  for (auto& entry : plan.entries) {
    if (entry.kind != Kind::design) continue;
    for (const auto& module : entry.modules) {
      const auto [first, isNew] = firstDeclaration.emplace(module, entry.file.path);
      if (!isNew) entry.problems.push_back({Problem::DuplicateModule{module, first->second}});
    }
  }

  // From here on only copied entries matter. A set keeps each include folder once and sorted: two
  // headers in src/uart add a single "src/uart".
  std::set<std::string> includes;
  Project changed = project;
  for (const auto& entry : plan.entries) {
    if (!entry.copied) continue;
    const auto& path = entry.destination;
    switch (entry.kind) {
      case Kind::header: includes.insert(parentFolder(path)); break;
      case Kind::design:
        // A path is added only when no pattern covers it, so a project that lists its sources by a
        // fitting pattern stays unchanged.
        if (!PathGlob::matchesAny(changed.sources, path)) changed.sources.push_back(path);
        break;
      case Kind::constraints:
        if (!PathGlob::matchesAny(changed.constraints, path)) changed.constraints.push_back(path);
        break;
      case Kind::testbench: {
        // A project without simulation settings is tested against these defaults. If they already
        // match the testbench, the settings stay unset; they are stored only together with a path
        // that needs adding.
        SimulationSettings simulation =
            changed.simulation.value_or(SimulationSettings{"iverilog", {"sim/*_tb.v", "sim/*_tb.sv"}, {}});
        if (!PathGlob::matchesAny(simulation.testbenches, path)) {
          simulation.testbenches.push_back(path);
          changed.simulation = std::move(simulation);
        }
        break;
      }
      default: break;
    }
  }
  plan.includeDirectories.assign(includes.begin(), includes.end());
  // Compared before the next line moves changed away.
  plan.projectChanged = changed != project;
  plan.project = std::move(changed);
  return plan;
}

}  // namespace quarnel
