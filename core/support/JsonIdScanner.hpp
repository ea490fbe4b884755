#pragma once
// Finds the top-level "id" member of a JSON-RPC message that does not parse
// as a whole (a cut escape, a number beyond a double, nesting too deep, a
// line too long to keep), so that its refusal can still reach the sender.
// It reads a byte at a time and keeps only the id, so a line can be scanned
// as it streams past. Header-only and self-contained, since the bridge,
// which links no core area, reads lines with it too.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

class JsonIdScanner {
 public:
  /// Longest id text kept; a longer one counts as unreadable.
  static constexpr std::size_t maximumIdBytes = 4096;

  void feed(std::string_view bytes);
  /// Ends a value the input stopped in (`{"id":5` without its brace).
  void finish();
  /// Whether the top-level object has a member "id".
  bool hasId() const { return hasId_; }
  /// The JSON text of the last "id" member when it is a string or a scalar
  /// (still to be parsed), or none.
  const std::optional<std::string>& idText() const { return idText_; }

  /// The whole text scanned.
  static JsonIdScanner scan(std::string_view text);

 private:
  enum class State { start, expectKey, inKey, afterKey, expectValue, inString, inScalar, afterValue, nested, done };

  static bool isSpace(char c);
  void step(char c);
  void endValue(bool readable);

  State state_ = State::start;
  bool escaped_ = false;
  bool nestedString_ = false;
  std::size_t depth_ = 0;
  std::string key_;
  bool valueIsId_ = false;
  std::string value_;
  bool hasId_ = false;
  std::optional<std::string> idText_;
};

inline bool JsonIdScanner::isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

inline JsonIdScanner JsonIdScanner::scan(std::string_view text) {
  JsonIdScanner scanner;
  scanner.feed(text);
  scanner.finish();
  return scanner;
}

inline void JsonIdScanner::feed(std::string_view bytes) {
  for (char c : bytes) step(c);
}

inline void JsonIdScanner::finish() {
  if (state_ == State::inScalar) endValue(true);
}

inline void JsonIdScanner::endValue(bool readable) {
  if (valueIsId_) {
    hasId_ = true;
    if (readable && value_.size() <= maximumIdBytes) idText_ = value_;
    else idText_.reset();
  }
  value_.clear();
  valueIsId_ = false;
  state_ = State::afterValue;
}

inline void JsonIdScanner::step(char c) {
  const auto keep = [&](char byte) {
    if (valueIsId_ && value_.size() <= maximumIdBytes) value_ += byte;
  };
  switch (state_) {
    case State::start:
      if (c == '{') state_ = State::expectKey;
      else if (!isSpace(c)) state_ = State::done;
      return;
    case State::expectKey:
      if (c == '"') {
        key_.clear();
        state_ = State::inKey;
      } else if (c == '}') {
        state_ = State::done;
      }
      return;
    case State::inKey:
      if (escaped_) escaped_ = false;
      else if (c == '\\') escaped_ = true;
      else if (c == '"') {
        state_ = State::afterKey;
        return;
      }
      if (key_.size() < 8) key_ += c;
      return;
    case State::afterKey:
      if (c == ':') {
        valueIsId_ = key_ == "id";
        state_ = State::expectValue;
      } else if (!isSpace(c)) {
        // A string where a key was wanted: read on as after a value.
        state_ = State::afterValue;
        step(c);
      }
      return;
    case State::expectValue:
      if (isSpace(c)) return;
      if (c == '{' || c == '[') {
        endValue(false);
        depth_ = 1;
        nestedString_ = false;
        state_ = State::nested;
      } else if (c == '"') {
        keep(c);
        state_ = State::inString;
      } else {
        keep(c);
        state_ = State::inScalar;
      }
      return;
    case State::inString:
      keep(c);
      if (escaped_) escaped_ = false;
      else if (c == '\\') escaped_ = true;
      else if (c == '"') endValue(true);
      return;
    case State::inScalar:
      if (c == ',' || c == '}' || isSpace(c)) {
        endValue(true);
        step(c);
      } else {
        keep(c);
      }
      return;
    case State::afterValue:
      if (c == ',') state_ = State::expectKey;
      else if (c == '}') state_ = State::done;
      return;
    case State::nested:
      if (nestedString_) {
        if (escaped_) escaped_ = false;
        else if (c == '\\') escaped_ = true;
        else if (c == '"') nestedString_ = false;
      } else if (c == '"') {
        nestedString_ = true;
      } else if (c == '{' || c == '[') {
        ++depth_;
      } else if ((c == '}' || c == ']') && --depth_ == 0) {
        state_ = State::afterValue;
      }
      return;
    case State::done: return;
  }
}

}  // namespace quarnel
