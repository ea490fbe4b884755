#include "simulation/TestbenchWrites.hpp"

#include <algorithm>
#include <array>
#include <optional>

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

}  // namespace quarnel
