#include "generators/GeneratorFields.hpp"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QSpinBox>
#include <QTimer>

namespace quarnel {

QLineEdit* GeneratorFields::nameField(const std::string& name, QWidget* parent) {
  auto* field = new QLineEdit(QString::fromStdString(name), parent);
  field->setObjectName("generatorName");
  return field;
}

QDoubleSpinBox* GeneratorFields::frequencyField(double mhz, QWidget* parent) {
  auto* field = new QDoubleSpinBox(parent);
  field->setRange(0.001, 2000);
  field->setDecimals(4);
  field->setSuffix(" MHz");
  field->setValue(mhz);
  return field;
}

QDoubleSpinBox* GeneratorFields::hertzField(double hz, QWidget* parent) {
  auto* field = new QDoubleSpinBox(parent);
  field->setRange(0, 10'000'000);
  field->setDecimals(1);
  field->setSuffix(" Hz");
  field->setValue(hz);
  return field;
}

QSpinBox* GeneratorFields::countField(std::int64_t value, std::int64_t lowest, std::int64_t highest, QWidget* parent) {
  auto* field = new QSpinBox(parent);
  field->setRange(int(lowest), int(highest));
  field->setValue(int(value));
  return field;
}

QTimer* GeneratorFields::pauseTimer(QWidget* parent, std::function<void()> check) {
  auto* timer = new QTimer(parent);
  timer->setSingleShot(true);
  timer->setInterval(250);
  QObject::connect(timer, &QTimer::timeout, parent, std::move(check));
  return timer;
}

bool GeneratorFields::confirmRemoval(QWidget* parent, const std::string& name, const QString& detail) {
  if (removalAnswer) return removalAnswer(name);
  QMessageBox question(QMessageBox::Warning, QObject::tr("Remove “%1”?").arg(QString::fromStdString(name)), detail,
                       QMessageBox::Cancel, parent);
  question.setText(QObject::tr("Remove “%1”?").arg(QString::fromStdString(name)));
  question.setInformativeText(detail);
  auto* remove = question.addButton(QObject::tr("Remove"), QMessageBox::DestructiveRole);
  question.exec();
  return question.clickedButton() == remove;
}

std::function<void(std::optional<std::string>)> GeneratorFields::closingOn(GeneratorSheet* sheet) {
  return [sheet = QPointer(sheet)](std::optional<std::string> failure) {
    if (!sheet) return;
    sheet->setWriting(false);
    if (failure) return sheet->showFailure(failure);
    sheet->accept();
  };
}

}  // namespace quarnel
