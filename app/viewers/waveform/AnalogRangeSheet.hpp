#pragma once
// The range of one analog row: automatic (the trace's own extent) or two
// fixed bounds. The document changes only on Done.

#include "workspace/WaveformDocument.hpp"

#include <QDialog>

#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quarnel {

class AnalogRangeSheet final : public QDialog {
  Q_OBJECT
 public:
  AnalogRangeSheet(std::shared_ptr<WaveformDocument> document, std::string path, QWidget* parent = nullptr);

  QCheckBox* automatic() const { return automatic_; }
  QLineEdit* minimum() const { return minimum_; }
  QLineEdit* maximum() const { return maximum_; }
  QPushButton* done() const { return done_; }
  QLabel* footer() const { return footer_; }

 private:
  void validate();
  void apply();

  std::shared_ptr<WaveformDocument> document_;
  std::string path_;
  QCheckBox* automatic_;
  QLineEdit* minimum_;
  QLineEdit* maximum_;
  QLabel* footer_;
  QPushButton* done_;
};

}  // namespace quarnel
