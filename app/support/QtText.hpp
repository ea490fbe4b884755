#pragma once
// Text from the core (UTF-8 in std::string) as Qt shows it.

#include <QString>

#include <string_view>

namespace quarnel {

inline QString fromUtf8(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

}  // namespace quarnel
