#include "window/WindowFrameMemory.hpp"

#include "support/Preferences.hpp"

#include <algorithm>
#include <chrono>

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWidget>

namespace quarnel {

namespace {
constexpr const char* ownerProperty = "quarnelFrameOwner";
// A drag moves the window many times a second; the file is written once.
constexpr auto storeDelay = std::chrono::milliseconds(500);
}  // namespace

WindowFrameMemory::WindowFrameMemory(QWidget* window, const QString& key, Preferences& preferences)
    : QObject(window), window_(window), storing_(new QTimer(this)), preferencesKey_("Quarnel window frame " + key),
      preferences_(preferences) {
  storing_->setSingleShot(true);
  storing_->setInterval(storeDelay);
  connect(storing_, &QTimer::timeout, this, &WindowFrameMemory::saveFrame);
  window->setProperty(ownerProperty, QVariant::fromValue<QObject*>(this));
  restore();
  // Applied after the current turn, once the window has taken the frame it
  // is first shown with.
  QTimer::singleShot(0, this, [this] { apply(); });
}

bool WindowFrameMemory::ownsWindow() const {
  return window_ && window_->property(ownerProperty).value<QObject*>() == this;
}

void WindowFrameMemory::restore() {
  auto text = preferences_.get<std::string>(preferencesKey_);
  const auto stored = text ? parseFrame(QString::fromStdString(*text)) : std::nullopt;
  // A stored frame from a larger screen, or the platform's own placement of
  // a new window, may reach past the screen: the window comes inside it.
  const QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
  if (!screen) {
    if (stored) window_->setGeometry(*stored);
    return;
  }
  // The title bar and borders lie outside the geometry.
  const QRect outer = window_->frameGeometry(), inner = window_->geometry();
  const QMargins decoration = window_->isVisible() ? QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                                                              outer.right() - inner.right(), outer.bottom() - inner.bottom())
                                                   : QMargins();
  const QRect frame = fitted(stored.value_or(inner), screen->availableGeometry() - decoration);
  if (stored || frame != inner) window_->setGeometry(frame);
}

QRect WindowFrameMemory::fitted(QRect frame, const QRect& available) {
  if (available.isEmpty()) return frame;
  frame.setSize(frame.size().boundedTo(available.size()));
  frame.moveLeft(std::clamp(frame.left(), available.left(), available.right() - frame.width() + 1));
  frame.moveTop(std::clamp(frame.top(), available.top(), available.bottom() - frame.height() + 1));
  return frame;
}

void WindowFrameMemory::apply() {
  if (!ownsWindow()) return;
  restore();
  isApplied_ = true;
  window_->installEventFilter(this);
}

bool WindowFrameMemory::eventFilter(QObject* watched, QEvent* event) {
  if (watched != window_) return false;
  if (event->type() == QEvent::Close) saveFrame();
  // The first change starts the wait and later ones join it.
  else if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) && !storing_->isActive())
    storing_->start();
  return false;
}

void WindowFrameMemory::storePending() {
  if (storing_->isActive()) saveFrame();
}

void WindowFrameMemory::saveFrame() {
  storing_->stop();
  if (!isApplied_ || !ownsWindow()) return;
  preferences_.set(preferencesKey_, frameText(window_->geometry()).toStdString());
}

QString WindowFrameMemory::frameText(const QRect& frame) {
  return QString("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
}

std::optional<QRect> WindowFrameMemory::parseFrame(const QString& text) {
  const auto parts = text.split(' ', Qt::SkipEmptyParts);
  if (parts.size() != 4) return std::nullopt;
  int values[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    values[i] = parts[i].toInt(&ok);
    if (!ok) return std::nullopt;
  }
  if (values[2] <= 0 || values[3] <= 0) return std::nullopt;
  return QRect(values[0], values[1], values[2], values[3]);
}

}  // namespace quarnel
