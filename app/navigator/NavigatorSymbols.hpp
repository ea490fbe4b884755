#pragma once
// The navigator's symbols by name ("folder", "cpu", "lock", …) as icons
// drawn in the palette's text colour, made once per name and colour.

#include <QIcon>

#include <string_view>

namespace quarnel {

QIcon navigatorSymbol(std::string_view name);

}  // namespace quarnel
