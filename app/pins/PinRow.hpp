#pragma once
// One row of the pin planner: the port, its direction, the pin field, the
// live level, the bank, the board-signal or package-pin picker, the I/O
// standard, pull and drive menus, the status, and Remove and Show. The row
// changes nothing itself: every edit leaves through its actions, and the
// planner builds a new row once the report follows.

#include "pins/PinLiveCell.hpp"
#include "workspace/PinRowPresentation.hpp"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QColor;
class QFontMetrics;
class QLineEdit;
class QMenu;
class QPalette;
class QToolButton;

namespace quarnel {

class PinRow final : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void(const std::string& pin)> setPin;
    std::function<void(const BoardSignal& signal)> setSignal;
    std::function<void(const PinOptions::Settings& settings)> setSettings;
    std::function<void(const std::string& port, const std::string& group)> assignBus;
    std::function<void()> remove;
    std::function<void()> reveal;
  };
  /// What every row of one drawing of the table shares; the rows keep it
  /// alive for the menus they fill when opened.
  struct Shared {
    std::optional<BoardDefinition> board;
    std::vector<PackagePinTable::Bank> package;
    PinColumns columns;
    PinRowPresentation::Users users;
    /// The pins the project's instruments read through, each with its user.
    PinRowPresentation::Users instruments;
    /// The board-signal or package-pin column: as wide as its longest
    /// text, within bounds, so that labels aren't cut.
    int signalWidth = PinColumns::width(PinColumns::Column::signal);
    /// The direction column: room for "Bidirectional" in this font.
    int directionWidth = PinColumns::width(PinColumns::Column::direction);
  };
  /// The width of that column for these rows in this font.
  static int signalWidth(const std::vector<PinReport::Row>& rows, bool packagePicker, const QFontMetrics& metrics);
  static int directionWidth(const QFontMetrics& metrics);

  PinRow(PinReport::Row row, std::shared_ptr<const Shared> shared, Actions actions, QWidget* parent = nullptr);
  ~PinRow() override;

  const PinReport::Row& reportRow() const { return row_; }
  QLineEdit* pinField() const { return pinField_; }
  /// Shows the live cell of the row, or none.
  void setLive(const std::optional<PinLiveCell>& cell);
  const std::optional<PinLiveCell>& live() const;
  /// The context menu: "Assign <port> to" for a bit of a vector port on a
  /// board; none otherwise.
  std::unique_ptr<QMenu> contextMenu();

  /// A status: its symbol and text in its tone, named "status".
  static QWidget* statusLabel(const PinRowPresentation::StatusLabel& status, QWidget* parent);
  /// A borderless button showing only its symbol; `title` names it.
  static QToolButton* iconButton(const char* name, const QString& title, const char* symbol, const QString& toolTip,
                                 QWidget* parent);
  static QColor toneColour(PinRowPresentation::Tone tone, const QPalette& palette);

 private:
  void commitPin();
  QWidget* signalCell();
  QWidget* packagePinCell();
  QWidget* standardCell();
  QWidget* optionCell(const PinRowPresentation::OptionMenu& menu, const char* name);
  QWidget* statusCell();
  /// A button whose menu is filled from `sections` each time it opens.
  QWidget* pickerButton(const QString& label, const char* name,
                        std::function<std::vector<PinRowPresentation::Section>()> sections);

  PinReport::Row row_;
  std::shared_ptr<const Shared> shared_;
  Actions actions_;
  QLineEdit* pinField_ = nullptr;
  class LiveCellView* live_ = nullptr;
};

}  // namespace quarnel
