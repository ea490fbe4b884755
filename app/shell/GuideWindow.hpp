#pragma once
// The Quarnel Guide window: the guide's Markdown pages (the installed copy,
// or the checkout's docs/guide) with their pictures, a link to another page
// opening it in place, Back and Contents above. One window; opening it
// again brings it to the front.

#include <QWidget>

#include <filesystem>

class QTextBrowser;

namespace quarnel {

class GuideWindow final : public QWidget {
  Q_OBJECT
 public:
  /// Shows `folder`'s README.md, the guide's contents.
  explicit GuideWindow(const std::filesystem::path& folder, QWidget* parent = nullptr);

  /// Shows the one window on the guide that guideFolder() finds; none when
  /// it finds none.
  static GuideWindow* open();
  /// Why Help ▸ Quarnel Guide is off; empty when the guide is there.
  static QString unavailableReason();

  QTextBrowser* browser() const { return browser_; }

 private:
  QTextBrowser* browser_;
};

}  // namespace quarnel
