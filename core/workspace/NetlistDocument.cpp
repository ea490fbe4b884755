/*
 * Loads a netlist on a worker and applies the outcome on the executor, where drawings, error and
 * revision change and observers are told.
 */
#include "workspace/NetlistDocument.hpp"

namespace quarnel {

void NetlistDocument::load(Executor& executor, std::function<void(bool)> done) {
  isLoading_ = true;
  observers_.notify();
  if (!loads_) loads_.emplace(executor);
  loads_->requestStop();  // a newer load drops the older one
  loads_->start(
      [url = url_, engine = engine_](std::stop_token stop) { return NetlistParser::loadDrawings(url, engine, stop); },
      [weak = weak_from_this(), done = std::move(done)](NetlistParser::Drawings result) {
        const auto self = weak.lock();
        if (!self) return;
        // A dropped load changes nothing and never calls done; isLoading_ stays set for the load
        // that replaced it.
        if (!result && std::holds_alternative<Cancelled>(result.error().reason)) return;
        self->isLoading_ = false;
        const bool notANetlist =
            !result && std::holds_alternative<NetlistParser::Error::NotANetlist>(result.error().reason);
        if (result) {
          self->drawings_ = std::move(*result);
          self->error_.reset();
          ++self->revision_;
        } else if (!notANetlist || self->revision_ > 0) {
          // A first load that meets no netlist sets no error: it reports false through done, and
          // the caller can show the file another way.
          self->error_ = result.error().message();
        }
        self->observers_.notify();
        if (done) done(!notANetlist || self->revision_ > 0);
      });
}

}  // namespace quarnel
