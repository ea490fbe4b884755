/*
 * Ties six editor fields of the generated blocks model to six kinds of dialog, with one follow
 * call for each. Setting a field opens its sheet, clearing it rejects the sheet, and a sheet that
 * finishes clears its field, so both sides stay in step whichever moves first. Sheets of different
 * kinds are tracked apart and don't replace one another.
 */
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

// The models are kept as references and must outlive this object, which `window` owns as its
// parent.
GeneratorSheets::GeneratorSheets(std::shared_ptr<WorkspaceContext> model, GeneratedBlocksModel& generatedBlocks,
                                 ClocksModel& clocks, MemoriesModel& memories, FiltersModel& filters, ROMsModel& roms,
                                 ProjectBoardModel& projectBoard, QWidget* window)
    : QObject(window),
      model_(std::move(model)),
      generatedBlocks_(generatedBlocks),
      clocks_(clocks),
      memories_(memories),
      filters_(filters),
      roms_(roms),
      projectBoard_(projectBoard),
      window_(window) {
  follow(generatedBlocks_.clockEditor, clock_, [this](const ClockRequest& request) {
    return new ClockSheet(model_, clocks_, projectBoard_, request, window_);
  });
  follow(generatedBlocks_.fifoEditor, fifo_, [this](const FifoRequest& request) {
    return new FifoSheet(model_, generatedBlocks_, memories_, projectBoard_, request, window_);
  });
  follow(generatedBlocks_.filterEditor, filter_, [this](const FilterRequest& request) {
    return new FilterSheet(model_, filters_, generatedBlocks_, projectBoard_, request, window_);
  });
  follow(generatedBlocks_.memoryEditor, memory_, [this](const MemoryRequest& request) {
    return new MemorySheet(model_, generatedBlocks_, memories_, projectBoard_, request, window_);
  });
  follow(generatedBlocks_.fontEditor, font_, [this](const FontROMRequest& request) {
    return new FontROMSheet(model_, generatedBlocks_, roms_, request, window_);
  });
  follow(generatedBlocks_.imageEditor, image_, [this](const ImageROMRequest& request) {
    return new ImageROMSheet(model_, generatedBlocks_, roms_, request, window_);
  });
}

ClockSheet* GeneratorSheets::clockSheet() const { return clock_; }
FifoSheet* GeneratorSheets::fifoSheet() const { return fifo_; }
FilterSheet* GeneratorSheets::filterSheet() const { return filter_; }
MemorySheet* GeneratorSheets::memorySheet() const { return memory_; }
FontROMSheet* GeneratorSheets::fontSheet() const { return font_; }
ImageROMSheet* GeneratorSheets::imageSheet() const { return image_; }

// Both `field` and `sheet` are captured by reference, so they must live as long as the
// subscription and the connection made here.
template <class Sheet, class Request, class Make>
void GeneratorSheets::follow(WorkspaceContext::Field<std::optional<Request>>& field, QPointer<Sheet>& sheet,
                             Make make) {
  const auto present = [this, &field, &sheet, make] {
    const auto& request = field.get();
    if (!request) {
      if (sheet) sheet->reject();
      return;
    }
    // A request that arrives while this kind's sheet is open leaves that sheet as it is.
    if (sheet || model_->isClosed()) return;
    sheet = make(*request);
    connect(sheet, &QDialog::finished, this, [this, &field, &sheet] {
      // Deletion is deferred because the sheet is still sending its finished signal.
      if (sheet) sheet->deleteLater();
      // Emptied before the field is set, so when that change runs `present` again it finds no
      // sheet to reject a second time.
      sheet = nullptr;
      if (!model_->isClosed()) field.set(std::nullopt);
    });
    sheet->open();
  };
  subscriptions_.push_back(field.observe(present));
  // Presents a request that the field already holds. Running it again is harmless, since an open
  // sheet is left alone.
  present();
}

}  // namespace quarnel
