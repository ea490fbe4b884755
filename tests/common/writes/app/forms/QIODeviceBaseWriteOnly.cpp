// Modes named through QIODeviceBase, a mode the compiler can't know, and a
// device whose kind only the run knows.
#include <QFile>
#include <QSaveFile>

void qiodeviceBaseWriteOnly(const QString& path, QIODevice::OpenMode chosen, QIODevice& device) {
  QFile file(path);
  file.open(QIODeviceBase::WriteOnly | QIODeviceBase::Text);  // flagged: a QFile opened for writing
  file.open(QIODeviceBase::ReadOnly);
  file.open(chosen);  // flagged: a mode the compiler doesn't know
  constexpr QIODevice::OpenMode reading = QIODevice::ReadOnly;
  file.open(reading);
  device.open(QIODevice::ReadWrite);  // flagged: a device, which may be a file,
  device.open(QIODevice::ReadOnly);
  QSaveFile saved(path);
  saved.open(QIODevice::WriteOnly);  // flagged: a QSaveFile opened for writing
}
