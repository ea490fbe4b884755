#include "support/ProgramVersion.hpp"

#include <fmt/format.h>

namespace quarnel {

std::string ProgramVersion::text() const { return fmt::format("{}.{}.{}", major, minor, patch); }

}  // namespace quarnel
