// Member calls that change a file or a folder by its name.
#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

void memberChanges(const QString& path) {
  QFile f(path);
  f.remove();  // flagged: QFile::remove by a path
  f.rename("b");  // flagged: QFile::rename by a path
  f.resize(0);  // flagged: QFile::resize by a path
  QDir d(path);
  d.remove("x");  // flagged: QDir::remove by a path
  d.mkpath("y/z");  // flagged: QDir::mkpath by a path
  QTemporaryDir scratch;  // flagged: QTemporaryDir made by a path
  QString text = path;
  text.remove("x");
  QList<int> list{1, 2};
  list.remove(0);
  (void)f.exists();
  (void)d.exists("x");
}
