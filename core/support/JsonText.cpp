#include "support/JsonText.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace quarnel {

std::string JsonWriteError::message() const {
  if (path.empty()) return "The value holds a number that JSON can't express.";
  return fmt::format("The value at \u201c{}\u201d is a number that JSON can't express.", path);
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Length of the valid UTF-8 sequence at s[i], or 0 when it is not one.
std::size_t utf8SequenceLength(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  std::size_t n;
  char32_t min;
  if (b < 0x80) return 1;
  if ((b & 0xE0) == 0xC0) { n = 2; min = 0x80; }
  else if ((b & 0xF0) == 0xE0) { n = 3; min = 0x800; }
  else if ((b & 0xF8) == 0xF0) { n = 4; min = 0x10000; }
  else return 0;
  if (i + n > s.size()) return 0;
  char32_t c = b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    const auto cb = static_cast<unsigned char>(s[i + k]);
    if ((cb & 0xC0) != 0x80) return 0;
    c = (c << 6) | (cb & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return n;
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
    const std::size_t n = utf8SequenceLength(s, i);
    if (n == 0) {
      appendUtf8(out, 0xFFFD);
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
