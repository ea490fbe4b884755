#pragma once
// The Quarnel Guide window: the guide's Markdown pages (the installed copy,
// or the checkout's docs/guide) with their pictures, a link to another page
// opening it in place (at its section when the link names one), Back and
// Contents above; a picture wider than the window is shown at the window's
// width. One window; opening it again brings it to the front.

#include <QHash>
#include <QSize>
#include <QUrl>
#include <QWidget>

#include <filesystem>

class QTextBrowser;

namespace quarnel {

class Preferences;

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

  /// The page the window shows at quit, relative to the guide's folder;
  /// absent while it is closed.
  static constexpr const char* rememberedKey = "guidePage";
  static void remember(Preferences& preferences);
  /// Opens the window on the page it showed at the last quit, if it was open.
  static void reopenRemembered(Preferences& preferences);

  QTextBrowser* browser() const { return browser_; }

  /// The anchor a heading's link names, as GitHub makes it: "Trusting a
  /// project" is "trusting-a-project".
  static QString headingAnchor(const QString& heading);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void pageShown(const QUrl& page);
  void nameHeadings();
  void fitPictures();
  QSize pictureSize(const QString& name);

  std::filesystem::path folder_;
  QTextBrowser* browser_;
  QHash<QString, QSize> pictureSizes_;
};

}  // namespace quarnel
