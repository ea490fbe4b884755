#include "generators/GeneratorSheets.hpp"

#include "generators/ClockSheet.hpp"
#include "generators/FifoSheet.hpp"
#include "generators/FilterSheet.hpp"
#include "generators/FontROMSheet.hpp"
#include "generators/ImageROMSheet.hpp"
#include "generators/MemorySheet.hpp"
#include "workspace/GeneratedBlocksModel.hpp"

#include <QWidget>

namespace quarnel {

GeneratorSheets::GeneratorSheets(std::shared_ptr<WorkspaceModel> model, QWidget* window)
    : QObject(window), model_(std::move(model)), window_(window) {
  follow(model_->generatedBlocks().clockEditor, clock_);
  follow(model_->generatedBlocks().fifoEditor, fifo_);
  follow(model_->generatedBlocks().filterEditor, filter_);
  follow(model_->generatedBlocks().memoryEditor, memory_);
  follow(model_->generatedBlocks().fontEditor, font_);
  follow(model_->generatedBlocks().imageEditor, image_);
}

ClockSheet* GeneratorSheets::clockSheet() const { return clock_; }
FifoSheet* GeneratorSheets::fifoSheet() const { return fifo_; }
FilterSheet* GeneratorSheets::filterSheet() const { return filter_; }
MemorySheet* GeneratorSheets::memorySheet() const { return memory_; }
FontROMSheet* GeneratorSheets::fontSheet() const { return font_; }
ImageROMSheet* GeneratorSheets::imageSheet() const { return image_; }

template <class Sheet, class Request>
void GeneratorSheets::follow(WorkspaceModel::Field<std::optional<Request>>& field, QPointer<Sheet>& sheet) {
  const auto present = [this, &field, &sheet] {
    const auto& request = field.get();
    if (!request) {
      if (sheet) sheet->reject();
      return;
    }
    if (sheet || model_->isClosed()) return;
    sheet = new Sheet(model_, *request, window_);
    connect(sheet, &QDialog::finished, this, [this, &field, &sheet] {
      if (sheet) sheet->deleteLater();
      sheet = nullptr;
      if (!model_->isClosed()) field.set(std::nullopt);
    });
    sheet->open();
  };
  subscriptions_.push_back(field.observe(present));
  present();
}

}  // namespace quarnel
