#include "workspace/WaveformDocument.hpp"

#include "simulation/VCDParser.hpp"
#include "support/Files.hpp"
#include "support/JsonText.hpp"

namespace quarnel {

void WaveformDocument::load(Executor& executor, std::function<void()> done) {
  isLoading_ = true;
  loader_ = startTask(
      executor, [url = url_](std::stop_token) { return VCDParser::load(url, sizeLimit); },
      [weak = weak_from_this(), done = std::move(done)](std::expected<Waveform, VCDParser::Failure> result) {
        const auto self = weak.lock();
        if (!self) return;
        self->isLoading_ = false;
        if (result) {
          self->waveform_ = std::make_shared<const Waveform>(std::move(*result));
          self->error_.reset();
          ++self->revision_;
        } else {
          self->error_ = result.error().message();
        }
        if (done) done();
      });
}

std::expected<void, FileError> WaveformDocument::saveViewNow() const {
  if (!view || !viewURL_) return {};
  std::error_code error;
  std::filesystem::create_directories(viewURL_->parent_path(), error);
  if (error) return std::unexpected(FileError{viewURL_->parent_path().string(), error});
  auto text = prettyJSONText(*view);
  if (!text) return std::unexpected(FileError{viewURL_->string(), std::make_error_code(std::errc::invalid_argument)});
  return writeFileAtomically(*viewURL_, *text);
}

}  // namespace quarnel
