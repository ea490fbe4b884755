#include "workspace/NetlistDocument.hpp"

namespace quarnel {

void NetlistDocument::load(Executor& executor, std::function<void(bool)> done) {
  isLoading_ = true;
  observers_.notify();
  loader_ = NetlistParser::loadAsync(
      url_, engine_, executor,
      [weak = weak_from_this(), done = std::move(done)](NetlistParser::Drawings result) {
        const auto self = weak.lock();
        if (!self) return;
        self->isLoading_ = false;
        const bool notANetlist =
            !result && std::holds_alternative<NetlistParser::Error::NotANetlist>(result.error().reason);
        if (result) {
          self->drawings_ = std::move(*result);
          self->error_.reset();
          ++self->revision_;
        } else if (!notANetlist || self->revision_ > 0) {
          self->error_ = result.error().message();
        }
        self->observers_.notify();
        if (done) done(!notANetlist || self->revision_ > 0);
      });
}

}  // namespace quarnel
