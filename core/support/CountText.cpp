#include "support/CountText.hpp"

namespace quarnel {

std::string countText(std::int64_t count, std::string_view one) {
  return countText(count, one, std::string(one) + "s");
}

std::string countText(std::int64_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace quarnel
