#include "simulation/TestbenchWrites.hpp"

#include "support/Files.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <unistd.h>

namespace quarnel {

namespace {

constexpr std::array writingTasks{"$fopen", "$fopenw", "$fopena", "$dumpfile", "$writememh", "$writememb"};
constexpr std::array loadingTasks{"$readmemh", "$readmemb"};

bool isNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

class TextReader {
 public:
  explicit TextReader(std::string_view text) : text_(text) {}

  bool atEnd() const { return at_ >= text_.size(); }

  void skipBlanks() {
    while (!atEnd()) {
      if (text_.compare(at_, 2, "//") == 0) {
        const auto end = text_.find('\n', at_);
        at_ = end == std::string_view::npos ? text_.size() : end;
      } else if (text_.compare(at_, 2, "/*") == 0) {
        const auto end = text_.find("*/", at_ + 2);
        at_ = end == std::string_view::npos ? text_.size() : end + 2;
      } else if (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r') {
        ++at_;
      } else {
        return;
      }
    }
  }

  bool take(char c) {
    skipBlanks();
    if (atEnd() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  /// A string literal at the reader, escapes undone; none when another
  /// token comes first.
  std::optional<std::string> literal() {
    skipBlanks();
    if (atEnd() || text_[at_] != '"') return std::nullopt;
    std::string value;
    for (++at_; !atEnd() && text_[at_] != '"'; ++at_) {
      if (text_[at_] == '\\' && at_ + 1 < text_.size()) ++at_;
      value += text_[at_];
    }
    ++at_;
    return value;
  }

  /// The next system task's name, skipping comments and strings; empty at
  /// the end.
  std::string_view nextTask() {
    while (!atEnd()) {
      skipBlanks();
      if (atEnd()) break;
      if (text_[at_] == '"') {
        literal();
        continue;
      }
      if (text_[at_] != '$' || (at_ > 0 && isNameCharacter(text_[at_ - 1]))) {
        ++at_;
        continue;
      }
      const auto start = at_;
      while (!atEnd() && isNameCharacter(text_[at_])) ++at_;
      return text_.substr(start, at_ - start);
    }
    return {};
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

// A quoted string of a vvp program at the start of `rest` (after blanks),
// its escapes undone (iverilog writes octal ones, "\042"); `rest` then
// begins after it.
std::optional<std::string> programString(std::string_view& rest) {
  const auto start = rest.find_first_not_of(' ');
  if (start == std::string_view::npos || rest[start] != '"') return std::nullopt;
  std::string value;
  std::size_t at = start + 1;
  for (; at < rest.size() && rest[at] != '"'; ++at) {
    if (rest[at] != '\\' || at + 1 >= rest.size()) {
      value += rest[at];
      continue;
    }
    int code = 0, digits = 0;
    for (; digits < 3 && at + 1 < rest.size() && rest[at + 1] >= '0' && rest[at + 1] <= '7'; ++digits, ++at)
      code = code * 8 + (rest[at + 1] - '0');
    if (digits > 0) value += char(code);
    else value += rest[++at];
  }
  rest.remove_prefix(std::min(rest.size(), at + 1));
  return value;
}

// The text a vector of bits holds, eight to a character from its least
// significant end, as a name: none where a bit is unknown (x or z).
std::optional<std::string> bitsText(std::string_view bits) {
  if (bits.empty() || bits.find_first_not_of("01") != std::string_view::npos) return std::nullopt;
  std::string text((bits.size() + 7) / 8, '\0');
  for (std::size_t i = 0; i < bits.size(); ++i)
    if (bits[bits.size() - 1 - i] == '1') text[text.size() - 1 - i / 8] |= char(1 << (i % 8));
  return text;
}

// A constant of a vvp program as text: a vector ("80'b0111...", "32'sb..."),
// a parameter's value ("C4<0111...>", "+C4<...>").
std::optional<std::string> constantText(std::string_view token) {
  if (const auto tick = token.find('\''); tick != std::string_view::npos && tick > 0) {
    auto bits = token.substr(tick + 1);
    if (bits.starts_with('s')) bits.remove_prefix(1);
    if (!bits.starts_with('b')) return std::nullopt;
    return bitsText(bits.substr(1));
  }
  if (token.starts_with('+')) token.remove_prefix(1);
  if (!token.starts_with("C4<") || !token.ends_with('>')) return std::nullopt;
  return bitsText(token.substr(3, token.size() - 4));
}

// A file's name as a name's text holds it: its padding (the zero bytes a
// wider vector holds) dropped; none when nothing is left.
std::optional<std::string> fileName(std::optional<std::string> text) {
  if (!text) return std::nullopt;
  std::erase(*text, '\0');
  if (text->empty()) return std::nullopt;
  return text;
}

std::string_view withoutBlanks(std::string_view text) {
  const auto start = text.find_first_not_of(" \t");
  return start == std::string_view::npos ? std::string_view{} : text.substr(start);
}

// What a vvp program says of the images it loads, a line at a time: the
// loading calls with their first argument, the parameters they may name
// and the table of source files, which comes last.
class ProgramLoads {
 public:
  void read(std::string_view line) {
    const auto text = withoutBlanks(line);
    if (filesLeft_ > 0) {
      auto rest = text;
      if (auto name = programString(rest)) files_.push_back(std::move(*name)), --filesLeft_;
      return;
    }
    if (text.starts_with(":file_names ")) {
      const auto count = text.substr(12);
      std::from_chars(count.data(), count.data() + count.size(), filesLeft_);
    } else if (text.starts_with("%vpi_call")) {
      call(text);
    } else if (const auto space = text.find(' '); space != std::string_view::npos && text.starts_with("P_")) {
      parameter(text.substr(0, space), withoutBlanks(text.substr(space)));
    }
  }

  std::vector<TestbenchWrites::Image> images() const {
    std::vector<TestbenchWrites::Image> found;
    std::set<std::pair<std::string, std::string>> seen;
    for (const auto& [file, value, symbol] : calls_) {
      auto name = value;
      if (const auto named = parameters_.find(symbol); !name && named != parameters_.end()) name = named->second;
      if (!name) continue;
      TestbenchWrites::Image image{*name, file < files_.size() ? files_[file] : ""};
      if (seen.emplace(image.name, image.source).second) found.push_back(std::move(image));
    }
    return found;
  }

 private:
  struct Call {
    std::size_t file = 0;
    std::optional<std::string> name;  ///< a constant's
    std::string symbol;               ///< a parameter's, to look up once all are read
  };

  // "%vpi_call[/flags] <file> <line> "$readmemh", <argument>, ..."
  void call(std::string_view text) {
    auto rest = text.substr(std::min(text.size(), text.find(' ')));
    std::size_t file = 0, line = 0;
    rest = withoutBlanks(rest);
    const auto fileEnd = std::from_chars(rest.data(), rest.data() + rest.size(), file).ptr;
    rest = withoutBlanks(rest.substr(std::size_t(fileEnd - rest.data())));
    const auto lineEnd = std::from_chars(rest.data(), rest.data() + rest.size(), line).ptr;
    rest.remove_prefix(std::size_t(lineEnd - rest.data()));
    const auto task = programString(rest);
    if (!task || std::ranges::find(loadingTasks, *task) == loadingTasks.end()) return;
    rest = withoutBlanks(rest);
    if (!rest.starts_with(',')) return;
    rest = withoutBlanks(rest.substr(1));
    if (rest.starts_with('"')) {
      calls_.push_back({file, fileName(programString(rest)), ""});
      return;
    }
    const auto token = rest.substr(0, rest.find_first_of(", {"));
    if (token.starts_with("P_")) calls_.push_back({file, std::nullopt, std::string(token)});
    else if (auto name = fileName(constantText(token))) calls_.push_back({file, std::move(name), ""});
  }

  // "<symbol> .param/str "<name>" <flags>, "<value>";" or ".param/l ..., C4<bits>;"
  void parameter(std::string_view symbol, std::string_view text) {
    if (!text.starts_with(".param/")) return;
    auto rest = text.substr(std::min(text.size(), text.find(' ')));
    if (!programString(rest)) return;
    const auto comma = rest.find(',');
    if (comma == std::string_view::npos) return;
    rest = withoutBlanks(rest.substr(comma + 1));
    auto value = rest.starts_with('"') ? programString(rest) : constantText(rest.substr(0, rest.find(';')));
    if (auto name = fileName(std::move(value))) parameters_.emplace(std::string(symbol), std::move(*name));
  }

  std::vector<Call> calls_;
  std::map<std::string, std::string, std::less<>> parameters_;
  std::vector<std::string> files_;
  std::size_t filesLeft_ = 0;
};

}  // namespace

std::vector<std::string> TestbenchWrites::loaded(std::string_view text) {
  std::vector<std::string> images;
  TextReader reader(text);
  for (auto task = reader.nextTask(); !task.empty(); task = reader.nextTask()) {
    if (std::ranges::find(loadingTasks, task) == loadingTasks.end() || !reader.take('(')) continue;
    if (const auto path = reader.literal(); path && !path->empty() && std::ranges::find(images, *path) == images.end())
      images.push_back(*path);
  }
  return images;
}

std::vector<TestbenchWrites::Write> TestbenchWrites::named(std::string_view text) {
  std::vector<Write> writes;
  TextReader reader(text);
  for (auto task = reader.nextTask(); !task.empty(); task = reader.nextTask()) {
    if (std::ranges::find(writingTasks, task) == writingTasks.end() || !reader.take('(')) continue;
    const auto path = reader.literal();
    if (!path || path->empty()) continue;
    // A mode made at run time may be a read's: only a named one counts.
    if (task == "$fopen" && reader.take(','))
      if (const auto mode = reader.literal(); !mode || (mode->starts_with('r') && mode->find('+') == std::string::npos))
        continue;
    if (std::ranges::none_of(writes, [&](const Write& w) { return w.path == *path; }))
      writes.push_back({std::string(task), *path});
  }
  return writes;
}

std::expected<std::vector<TestbenchWrites::Image>, FileError> TestbenchWrites::loadedByProgram(
    const std::filesystem::path& program) {
  auto file = openRegularFile(program);
  if (!file) return std::unexpected(file.error());
  // A large design's program runs to many MiB: a chunk at a time.
  ProgramLoads loads;
  std::string pending;
  char chunk[1 << 16];
  for (;;) {
    const ssize_t count = ::read(file->get(), chunk, sizeof chunk);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::unexpected(fileError(program, errno));
    if (count == 0) break;
    pending.append(chunk, std::size_t(count));
    std::size_t start = 0;
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n', start)) {
      loads.read(std::string_view(pending).substr(start, end - start));
      start = end + 1;
    }
    pending.erase(0, start);
  }
  loads.read(pending);
  return loads.images();
}

}  // namespace quarnel
