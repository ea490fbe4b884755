#pragma once
// A picture of the project where a text file would show the editor: the
// picture itself, drawn sharp (never smoothed) and up to eight times its
// size, and a bar with its name and size and what matters for a picture in
// an FPGA project: a copy exported elsewhere, each image ROM made from it
// reopened, and a new image ROM made from it.

#include "support/Observed.hpp"

#include <QImage>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <vector>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace quarnel {

class GeneratedBlocksModel;
class ROMsModel;
class WorkspaceContext;

class ImageFileView final : public QWidget {
  Q_OBJECT
 public:
  ImageFileView(WorkspaceContext& model, GeneratedBlocksModel& generatedBlocks, ROMsModel& roms,
                std::filesystem::path file, QWidget* parent);
  ~ImageFileView() override;

  static void registerMaker();
  /// The largest picture shown, by its header, as an import reads.
  static constexpr std::int64_t maximumPixels = std::int64_t(8192) * 8192;

  QWidget* canvas() const { return canvas_; }
  QLabel* sizeLabel() const { return size_; }
  QPushButton* addButton() const { return add_; }
  QPushButton* exportButton() const { return export_; }
  std::vector<QPushButton*> editButtons() const { return edits_; }
  bool hasPicture() const { return !picture_.isNull(); }
  /// Where a picture of `width` × `height` is drawn in a `view`-sized area.
  static QRect placement(QSize picture, QSize view);

  /// The save panel and the alert of a failed export; tests answer them.
  static inline std::function<std::optional<std::filesystem::path>(const std::filesystem::path& suggested)> exportAnswer;
  static inline std::function<void(const QString& message)> alertShown;
  /// Copies the picture to `destination`, replacing a file there in one
  /// step; the failure's sentence.
  static std::optional<std::string> copyPicture(const std::filesystem::path& source,
                                                const std::filesystem::path& destination);

 Q_SIGNALS:
  void pictureLoaded();

 private:
  void load();
  void fillBar();
  void exportPicture();

  WorkspaceContext& model_;
  GeneratedBlocksModel& generatedBlocks_;
  ROMsModel& roms_;
  std::filesystem::path file_;
  QImage picture_;
  QWidget* canvas_;
  QLabel* placeholder_;
  QLabel* size_;
  QHBoxLayout* bar_;
  QPushButton* export_;
  QPushButton* add_;
  std::vector<QPushButton*> edits_;
  std::vector<ObserverList::Subscription> subscriptions_;
  std::jthread loader_;  // last: joined before the rest goes
};

}  // namespace quarnel
