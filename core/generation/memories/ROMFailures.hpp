#pragma once
// The failures of adding and writing a ROM whose contents are converted
// from a source (a font, a picture): the same cases for every kind of
// contents, told apart by the kind's noun, request issues and problems.

#include "support/Failure.hpp"
#include "support/QuotedName.hpp"

#include <string>
#include <string_view>
#include <variant>

namespace quarnel {

/// `Kind` names the contents: `noun` ("font"), the request's `Issue` and
/// the converter's `Problem`.
template <class Kind>
struct ROMAddFailure {
  struct InvalidName {
    std::string name;
    std::string message() const { return quotedName(name) + " can't name a new " + std::string(Kind::noun) + " ROM module."; }
    friend bool operator==(const InvalidName&, const InvalidName&) = default;
  };
  struct Issue {
    typename Kind::Issue issue;
    std::string message() const { return issue.message(); }
    friend bool operator==(const Issue&, const Issue&) = default;
  };
  struct Contents {
    typename Kind::Problem problem;
    std::string message() const { return problem.message(); }
    friend bool operator==(const Contents&, const Contents&) = default;
  };
  struct Write {
    std::string error;
    std::string message() const { return "The project file couldn't be written: " + error; }
    friend bool operator==(const Write&, const Write&) = default;
  };
  std::variant<InvalidName, Issue, Contents, Write> value;
  std::string message() const { return messageOf(value); }
  friend bool operator==(const ROMAddFailure&, const ROMAddFailure&) = default;
};

/// The sentence of a source that couldn't be read (`text` is the source
/// itself) or converted (`text` says why); `chooseAgain` ends the first:
/// "another font in Project Settings ▸ Blocks ▸ Fonts".
inline std::string unreadableSourceText(std::string_view source, std::string_view text, std::string_view chooseAgain) {
  if (text == source)
    return std::string(source) + " can't be read. Check that the file is still there, or choose " +
           std::string(chooseAgain) + ".";
  return std::string(source) + " couldn't be converted: " + std::string(text);
}

/// The first ROM of a kind whose files couldn't be made, with the problem.
template <class Kind>
struct ROMWriteFailure {
  std::string name;
  typename Kind::Problem problem;
  friend bool operator==(const ROMWriteFailure&, const ROMWriteFailure&) = default;
};

}  // namespace quarnel
