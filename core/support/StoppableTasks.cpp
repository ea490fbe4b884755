#include "support/StoppableTasks.hpp"

namespace quarnel {

bool StoppableTasks::stop(std::chrono::milliseconds limit) {
  lifetime_.reset();
  return threads_.stop(limit);
}

}  // namespace quarnel
