#pragma once
// The two rules that make a name from a board file, a pack or a package
// index safe to use as a folder name and in files: ids and versions.

#include <string_view>

namespace quarnel {

/// Whether a text is a valid id of a board, a pack or a package: runs of
/// lower-case ASCII letters and digits joined by single ".", "_" or "-".
bool isSafeIdentifier(std::string_view id);

/// Whether a version text is safe to use as a folder name and in a file:
/// 1 to 64 ASCII letters, digits and ". - + _", not beginning with "."
/// and holding no "..".
bool isSafeVersionString(std::string_view version);

}  // namespace quarnel
