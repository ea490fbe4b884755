#pragma once
// Presents the generator sheets while the workspace's editor
// fields hold a request: a new sheet for each presentation, the field set
// back to none however the sheet closes, the sheet closed when the field
// is cleared.

#include "support/Observed.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QWidget;

namespace quarnel {

class ClocksModel;
class FiltersModel;
class GeneratedBlocksModel;
class MemoriesModel;
class ProjectBoardModel;
class ROMsModel;
class ClockSheet;
class FifoSheet;
class FilterSheet;
class FontROMSheet;
class ImageROMSheet;
class MemorySheet;

class GeneratorSheets final : public QObject {
  Q_OBJECT
 public:
  GeneratorSheets(std::shared_ptr<WorkspaceContext> model, GeneratedBlocksModel& generatedBlocks, ClocksModel& clocks,
                  MemoriesModel& memories, FiltersModel& filters, ROMsModel& roms, ProjectBoardModel& projectBoard,
                  QWidget* window);

  ClockSheet* clockSheet() const;
  FifoSheet* fifoSheet() const;
  FilterSheet* filterSheet() const;
  MemorySheet* memorySheet() const;
  FontROMSheet* fontSheet() const;
  ImageROMSheet* imageSheet() const;

 private:
  /// Presents the sheet `make` makes while the field holds a request.
  template <class Sheet, class Request, class Make>
  void follow(WorkspaceContext::Field<std::optional<Request>>& field, QPointer<Sheet>& sheet, Make make);

  std::shared_ptr<WorkspaceContext> model_;
  GeneratedBlocksModel& generatedBlocks_;
  ClocksModel& clocks_;
  MemoriesModel& memories_;
  FiltersModel& filters_;
  ROMsModel& roms_;
  ProjectBoardModel& projectBoard_;
  QWidget* window_;
  QPointer<ClockSheet> clock_;
  QPointer<FifoSheet> fifo_;
  QPointer<FilterSheet> filter_;
  QPointer<MemorySheet> memory_;
  QPointer<FontROMSheet> font_;
  QPointer<ImageROMSheet> image_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
