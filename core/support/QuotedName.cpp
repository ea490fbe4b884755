/*
 * Cuts names and paths from outside to their byte limits through one shared shortener, so both are
 * cut alike.
 */
#include "support/QuotedName.hpp"

#include "support/Utf8.hpp"

namespace quarnel {

std::string shownName(std::string_view name) { return Utf8::shortened(name, quotedNameBytes); }

std::string quotedName(std::string_view name) { return "\u201c" + shownName(name) + "\u201d"; }

std::string shownPath(std::string_view path) { return Utf8::shortened(path, quotedPathBytes); }

}  // namespace quarnel
