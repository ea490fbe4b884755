/*
 * Lays out the About window from a BuildInfo, from the icon and version line down to the links and
 * legal line. open() keeps a single window and reuses it. The web site link is opened by Qt
 * itself, while the guide link is handed to GuideWindow.
 */
#include "shell/AboutWindow.hpp"
#include "support/LinkColour.hpp"

#include "shell/GuideWindow.hpp"
#include "support/Date.hpp"
#include "support/URLText.hpp"
#include "support/UserFolders.hpp"
#include "support/WindowPlacement.hpp"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace quarnel {

QString AboutWindow::versionLine(const BuildInfo& build) {
  // Both values go into one arg() call, so a percent sign in the version can't be taken for the
  // second placeholder. Channels other than dev and beta add no label.
  QString line = tr("Version %1 (%2)").arg(QString::fromStdString(build.version), QString::fromStdString(build.build));
  if (build.channel == BuildInfo::Channel::dev) line += " · " + tr("Development");
  if (build.channel == BuildInfo::Channel::beta) line += " · " + tr("Beta");
  if (build.buildDate) line += " · " + QString::fromStdString(localDateText(*build.buildDate));
  return line;
}

// Qt::Window keeps this a window of its own even when it has a parent.
AboutWindow::AboutWindow(BuildInfo build, QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("aboutWindow");
  setWindowTitle(tr("About Quarnel"));
  // The width is set first because the height of the wrapped labels depends on it; open() fixes
  // the height later.
  setFixedWidth(400);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(16);
  auto* icon = new QLabel(this);
  icon->setPixmap(QApplication::windowIcon().pixmap(96, 96));
  icon->setAlignment(Qt::AlignCenter);
  layout->addWidget(icon);
  auto* name = new QLabel("Quarnel", this);
  QFont title = name->font();
  // Scales the label's own font, so a 10 point default gives an 18 point title.
  title.setPointSizeF(title.pointSizeF() * 1.8);
  title.setBold(true);
  name->setFont(title);
  name->setAlignment(Qt::AlignCenter);
  version_ = new QLabel(versionLine(build), this);
  version_->setObjectName("versionLine");
  version_->setAlignment(Qt::AlignCenter);
  version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  if (!build.commit.empty()) version_->setToolTip(tr("Commit %1").arg(QString::fromStdString(build.commit)));
  auto* description = new QLabel(tr("Open-source FPGA flows on Linux, with Claude as your agent."), this);
  description->setAlignment(Qt::AlignCenter);
  description->setWordWrap(true);
  auto* head = new QVBoxLayout;
  head->setSpacing(4);
  head->addWidget(name);
  head->addWidget(version_);
  head->addWidget(description);
  layout->addLayout(head);
  auto* credit = new QLabel(tr("Quarnel runs Yosys, nextpnr, Project IceStorm, Trellis and Apicula, openFPGALoader, "
                               "openocd and Icarus Verilog from the OSS CAD Suite, and tells you when a newer "
                               "release of its own is out."),
                            this);
  credit->setWordWrap(true);
  credit->setAlignment(Qt::AlignCenter);
  const std::string site = BuildInfo::websiteURL();
  website_ = new QLabel(this);
  LinkColour::setText(website_, QString("<a href=\"%1\">%2</a>")
                                    .arg(QString::fromStdString(site), QString::fromStdString(std::string(urlHost(site)))));
  website_->setObjectName("website");
  // The label opens the address itself and doesn't emit linkActivated.
  website_->setOpenExternalLinks(true);
  website_->setAlignment(Qt::AlignCenter);
  const auto guideAt = guideFolder();
  guide_ = new QLabel(this);
  // The href "guide" is only a token to make the text clickable; the handler below ignores it. The
  // path is escaped since the label reads it as HTML: a folder named "a&b" would otherwise be
  // parsed as markup. Without a guide folder, the reason takes the link's place.
  LinkColour::setText(guide_, guideAt ? tr("The guide is in <a href=\"guide\">%1</a>")
                                            .arg(QString::fromStdString(guideAt->string()).toHtmlEscaped())
                                      : GuideWindow::unavailableReason());
  guide_->setObjectName("guideLocation");
  guide_->setWordWrap(true);
  guide_->setAlignment(Qt::AlignCenter);
  // Makes links work by mouse and keyboard and the path selectable. External opening stays off
  // here, so a click arrives as linkActivated.
  guide_->setTextInteractionFlags(Qt::TextBrowserInteraction);
  connect(guide_, &QLabel::linkActivated, this, [] { GuideWindow::open(); });
  auto* legal = new QLabel(tr("© The Quarnel authors. The outside tools keep their own licences."), this);
  legal->setAlignment(Qt::AlignCenter);
  legal->setWordWrap(true);
  auto* foot = new QVBoxLayout;
  foot->setSpacing(4);
  // The list also sets the order of the foot. Each label is one point smaller than its default,
  // such as 9 instead of 10.
  for (auto* label : {credit, website_, guide_, legal}) {
    QFont small = label->font();
    small.setPointSizeF(small.pointSizeF() - 1);
    label->setFont(small);
    foot->addWidget(label);
  }
  layout->addLayout(foot);
}

AboutWindow& AboutWindow::open() {
  // The QPointer turns null if the window is destroyed, and the next call then makes a new one.
  // Closing merely hides it, as it isn't set to delete on close.
  static QPointer<AboutWindow> window;
  if (!window) {
    window = new AboutWindow(BuildInfo::current());
    window->adjustSize();
    // Fixing the height as well as the width gives the window its final size before it is centred.
    window->setFixedHeight(window->sizeHint().height());
    WindowPlacement::centreOverActiveWindow(*window);
  }
  window->show();
  // For a window that is already open, show() changes nothing; raising and activating bring it to
  // the front.
  window->raise();
  window->activateWindow();
  return *window;
}

}  // namespace quarnel
