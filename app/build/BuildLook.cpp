/*
 * Maps symbol names to text glyphs and build tones to colours, and assembles the small labels,
 * headers and icons that views share. A tone goes through statusTone, which picks a status colour
 * or nothing, and nothing stands for the palette's placeholder colour; toneColor and tintedLabel
 * both branch on that result. symbolLabel joins the glyph table to tintedLabel, and questionHeader
 * is put together from symbolLabel, headlineLabel and secondaryLabel. Two helpers stand apart from
 * drawing: DeferredCall::request merges repeated requests into one call, and revealFile asks the
 * desktop's file manager to show a file.
 */
#include "build/BuildLook.hpp"

#include "support/StatusColours.hpp"

#include <QDBusConnection>
#include <QWidget>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <QPalette>
#include <QUrl>

#include <map>
#include <optional>

namespace quarnel {

QString qText(const std::string& text) { return QString::fromStdString(text); }

// Three requests before the event loop turns lead to one call, because queued_ stops the second
// and third. The lambda holds this, and Qt drops the pending shot only when context_ is destroyed,
// so this object must live as long as its context.
void DeferredCall::request() {
  if (queued_) return;
  queued_ = true;
  QTimer::singleShot(0, context_, [this] {
    // The flag falls before the call: a request made from inside call_ then queues another turn,
    // where the reverse order would swallow it.
    queued_ = false;
    call_();
  });
}

// The table is built on the first call and kept. Several names may share a glyph, so a glyph can't
// be turned back into its symbol name.
QString symbolGlyph(const std::string& symbol) {
  static const std::map<std::string, QString> glyphs{
      {"checkmark.circle.fill", QString::fromUtf8("✔")},
      {"xmark.octagon.fill", QString::fromUtf8("✖")},
      {"stop.circle", QString::fromUtf8("■")},
      {"stop.fill", QString::fromUtf8("■")},
      {"questionmark.circle", QString::fromUtf8("?")},
      {"exclamationmark.triangle.fill", QString::fromUtf8("⚠")},
      {"info.circle", QString::fromUtf8("ℹ")},
      {"hammer", QString::fromUtf8("⚒")},
      {"waveform.path.ecg", QString::fromUtf8("∿")},
      {"waveform.path", QString::fromUtf8("∿")},
      {"bolt.fill", QString::fromUtf8("⚡")},
      {"bolt.badge.xmark", QString::fromUtf8("⚡")},
      {"checkmark.seal", QString::fromUtf8("✔")},
      {"checkmark.seal.fill", QString::fromUtf8("✔")},
      {"sparkles", QString::fromUtf8("✦")},
      {"doc.on.doc", QString::fromUtf8("⧉")},
      {"trash", QString::fromUtf8("⌫")},
      {"xmark", QString::fromUtf8("✕")},
      {"checkmark.circle", QString::fromUtf8("✓")},
      {"xmark.octagon", QString::fromUtf8("✗")},
      {"circle", QString::fromUtf8("○")},
      {"star.fill", QString::fromUtf8("★")},
      {"clock", QString::fromUtf8("◷")},
      {"arrow.up", QString::fromUtf8("↑")},
      {"arrow.down", QString::fromUtf8("↓")},
      {"square.stack.3d.up", QString::fromUtf8("▤")},
      {"plus", QString::fromUtf8("+")},
      {"plus.circle", QString::fromUtf8("⊕")},
      {"slider.horizontal.3", QString::fromUtf8("≡")},
      {"doc.badge.plus", QString::fromUtf8("⊕")},
      {"minus.circle", QString::fromUtf8("⊖")},
      {"exclamationmark.triangle", QString::fromUtf8("⚠")},
      {"chevron.down", QString::fromUtf8("⌄")},
      {"cpu", QString::fromUtf8("▣")},
      {"shippingbox", QString::fromUtf8("▦")},
      {"wifi", QString::fromUtf8("◠")},
      {"cable.connector", QString::fromUtf8("⏚")},
      {"cable.connector.slash", QString::fromUtf8("⊘")},
      {"antenna.radiowaves.left.and.right", QString::fromUtf8("⌔")},
      {"magnifyingglass", QString::fromUtf8("⌕")},
      {"largecircle.fill.circle", QString::fromUtf8("◉")},
      {"questionmark.square.dashed", QString::fromUtf8("?")},
      {"checkmark", QString::fromUtf8("✓")},
      {"nosign", QString::fromUtf8("⊘")},
      {"exclamationmark.octagon", QString::fromUtf8("✖")},
      {"doc.badge.ellipsis", QString::fromUtf8("⚖")},
  };
  const auto found = glyphs.find(symbol);
  // An unknown name gives a null string, so a label or icon made from it comes out blank instead
  // of failing.
  return found == glyphs.end() ? QString() : found->second;
}

namespace {

// The status tone a build tone is shown in; none for secondary text, which
// takes the palette's placeholder colour.
std::optional<StatusColours::Tone> statusTone(BuildPresentation::Tone tone) {
  using Status = StatusColours::Tone;
  switch (tone) {
    case BuildPresentation::Tone::green: return Status::success;
    case BuildPresentation::Tone::red: return Status::failure;
    case BuildPresentation::Tone::orange: return Status::warning;
    case BuildPresentation::Tone::accent: return Status::progress;
    case BuildPresentation::Tone::yellow: return Status::caution;
    case BuildPresentation::Tone::secondary: break;
  }
  return std::nullopt;
}

}  // namespace

// The colour is worked out from the palette as it is now. The returned value doesn't follow a
// later change of appearance; the caller has to ask again.
QColor toneColor(BuildPresentation::Tone tone, const QPalette& palette) {
  const auto status = statusTone(tone);
  return status ? StatusColours::of(*status, palette) : palette.color(QPalette::PlaceholderText);
}

QLabel* symbolLabel(const std::string& symbol, BuildPresentation::Tone tone, QWidget* parent) {
  return tintedLabel(new QLabel(symbolGlyph(symbol), parent), tone);
}

QLabel* headlineLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setBold(true);
  // Scaled from the label's own font so that it follows the user's setting: 10 points become 11.
  font.setPointSizeF(font.pointSizeF() * 1.1);
  label->setFont(font);
  return label;
}

// Returns the label it was given, so a call can wrap a new QLabel in one expression. The tint is
// cleared before the placeholder role is set, because the label may carry one from an earlier
// tone.
QLabel* tintedLabel(QLabel* label, BuildPresentation::Tone tone) {
  if (const auto status = statusTone(tone)) {
    StatusColours::tint(label, *status);
  } else {
    StatusColours::clearTint(label);
    label->setForegroundRole(QPalette::PlaceholderText);
  }
  return label;
}

QLabel* secondaryLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

QFont fixedFont() { return QFontDatabase::systemFont(QFontDatabase::FixedFont); }

QHBoxLayout* questionHeader(const std::string& symbol, BuildPresentation::Tone tone, const QString& headline,
                            const QString& message, QWidget* parent) {
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  auto* mark = symbolLabel(symbol, tone, parent);
  QFont big = mark->font();
  // A 10 point font gives a 24 point symbol.
  big.setPointSizeF(big.pointSizeF() * 2.4);
  mark->setFont(big);
  mark->setAlignment(Qt::AlignTop);
  // The label's own alignment places the glyph inside the label; this one keeps the label at the
  // top when the message beside it wraps to several lines.
  header->addWidget(mark, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* title = headlineLabel(headline, parent);
  title->setObjectName("headline");
  // QLabel otherwise guesses the format, and a headline holding something like markup would be
  // rendered instead of shown as written.
  title->setTextFormat(Qt::PlainText);
  title->setWordWrap(true);
  texts->addWidget(title);
  auto* text = secondaryLabel(message, parent);
  text->setWordWrap(true);
  texts->addWidget(text);
  header->addLayout(texts, 1);
  return header;
}

void revealFile(const QString& path) {
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                     "org.freedesktop.FileManager1", "ShowItems");
  call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
  // Blocks the caller for up to two seconds. A missing service or a timeout comes back as an error
  // message, not as a reply, and leads to opening the containing folder.
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
  if (reply.type() != QDBusMessage::ReplyMessage)
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

QIcon glyphIcon(const std::string& symbol, const QColor& colour) {
  QPixmap pixmap(32, 32);
  // A new pixmap's contents are undefined until filled.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  QFont font = painter.font();
  // Sized in pixels, not points, so the glyph keeps its proportion to the 32 pixel square whatever
  // the font resolution: 24 leaves about 4 on each side.
  font.setPixelSize(24);
  painter.setFont(font);
  painter.setPen(colour);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, symbolGlyph(symbol));
  return QIcon(pixmap);
}

}  // namespace quarnel
