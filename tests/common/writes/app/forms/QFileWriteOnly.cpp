// A QFile opened for writing through the name QFile gives its modes.
#include <QFile>

void qfileWriteOnly(const QString& path) {
  QFile file(path);
  file.open(QFile::WriteOnly);  // flagged: a QFile opened for writing
  file.open(QFile::ReadOnly | QFile::Text);
  QFile* pointed = &file;
  pointed->open(QFile::Append);  // flagged: a QFile opened for writing
}
