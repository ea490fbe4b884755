// QSettings of a file named by its path, beside the user's own settings.
#include <QSettings>

void qsettingsPath(const QString& path) {
  QSettings file(path, QSettings::IniFormat);  // flagged: QSettings of a file by its path
  QSettings user("Quarnel", "Quarnel");
  file.setValue("a", 1);
  user.setValue("a", 1);
}
