#pragma once
// The About Quarnel window: the icon, the name, the running build's
// version line, what Quarnel is, the tools it runs, the web site and where
// the guide is. One
// window; opening it again brings it to the front.

#include "packages/BuildInfo.hpp"

#include <QWidget>

class QLabel;

namespace quarnel {

class AboutWindow final : public QWidget {
  Q_OBJECT
 public:
  explicit AboutWindow(BuildInfo build, QWidget* parent = nullptr);

  /// Shows the one window, made on first use.
  static AboutWindow& open();
  /// "Version 0.1.0 (212) · Beta · Mar 1, 2025", the date when it is known.
  /// The commit is the line's tooltip.
  static QString versionLine(const BuildInfo& build);

  QLabel* versionLabel() const { return version_; }
  QLabel* websiteLink() const { return website_; }
  QLabel* guideLocation() const { return guide_; }

 private:
  QLabel* version_;
  QLabel* website_;
  QLabel* guide_;
};

}  // namespace quarnel
