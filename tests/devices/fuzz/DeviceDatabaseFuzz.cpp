// Fuzz target: any bytes given as the device database are a database or
// an error.

#include "devices/DeviceDatabase.hpp"

#include <cstdint>
#include <string_view>

using namespace quarnel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto database = DeviceDatabase::decode(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!database) (void)database.error().message();
  return 0;
}
