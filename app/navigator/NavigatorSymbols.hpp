#pragma once
// The navigator's symbols by name ("folder", "cpu", "lock", …) as icons
// drawn in the palette's text colour, made once per name and colour, and
// the tip of a file's row.

#include <QIcon>
#include <QString>

#include <filesystem>
#include <string_view>

namespace quarnel {

QIcon navigatorSymbol(std::string_view name);

/// A file's path below the project folder, for a row whose name a deep
/// folder cuts short.
QString navigatorPathTip(const std::filesystem::path& file, const std::filesystem::path& root);

}  // namespace quarnel
