#pragma once
// The programmer's sections of a form: the tool, its arguments and the
// target; for openFPGALoader also the cable, the probe, the JTAG clock, the
// flash offset and verification, with the command the settings make. Every
// control writes into the host's draft through `edit`; nothing typed is
// refused here, the host shows the draft's problems.

#include "programmers/ProgrammerCables.hpp"
#include "project/ProgrammerDraft.hpp"

#include <QWidget>

#include <functional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;

namespace quarnel {

class ProgrammerFields final : public QWidget {
  Q_OBJECT
 public:
  using Edit = std::function<void(const std::function<void(ProgrammerDraft&)>&)>;
  ProgrammerFields(ProgrammerDraft draft, const QString& argumentsPrompt, Edit edit, QWidget* parent = nullptr);

  /// The cables of the shipped list, read once.
  static const std::vector<ProgrammerCables::Cable>& knownCables();

  QComboBox* targetBox() const { return target_; }
  QComboBox* cableBox() const { return cable_; }
  QGroupBox* probeSection() const { return probe_; }
  QLabel* preview() const { return preview_; }

 private:
  void change(const std::function<void(ProgrammerDraft&)>& edit);
  void fillCables();
  void refresh();

  ProgrammerDraft draft_;
  Edit edit_;
  QComboBox* target_;
  QComboBox* cable_;
  QCheckBox* verify_;
  QGroupBox* probe_;
  QLabel* preview_;
};

}  // namespace quarnel
