#include "support/SharedValue.hpp"

#include "support/Executor.hpp"
#include "support/SerialQueue.hpp"

namespace quarnel {

void freeInBackground(std::function<void()> free) {
  // Never destroyed: values may be let go of while the program exits.
  static auto* const freeing = new SerialQueue("shared values");
  freeing->post(std::move(free));
}

}  // namespace quarnel
