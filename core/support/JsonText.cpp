/*
 * Turns a JSON tree into text in one depth-first walk that appends to a single string. Writer
 * holds the layout and the output: write handles scalars and passes arrays and objects to
 * writeContainer, which calls write again for each child. A non-finite number stops the walk, and
 * each container on the way back out adds its key or index, from which run builds the path of the
 * JsonWriteError.
 */
#include "support/JsonText.hpp"

#include "support/QuotedName.hpp"
#include "support/Utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <vector>

namespace quarnel {

std::string JsonWriteError::message() const {
  if (path.empty()) return "The value holds a number that JSON can't express.";
  return fmt::format("The value at \u201c{}\u201d is a number that JSON can't express.", shownPath(path));
}

namespace {

void writeString(std::string& out, std::string_view s) {
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    // Plain ASCII, the bulk of every text, goes over in runs.
    std::size_t plain = i;
    while (plain < s.size()) {
      const auto c = static_cast<unsigned char>(s[plain]);
      if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
      ++plain;
    }
    out.append(s.substr(i, plain - i));
    if ((i = plain) == s.size()) break;
    const auto c = static_cast<unsigned char>(s[i]);
    switch (c) {
      case '"': out += "\\\""; ++i; continue;
      case '\\': out += "\\\\"; ++i; continue;
      case '\n': out += "\\n"; ++i; continue;
      case '\r': out += "\\r"; ++i; continue;
      case '\t': out += "\\t"; ++i; continue;
      case '\b': out += "\\b"; ++i; continue;
      case '\f': out += "\\f"; ++i; continue;
      default: break;
    }
    if (c < 0x20) {
      fmt::format_to(std::back_inserter(out), "\\u{:04x}", c);
      ++i;
      continue;
    }
    const std::size_t n = Utf8::sequenceLength(s, i);
    // With a length of 0 just this one byte is replaced by U+FFFD, so the bytes after it are still
    // examined on their own.
    if (n == 0) {
      Utf8::append(out, 0xFFFD);
      ++i;
    } else {
      out.append(s.substr(i, n));
      i += n;
    }
  }
  out += '"';
}

bool writeDouble(std::string& out, double d) {
  if (!std::isfinite(d)) return false;
  // Below 1e15 a whole double fits long long exactly, so 3.0 is written as 3. Others go to
  // to_chars, which gives the shortest text that reads back as the same double and stays well
  // within 64 bytes. It would also write inf or nan, hence the check above.
  if (std::trunc(d) == d && std::fabs(d) < 1e15) {
    fmt::format_to(std::back_inserter(out), "{}", static_cast<long long>(d));
    return true;
  }
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
  out.append(buffer, result.ptr);
  return true;
}

class Writer {
 public:
  Writer(JsonLayout layout, bool emptyArraysInline)
      : pretty_(layout == JsonLayout::pretty), emptyArraysInline_(emptyArraysInline) {}

  std::expected<std::string, JsonWriteError> run(const Json& json) {
    // A Writer serves one run, since success moves out_ away. The failed steps point at keys
    // inside json, so the path is built while json is still alive.
    if (!write(json, 0)) return std::unexpected(JsonWriteError{failedPath()});
    return std::move(out_);
  }

 private:
  /// A key or an index on the way to the value that could not be written.
  struct Step {
    const std::string* key = nullptr;
    std::size_t index = 0;
  };

  void newline(int depth) {
    if (!pretty_) return;
    out_ += '\n';
    out_.append(std::size_t(depth) * 2, ' ');
  }

  bool write(const Json& json, int depth) {
    switch (json.type()) {
      case Json::value_t::null: out_ += "null"; return true;
      case Json::value_t::boolean: out_ += json.get<bool>() ? "true" : "false"; return true;
      case Json::value_t::number_integer:
        fmt::format_to(std::back_inserter(out_), "{}", json.get<std::int64_t>());
        return true;
      case Json::value_t::number_unsigned:
        fmt::format_to(std::back_inserter(out_), "{}", json.get<std::uint64_t>());
        return true;
      case Json::value_t::number_float: return writeDouble(out_, json.get<double>());
      case Json::value_t::string: writeString(out_, json.get_ref<const std::string&>()); return true;
      case Json::value_t::array: return writeContainer(json, depth, '[', ']');
      case Json::value_t::object: return writeContainer(json, depth, '{', '}');
      default: out_ += "null"; return true;
    }
  }

  // The path of a failure is gathered on the way back out, so that writing
  // costs no path keeping.
  bool writeContainer(const Json& json, int depth, char open, char close) {
    out_ += open;
    if (json.empty()) {
      // The first line feed here and the one from newline leave a blank line between the brackets.
      // The flag exempts arrays only, so an empty object is still spread in the pretty layout.
      if (pretty_ && !(open == '[' && emptyArraysInline_)) {
        out_ += '\n';
        newline(depth);
      }
      out_ += close;
      return true;
    }
    std::size_t index = 0;
    for (auto it = json.begin(); it != json.end(); ++it, ++index) {
      if (index) out_ += ',';
      newline(depth + 1);
      if (json.is_object()) {
        writeString(out_, it.key());
        out_ += pretty_ ? " : " : ":";
      }
      if (!write(it.value(), depth + 1)) {
        failedSteps_.push_back(json.is_object() ? Step{&it.key()} : Step{nullptr, index});
        return false;
      }
    }
    newline(depth);
    out_ += close;
    return true;
  }

  std::string failedPath() const {
    std::string path;
    // Steps were pushed innermost first, so name, 3, packages is read backwards into
    // packages[3].name.
    for (auto step = failedSteps_.rbegin(); step != failedSteps_.rend(); ++step) {
      if (step->key) path += (path.empty() ? "" : ".") + *step->key;
      else path += "[" + std::to_string(step->index) + "]";
    }
    return path;
  }

  bool pretty_;
  bool emptyArraysInline_;
  std::string out_;
  std::vector<Step> failedSteps_;  ///< innermost first
};

}  // namespace

std::expected<std::string, JsonWriteError> writeJsonText(const Json& json, JsonLayout layout) {
  return Writer(layout, false).run(json);
}

std::expected<std::string, JsonWriteError> prettyJSONText(const Json& json) {
  auto text = Writer(JsonLayout::pretty, true).run(json);
  if (text) *text += '\n';
  return text;
}

std::string prettyJSONString(const Json& json) {
  // A successful text has at least one character before its line feed, so a bare "\n" arises only
  // from a failure.
  return prettyJSONText(json).value_or("\n");
}

}  // namespace quarnel
