// QFile's open by a name taken by its address and called through it,
// beside the open of a descriptor and members that change nothing.
#include <QFile>

void qfileMemberTaken(const QString& path, FILE* stream) {
  bool (QFile::*open)(QIODevice::OpenMode) = &QFile::open;  // flagged: QFile::open taken by its address
  QFile file(path);
  (file.*open)(QIODevice::WriteOnly);
  bool (QFile::*adopt)(FILE*, QIODevice::OpenMode, QFileDevice::FileHandleFlags) = &QFile::open;
  (file.*adopt)(stream, QIODevice::ReadOnly, QFileDevice::DontCloseHandle);
  bool (QFile::*exists)() const = &QFile::exists;
  qint64 (QFile::*size)() const = &QFile::size;
  (void)(file.*exists)();
  (void)(file.*size)();
}
