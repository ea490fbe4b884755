#include "shell/GuideWindow.hpp"

#include "support/UserFolders.hpp"
#include "support/WindowPlacement.hpp"

#include <QDesktopServices>
#include <QPointer>
#include <QShortcut>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

namespace quarnel {

GuideWindow::GuideWindow(const std::filesystem::path& folder, QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("guideWindow");
  setWindowTitle(tr("Quarnel Guide"));
  resize(860, 760);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* bar = new QToolBar(this);
  browser_ = new QTextBrowser(this);
  browser_->setObjectName("guideBrowser");
  // Pages and pictures of the guide open here; the web opens in the browser.
  browser_->setOpenLinks(false);
  connect(browser_, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
    const QUrl target = browser_->source().resolved(link);
    if (target.isLocalFile() && target.path().endsWith(".md"))
      browser_->setSource(target, QTextDocument::MarkdownResource);
    else
      QDesktopServices::openUrl(target);
  });
  const QUrl contents = QUrl::fromLocalFile(QString::fromStdString((folder / "README.md").string()));
  auto* back = bar->addAction(tr("Back"), browser_, &QTextBrowser::backward);
  back->setObjectName("guideBack");
  back->setEnabled(false);
  connect(browser_, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
  bar->addAction(tr("Contents"), this, [this, contents] {
       browser_->setSource(contents, QTextDocument::MarkdownResource);
     })->setObjectName("guideContents");
  connect(browser_, &QTextBrowser::sourceChanged, this, [this] {
    // A Markdown page has no title but its first heading.
    const QString title = browser_->document()->firstBlock().text();
    setWindowTitle(title.isEmpty() ? tr("Quarnel Guide") : tr("%1 — Quarnel Guide").arg(title));
  });
  layout->addWidget(bar);
  layout->addWidget(browser_);
  browser_->setSource(contents, QTextDocument::MarkdownResource);
  // Ctrl+W closes it, as it closes every other window of Quarnel.
  connect(new QShortcut(QKeySequence::Close, this), &QShortcut::activated, this, &QWidget::close);
}

QString GuideWindow::unavailableReason() {
  if (guideFolder()) return {};
  return tr("The guide isn't installed with this Quarnel (share/doc/quarnel/guide/ beside its bin/ folder).");
}

GuideWindow* GuideWindow::open() {
  static QPointer<GuideWindow> window;
  if (!window) {
    const auto folder = guideFolder();
    if (!folder) return nullptr;
    window = new GuideWindow(*folder);
    window->setAttribute(Qt::WA_DeleteOnClose);
    WindowPlacement::centreOverActiveWindow(*window);
  }
  window->show();
  window->raise();
  window->activateWindow();
  return window;
}

}  // namespace quarnel
