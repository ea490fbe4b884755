#pragma once
// Images of widgets for a person to review, written only when
// QUARNEL_REVIEW_IMAGES names a folder.

#include <QString>
#include <QWidget>

#include <cstdlib>

namespace quarnel::test {

inline void saveForReview(QWidget* widget, const QString& name) {
  if (const char* folder = std::getenv("QUARNEL_REVIEW_IMAGES"))
    widget->grab().save(QString::fromUtf8(folder) + "/" + name + ".png");
}

}  // namespace quarnel::test
