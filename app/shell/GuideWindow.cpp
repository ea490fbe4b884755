#include "shell/GuideWindow.hpp"

#include "shell/SessionKeeper.hpp"
#include "support/Preferences.hpp"
#include "support/UserFolders.hpp"
#include "support/WindowPlacement.hpp"

#include <QDesktopServices>
#include <QEvent>
#include <QImage>
#include <QPointer>
#include <QShortcut>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace quarnel {

GuideWindow::GuideWindow(const std::filesystem::path& folder, QWidget* parent)
    : QWidget(parent, Qt::Window), folder_(folder) {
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
  connect(browser_, &QTextBrowser::sourceChanged, this, &GuideWindow::pageShown);
  browser_->viewport()->installEventFilter(this);
  layout->addWidget(bar);
  layout->addWidget(browser_);
  browser_->setSource(contents, QTextDocument::MarkdownResource);
  // Ctrl+W closes it, as it closes every other window of Quarnel; Escape
  // too, as it closes the settings.
  connect(new QShortcut(QKeySequence::Close, this), &QShortcut::activated, this, &QWidget::close);
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
}

QString GuideWindow::headingAnchor(const QString& heading) {
  QString anchor;
  for (const QChar c : heading) {
    if (c.isLetterOrNumber() || c == u'-' || c == u'_') anchor += c.toLower();
    else if (c == u' ') anchor += u'-';
  }
  return anchor;
}

bool GuideWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == browser_->viewport() && event->type() == QEvent::Resize) fitPictures();
  return QWidget::eventFilter(watched, event);
}

void GuideWindow::pageShown(const QUrl& page) {
  SessionKeeper::shared().changed();
  // A Markdown page has no title but its first heading.
  const QString title = browser_->document()->firstBlock().text();
  setWindowTitle(title.isEmpty() ? tr("Quarnel Guide") : tr("%1 — Quarnel Guide").arg(title));
  browser_->document()->setUndoRedoEnabled(false);
  // The text would otherwise touch the window's edge.
  browser_->document()->setDocumentMargin(14);
  fitPictures();
  nameHeadings();
  // Qt's Markdown gives headings no anchors, so the browser found no
  // section when it loaded the page. The section is the announced
  // address's: source() names the page before until after this signal.
  if (const QString section = page.fragment(); !section.isEmpty()) browser_->scrollToAnchor(section);
}

// Each heading is an anchor of its GitHub name; a repeated one gets "-1",
// "-2", as GitHub gives it.
void GuideWindow::nameHeadings() {
  QHash<QString, int> seen;
  for (auto block = browser_->document()->begin(); block.isValid(); block = block.next()) {
    if (block.blockFormat().headingLevel() == 0 || block.text().isEmpty()) continue;
    QString anchor = headingAnchor(block.text());
    if (const int repeats = seen[anchor]++; repeats > 0) anchor += QString("-%1").arg(repeats);
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    QTextCharFormat named;
    named.setAnchor(true);
    named.setAnchorNames({anchor});
    cursor.mergeCharFormat(named);
  }
}

// The guide's pictures are 1200 pixels wide: at that width they would
// need a horizontal scroll bar and push the page's first words out of view.
void GuideWindow::fitPictures() {
  const int width = browser_->viewport()->width() - 2 * int(browser_->document()->documentMargin()) - 1;
  if (width <= 0) return;
  struct Resized {
    int position;
    int length;
    QTextImageFormat picture;
  };
  std::vector<Resized> resized;
  for (auto block = browser_->document()->begin(); block.isValid(); block = block.next())
    for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
      const auto fragment = piece.fragment();
      if (!fragment.isValid() || !fragment.charFormat().isImageFormat()) continue;
      auto picture = fragment.charFormat().toImageFormat();
      const QSize natural = pictureSize(picture.name());
      if (natural.isEmpty()) continue;
      const int shown = std::min(natural.width(), width);
      if (int(picture.width()) == shown) continue;
      picture.setWidth(shown);
      picture.setHeight(double(natural.height()) * shown / natural.width());
      resized.push_back({fragment.position(), fragment.length(), picture});
    }
  // Changed after the walk, which a change of the document would upset.
  for (const auto& [position, length, picture] : resized) {
    QTextCursor cursor(browser_->document());
    cursor.setPosition(position);
    cursor.setPosition(position + length, QTextCursor::KeepAnchor);
    cursor.setCharFormat(picture);
  }
}

QSize GuideWindow::pictureSize(const QString& name) {
  const QString key = browser_->document()->baseUrl().resolved(QUrl(name)).toString();
  if (const auto known = pictureSizes_.constFind(key); known != pictureSizes_.constEnd()) return *known;
  const QVariant data = browser_->loadResource(QTextDocument::ImageResource, QUrl(name));
  const QSize size = QImage::fromData(data.toByteArray()).size();
  pictureSizes_.insert(key, size);
  return size;
}

QString GuideWindow::unavailableReason() {
  if (guideFolder()) return {};
  return tr("The guide isn't installed with this Quarnel (share/doc/quarnel/guide/ beside its bin/ folder).");
}

namespace {

QPointer<GuideWindow>& theWindow() {
  static QPointer<GuideWindow> window;
  return window;
}

}  // namespace

void GuideWindow::remember(Preferences& preferences) {
  const auto& window = theWindow();
  if (!window || !window->isVisible()) return preferences.remove(rememberedKey);
  const auto page = std::filesystem::path(window->browser_->source().toLocalFile().toStdString());
  preferences.set(rememberedKey, page.lexically_relative(window->folder_).generic_string());
}

void GuideWindow::reopenRemembered(Preferences& preferences) {
  const auto page = preferences.get<std::string>(rememberedKey);
  if (!page) return;
  auto* window = open();
  if (!window) return;
  const auto file = (window->folder_ / *page).lexically_normal();
  // Only a page of the guide, as its own links reach them.
  if (file.extension() == ".md" && !file.lexically_relative(window->folder_).string().starts_with("..") &&
      std::filesystem::is_regular_file(file))
    window->browser_->setSource(QUrl::fromLocalFile(QString::fromStdString(file.string())),
                                QTextDocument::MarkdownResource);
}

GuideWindow* GuideWindow::open() {
  auto& window = theWindow();
  if (!window) {
    const auto folder = guideFolder();
    if (!folder) return nullptr;
    window = new GuideWindow(*folder);
    window->setAttribute(Qt::WA_DeleteOnClose);
    WindowPlacement::centreOverActiveWindow(*window);
    connect(window, &QObject::destroyed, [] { SessionKeeper::shared().changed(); });
  }
  window->show();
  window->raise();
  window->activateWindow();
  SessionKeeper::shared().changed();
  return window;
}

}  // namespace quarnel
