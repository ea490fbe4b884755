#pragma once
// A name from outside as a message quotes it. Names reach messages from an
// agent's arguments, from files and from a project's fields, and any of
// them may be megabytes long: a message quotes a short piece of one, so
// that it stays a sentence for the agent who reads it and for the label
// that shows it.

#include <cstddef>
#include <string>
#include <string_view>

namespace quarnel {

/// The most of a name that a message quotes, in bytes.
inline constexpr std::size_t quotedNameBytes = 100;
/// The most of a path: the longest the system opens, so that every path
/// that can name a file is shown whole.
inline constexpr std::size_t quotedPathBytes = 4096;

/// At most `quotedNameBytes` of `name`, cut between characters, with "…"
/// after them when something was cut: a name a message gives bare.
std::string shownName(std::string_view name);
/// `shownName` between “ and ”.
std::string quotedName(std::string_view name);
/// At most `quotedPathBytes` of `path`, cut as `shownName` cuts.
std::string shownPath(std::string_view path);

}  // namespace quarnel
