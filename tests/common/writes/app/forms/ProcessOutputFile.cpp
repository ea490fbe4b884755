// A child's output sent to a file by its path, beside its input read from one.
#include <QProcess>

void processOutputFile(QProcess& process, const QString& path) {
  process.setStandardOutputFile(path);  // flagged: QProcess::setStandardOutputFile by a path
  process.setStandardErrorFile(path, QIODevice::Append);  // flagged: QProcess::setStandardErrorFile by a path
  process.setStandardInputFile(path);
}
