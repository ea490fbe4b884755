#pragma once
// A core's licence as a small coloured badge: its identifier as written,
// green for public-domain and permissive licences, orange for weak and red
// for strong copyleft and unknown ones; the tooltip says in plain words
// what the licence asks of the user.

#include "library/SPDXLicence.hpp"

#include <QColor>
#include <QLabel>

namespace quarnel {

class LicenceBadge final : public QLabel {
  Q_OBJECT
 public:
  explicit LicenceBadge(const SPDXLicence& licence, QWidget* parent = nullptr);

  const SPDXLicence& licence() const { return licence_; }

  /// What a licence of the kind asks, in one sentence.
  static QString conditionsText(SPDXLicence::Kind kind);
  /// The kind's colour, readable on the palette's window.
  static QColor colour(SPDXLicence::Kind kind, const QPalette& palette);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  SPDXLicence licence_;
};

}  // namespace quarnel
