#include "support/JsonText.hpp"

#include "support/Utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quarnel {

std::string JsonWriteError::message() const {
  if (path.empty()) return "The value holds a number that JSON can't express.";
  return fmt::format("The value at \u201c{}\u201d is a number that JSON can't express.", path);
}

namespace {

void writeString(std::string& out, std::string_view s) {
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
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
      out += fmt::format("\\u{:04x}", c);
      ++i;
      continue;
    }
    const std::size_t n = Utf8::sequenceLength(s, i);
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
  if (std::trunc(d) == d && std::fabs(d) < 1e15) {
    out += fmt::format("{}", static_cast<long long>(d));
    return true;
  }
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
  out.append(buffer, result.ptr);
  return true;
}

class Writer {
 public:
  explicit Writer(JsonLayout layout) : pretty_(layout == JsonLayout::pretty) {}

  std::expected<std::string, JsonWriteError> run(const Json& json) {
    std::string path;
    if (!write(json, 0, path)) return std::unexpected(JsonWriteError{failedPath_});
    return std::move(out_);
  }

 private:
  void newline(int depth) {
    if (!pretty_) return;
    out_ += '\n';
    out_.append(std::size_t(depth) * 2, ' ');
  }

  bool write(const Json& json, int depth, std::string& path) {
    switch (json.type()) {
      case Json::value_t::null: out_ += "null"; return true;
      case Json::value_t::boolean: out_ += json.get<bool>() ? "true" : "false"; return true;
      case Json::value_t::number_integer: out_ += fmt::format("{}", json.get<std::int64_t>()); return true;
      case Json::value_t::number_unsigned: out_ += fmt::format("{}", json.get<std::uint64_t>()); return true;
      case Json::value_t::number_float:
        if (writeDouble(out_, json.get<double>())) return true;
        failedPath_ = path;
        return false;
      case Json::value_t::string: writeString(out_, json.get_ref<const std::string&>()); return true;
      case Json::value_t::array: return writeContainer(json, depth, path, '[', ']');
      case Json::value_t::object: return writeContainer(json, depth, path, '{', '}');
      default: out_ += "null"; return true;
    }
  }

  bool writeContainer(const Json& json, int depth, std::string& path, char open, char close) {
    out_ += open;
    if (json.empty()) {
      if (pretty_) {
        out_ += '\n';
        newline(depth);
      }
      out_ += close;
      return true;
    }
    bool first = true;
    std::size_t index = 0;
    for (auto it = json.begin(); it != json.end(); ++it, ++index) {
      if (!first) out_ += ',';
      first = false;
      newline(depth + 1);
      const std::size_t mark = path.size();
      if (json.is_object()) {
        writeString(out_, it.key());
        out_ += pretty_ ? " : " : ":";
        path += (mark ? "." : "") + it.key();
      } else {
        path += "[" + std::to_string(index) + "]";
      }
      if (!write(it.value(), depth + 1, path)) return false;
      path.resize(mark);
    }
    newline(depth);
    out_ += close;
    return true;
  }

  bool pretty_;
  std::string out_;
  std::string failedPath_;
};

// Collapses each "[", line feed, white space, line feed, white space, "]"
// into "[]". Only the writer's empty-array layout has that shape: string
// contents never hold a raw line feed.
std::string collapseEmptyArrays(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  const auto isSpace = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '[' && i + 1 < text.size() && text[i + 1] == '\n') {
      std::size_t j = i + 1;
      while (j < text.size() && isSpace(text[j])) ++j;
      bool twoLineFeeds = std::count(text.begin() + long(i) + 1, text.begin() + long(j), '\n') >= 2;
      if (j < text.size() && text[j] == ']' && twoLineFeeds) {
        out += "[]";
        i = j;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace

std::expected<std::string, JsonWriteError> writeJsonText(const Json& json, JsonLayout layout) {
  return Writer(layout).run(json);
}

std::expected<std::string, JsonWriteError> prettyJSONText(const Json& json) {
  auto text = writeJsonText(json, JsonLayout::pretty);
  if (!text) return text;
  return collapseEmptyArrays(*text) + "\n";
}

std::string prettyJSONString(const Json& json) {
  return prettyJSONText(json).value_or("\n");
}

}  // namespace quarnel
