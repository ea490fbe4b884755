/*
 * Turns arbitrary text into Tcl source that reads back as the same text, choosing the lightest
 * form that can hold it: bare, then braced or quoted, with backslash escapes where needed. The
 * character tests at the top make that choice, and `appendEscaped` writes the escapes for both the
 * unquoted and the quoted form, each passing its own set of special characters.
 */
#include "tools/ScriptText.hpp"

#include <fmt/format.h>

namespace quarnel {

namespace {

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// Bytes from 0x80 on are parts of UTF-8 characters, which Tcl gives no meaning.
bool isPlain(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c >= 0x80 ||
         std::string_view("_-./:+,=@%").find(static_cast<char>(c)) != std::string_view::npos;
}

// Turns away even balanced braces, which saves counting them.
bool braceable(std::string_view text) {
  for (unsigned char c : text)
    if (c == '{' || c == '}' || c == '\\' || isControl(c)) return false;
  return true;
}

void appendEscaped(std::string& out, unsigned char c, std::string_view specials) {
  switch (c) {
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default: break;
  }
  // Octal escapes read at most three digits in every Tcl version.
  if (isControl(c)) out += fmt::format("\\{:03o}", c);
  else {
    if (specials.find(static_cast<char>(c)) != std::string_view::npos) out += '\\';
    out += static_cast<char>(c);
  }
}

}  // namespace

std::string ScriptText::tclWord(std::string_view text) {
  // Empty text can't stand bare, as the word would vanish; it becomes {}.
  bool plain = !text.empty();
  for (unsigned char c : text) plain = plain && isPlain(c);
  return plain ? std::string(text) : tclBraced(text);
}

std::string ScriptText::tclBraced(std::string_view text) {
  if (braceable(text)) return "{" + std::string(text) + "}";
  std::string out;
  for (unsigned char c : text) appendEscaped(out, c, "\\{}[]$\"; #");
  return out;
}

std::string ScriptText::tclString(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) appendEscaped(out, c, "\\[]$\"");
  return out + "\"";
}

std::string ScriptText::tclBareOrString(std::string_view text) {
  bool bare = !text.empty();
  // Rules out what Tcl acts on rather than listing what is plain, so "*" stays bare here, while
  // `tclWord` braces it.
  for (unsigned char c : text)
    bare = bare && !isControl(c) && c != ' ' && std::string_view("\\\"$[]{};").find(static_cast<char>(c)) == std::string_view::npos;
  return bare ? std::string(text) : tclString(text);
}

std::string ScriptText::commentText(std::string_view text) {
  std::string out(text);
  for (auto& c : out)
    if (isControl(static_cast<unsigned char>(c))) c = '?';
  return out;
}

}  // namespace quarnel
