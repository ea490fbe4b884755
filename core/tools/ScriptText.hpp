#pragma once
// Words written into generated Tcl and shell scripts. Names and paths come
// from the project, so each is quoted for the script's language: no name
// may end a command, start a new one or be substituted.

#include <string>
#include <string_view>

namespace quarnel {

struct ScriptText {
  /// A Tcl word: bare when made of plain characters, else braced, else
  /// (braces, backslashes or control characters inside) backslash-escaped.
  static std::string tclWord(std::string_view text);
  /// Always a single Tcl word that Tcl reads back unchanged: {text} when
  /// braces can hold it, else the backslash-escaped form.
  static std::string tclBraced(std::string_view text);
  /// A double-quoted Tcl string with every substitution escaped.
  static std::string tclString(std::string_view text);
  /// Bare when the text has no whitespace and nothing Tcl would act on,
  /// else a double-quoted string as `tclString` makes it.
  static std::string tclBareOrString(std::string_view text);
  /// Text for a comment line: control characters (a line break would end
  /// the comment) become "?".
  static std::string commentText(std::string_view text);

  /// A Tcl procedure `quarnel_json {text}` for scripts that write JSON:
  /// escapes quotes and backslashes and drops control characters, so that
  /// no name from the design can break the file.
  static constexpr std::string_view tclJsonProcedure =
      R"(proc quarnel_json {text} { regsub -all {[\x00-\x1f]} [string map {\\ \\\\ \" \\\" \n \\n \r \\r \t \\t} $text] {} text; return $text })";
};

}  // namespace quarnel
