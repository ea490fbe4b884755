#pragma once
// The FIFO sheet: width, depth, one or two clocks and the almost levels,
// the request's problems and yosys's block-RAM estimate (checked again
// 0.35 s after each change, older answers dropped), the module name and
// the instance text to paste. Create writes the block and leaves the
// instance to copy; Remove deletes a saved block.

#include "generators/GeneratorFields.hpp"
#include "generators/GeneratorSheet.hpp"
#include "generators/LatestCheck.hpp"
#include "workspace/MemoriesModel.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <cstdint>
#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;

namespace quarnel {

class GeneratedBlocksModel;
class MemoriesModel;
class ProjectBoardModel;
class NumberField;

class FifoSheet final : public GeneratorSheet {
  Q_OBJECT
 public:
  FifoSheet(std::shared_ptr<WorkspaceContext> model, GeneratedBlocksModel& generatedBlocks, MemoriesModel& memories,
            ProjectBoardModel& projectBoard, FifoRequest request, QWidget* parent);

  const FifoRequest& request() const { return request_; }
  QLineEdit* nameField() const { return name_; }
  NumberField* widthField() const { return width_; }
  NumberField* depthField() const { return depth_; }
  NumberField* almostFullField() const { return almostFull_; }
  QCheckBox* separateBox() const { return separate_; }
  QWidget* resultArea() const { return result_; }
  QPlainTextEdit* instanceView() const { return instance_; }
  bool isChecking() const { return checks_.isChecking(); }
  const std::optional<MemoriesModel::FifoCheck>& check() const { return checks_.check(); }
  /// The instance text for the current request and the board's clock.
  QString instanceText() const;
  /// The speed place and route proved for FIFOs of one or two clocks, as
  /// the core library states a core's: on the project's family, or where
  /// it was measured when that family wasn't.
  static QString speedText(bool separateClocks, const std::string& family);
  QLabel* speedLabel() const { return speed_; }

  /// The result's lines for a check: each problem, then the estimate's rows.
  struct Line {
    enum class Look { problem, note, value } look = Look::note;
    QString text;
    friend bool operator==(const Line&, const Line&) = default;
  };
  static std::vector<Line> resultLines(const MemoriesModel::FifoCheck& check, const std::optional<std::string>& vendor);

  /// What Remove asks, here and in Project Settings ▸ Blocks.
  static GeneratorFields::Removal removal();

 private:
  bool isGateMate() const;
  void setWidth(double width);
  void applyDefaultName();
  void changed();
  void runCheck();
  void showCheck();
  void create();
  void remove();

  std::shared_ptr<WorkspaceContext> model_;
  GeneratedBlocksModel& generatedBlocks_;
  MemoriesModel& memories_;
  ProjectBoardModel& projectBoard_;
  FifoRequest request_;
  bool nameEdited_;
  LatestCheck<FifoRequest, MemoriesModel::FifoCheck> checks_;
  /// The check and progress the result rows show.
  std::optional<std::pair<std::uint64_t, bool>> shown_;
  QLineEdit* name_;
  NumberField* width_;
  NumberField* depth_;
  QCheckBox* separate_;
  NumberField* almostFull_;
  NumberField* almostEmpty_;
  QWidget* result_;
  QLabel* writes_;
  QLabel* speed_;
  QPlainTextEdit* instance_;
  QLabel* instanceFooter_;
  QTimer* pause_;
};

}  // namespace quarnel
