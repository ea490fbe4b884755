#include "workspace/NetlistDocument.hpp"

namespace quarnel {

void NetlistDocument::load(Executor& executor, std::function<void(bool)> done) {
  isLoading_ = true;
  loader_ = NetlistParser::loadAsync(
      url_, engine_, executor,
      [weak = weak_from_this(), done = std::move(done)](NetlistParser::Result result) {
        const auto self = weak.lock();
        if (!self) return;
        self->isLoading_ = false;
        const bool loaded = result.has_value();
        if (loaded) {
          self->graphs_ = std::move(*result);
          self->error_.reset();
          ++self->revision_;
        } else {
          self->error_ = result.error().message();
        }
        if (done) done(loaded);
      });
}

}  // namespace quarnel
