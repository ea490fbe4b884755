#pragma once
// The controls that drive the virtual inputs of the design on the board:
// one row per input of the last build (a switch, or a value field with Set
// and Pulse, and the value read back), the Read button with its status
// line, and the strip of both that other panels show beside their own
// instrument. Every action is one access of the workspace; typed values
// that are no number or too wide are refused under their row and nothing
// is written. The texts being typed belong to the view that shows them.

#include "instruments/VirtualInputLayout.hpp"

#include <QCoreApplication>
#include <QString>

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

namespace quarnel {

class VirtualInputsModel;

class VirtualInputControls {
  Q_DECLARE_TR_FUNCTIONS(VirtualInputControls)
 public:
  /// Texts typed (or dragged) for the wide inputs and not applied yet, and
  /// why an applied one was refused; kept by the hosting view across its
  /// redraws.
  struct Drafts {
    std::map<std::string, QString> texts;
    std::map<std::string, QString> problems;
  };

  /// `redraw` asks the hosting view to draw again; `virtualInputs` and
  /// `drafts` outlive the controls.
  VirtualInputControls(VirtualInputsModel& virtualInputs, Drafts& drafts, std::function<void()> redraw);

  /// One row per input of the layout, each named "board:<path>".
  void addRows(QVBoxLayout* column, QWidget* parent, const VirtualInputLayout& layout);
  /// Read, then busy, the last failure, why the board can't be reached, or
  /// that the values shown were read back.
  void addStatusLine(QHBoxLayout* row, QWidget* parent);
  /// A title, the status line and the rows; none without a build that has
  /// virtual inputs.
  QWidget* strip(QWidget* parent);

  static std::uint64_t maskOf(std::int64_t width);
  /// Why a typed value isn't taken, or the value (none for an empty text).
  /// `orEmpty` says that an empty field is allowed.
  static std::expected<std::optional<std::uint64_t>, QString> typedValue(const QString& text,
                                                                         std::optional<std::int64_t> width,
                                                                         bool orEmpty = false);

 private:
  QWidget* row(const VirtualInputLayout::Input& input, bool blocked, QWidget* parent);
  void apply(const VirtualInputLayout::Input& input, bool pulse);
  bool blocked() const;

  VirtualInputsModel& virtualInputs_;
  Drafts& drafts_;
  std::function<void()> redraw_;
};

}  // namespace quarnel
