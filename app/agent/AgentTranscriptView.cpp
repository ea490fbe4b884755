/*
 * Shows a conversation as a list of rich-text rows of varying height and keeps up with it while it
 * streams. Model observers call scheduleChange(), which gathers changes until a short timer runs
 * takeChange(); ListModel::take() then updates the rows and gives changed ones a new revision.
 * layoutFor() caches a layout per row, valid for one revision and width. The delegate measures and
 * paints from it, and the mouse handlers test against the same rectangles, so drawing and clicking
 * agree. A second timer repaints running marks while one is on screen.
 */
#include "agent/AgentTranscriptView.hpp"

#include "support/StatusColours.hpp"
#include "support/LinkColour.hpp"

#include "agent/AgentSymbols.hpp"
#include "agent/AgentToolLabel.hpp"
#include "agent/AgentToolDetails.hpp"
#include "agent/AgentPanelRules.hpp"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <utility>

namespace quarnel {

namespace {

using Row = AgentTranscriptRows::Row;
using Look = AgentRowLook;

// These measures are shared: layoutFor() reserves the space, the delegate draws into it, and
// headerRect() and animate() work out the same areas again for clicks and repaints. A height or
// width written directly in one of those places would let them drift apart.
constexpr int headerHeight = 20;
constexpr int blockSpacing = 8;
constexpr int statusWidth = 120;

struct Padding {
  int horizontal = 4;
  int vertical = 0;
};

Padding paddingOf(Look::Frame frame) {
  switch (frame) {
    case Look::Frame::bubble: return {14, 10};
    case Look::Frame::card: return {14, 11};
    case Look::Frame::capsule: return {14, 9};
    case Look::Frame::none: break;
  }
  return {};
}

// A rich-text document whose images are the panel's symbols
// ("symbol:<name>:<colour>").
class RowDocument final : public QTextDocument {
 public:
  using QTextDocument::QTextDocument;

 protected:
  // For "symbol:hammer:red" the scheme is "symbol" and the path "hammer:red", which splits into a
  // name and a colour. Symbol names contain dots but no colons, so two parts are expected; with
  // another number the request goes to the base class.
  QVariant loadResource(int type, const QUrl& name) override {
    if (type == QTextDocument::ImageResource && name.scheme() == QLatin1String("symbol")) {
      const auto parts = name.path().split(QLatin1Char(':'));
      if (parts.size() == 2) return AgentSymbols::pixmap(parts[0].toStdString(), QColor(parts[1]), 14).toImage();
    }
    return QTextDocument::loadResource(type, name);
  }
};

// Sizes follow the application font, the fixed font's own size being replaced: with a base of 10
// points, monospaced text gets 9.5 and both caption fonts get 8.5. layoutFor() calls this for the
// document and again for its line limit, so the two use the same metrics.
QFont fontOf(Look::Font font) {
  QFont base = QApplication::font();
  if (font == Look::Font::monospaced || font == Look::Font::monospacedCaption) {
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSizeF(base.pointSizeF() * (font == Look::Font::monospacedCaption ? 0.85 : 0.95));
    return fixed;
  }
  if (font == Look::Font::caption) base.setPointSizeF(base.pointSizeF() * 0.85);
  return base;
}

QColor withAlpha(QColor colour, float alpha) {
  colour.setAlphaF(alpha);
  return colour;
}

}  // namespace

struct AgentTranscriptView::Layout {
  std::uint64_t revision = 0;
  int width = 0;
  Look look;
  std::vector<std::unique_ptr<QTextDocument>> documents;
  std::vector<QRect> blockRects;  // relative to the row's top left
  QString headerText;             // the card title as plain text, made once per layout
  int height = 0;
};

// The rows over the last transcript taken from the model.
class AgentTranscriptView::ListModel final : public QAbstractListModel {
 public:
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(rows_.size()); }
  // The model has no data for any role. The delegate takes the row number and asks the view for
  // the layout instead.
  QVariant data(const QModelIndex&, int) const override { return {}; }

  const AgentTranscript& transcript() const { return transcript_; }
  const std::vector<Row>& rows() const { return rows_; }
  std::uint64_t revision(int row) const { return revisions_[std::size_t(row)]; }

  /// Takes a new state whose turns before `fromTurn` are as last taken;
  /// returns whether anything shown changed. Only the rows of the later
  /// turns are made and compared, so a streamed token costs its own turn.
  bool take(const AgentTranscript& after, bool busy, bool stopping, std::size_t fromTurn) {
    // The comparison needs the old transcript, so it runs before copyFrom() replaces it.
    // change.keep is the number of leading rows that stay; change.changed lists rows whose content
    // differs.
    auto [afterRows, change] = AgentTranscriptRows::update(transcript_, rows_, after, busy, fromTurn);
    const bool stoppingChanged = stopping != stopping_;
    stopping_ = stopping;
    transcript_.copyFrom(after, fromTurn);
    bool any = false;
    for (auto row : change.changed) {
      // The row entry itself stays, since it only points into the transcript; the new revision is
      // what makes layoutFor() drop the cached layout. counter_ only grows, so a row inserted
      // where another was removed can't match the old row's layout by chance.
      revisions_[row] = ++counter_;
      Q_EMIT dataChanged(index(int(row)), index(int(row)));
      any = true;
    }
    // A working row looks different while stopping, yet nothing in the transcript tells the
    // comparison so. It's marked here if it's the last row and survives; if it goes, the steps
    // below deal with it.
    if (stoppingChanged && !rows_.empty() && rows_.back().kind == Row::Kind::working && change.keep == rows_.size()) {
      revisions_.back() = ++counter_;
      Q_EMIT dataChanged(index(int(rows_.size()) - 1), index(int(rows_.size()) - 1));
      any = true;
    }
    // The tail is replaced by a removal and then an insertion, each between its begin and end call
    // as Qt requires, with rows_ and revisions_ changed together. With 10 old rows, 11 new ones
    // and a keep of 8, rows 8 to 9 are removed and rows 8 to 10 inserted.
    if (change.keep < rows_.size()) {
      beginRemoveRows({}, int(change.keep), int(rows_.size()) - 1);
      rows_.resize(change.keep);
      revisions_.resize(change.keep);
      endRemoveRows();
      any = true;
    }
    if (afterRows.size() > change.keep) {
      beginInsertRows({}, int(change.keep), int(afterRows.size()) - 1);
      for (std::size_t row = change.keep; row < afterRows.size(); ++row) {
        rows_.push_back(afterRows[row]);
        revisions_.push_back(++counter_);
      }
      endInsertRows();
      any = true;
    }
    return any;
  }

  // For changes that lie outside the transcript, such as opening a card. The new revision makes
  // the layout stale, and dataChanged tells the list that the row needs attention.
  void touch(int row) {
    revisions_[std::size_t(row)] = ++counter_;
    Q_EMIT dataChanged(index(row), index(row));
  }

 private:
  AgentTranscript transcript_;
  std::vector<Row> rows_;
  std::vector<std::uint64_t> revisions_;
  std::uint64_t counter_ = 0;
  bool stopping_ = false;
};

class AgentTranscriptView::Delegate final : public QStyledItemDelegate {
 public:
  explicit Delegate(AgentTranscriptView& view) : QStyledItemDelegate(&view), view_(view) {}

  // The height belongs to the layout made for rowWidth(), not to the width in `option`; paint()
  // uses that same layout.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return {option.rect.width(), view_.layoutFor(index.row()).height};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // The row is drawn at the width it was measured for, whatever the
    // list hands the painter, so that painting never lays it out again.
    const auto& layout = view_.layoutFor(index.row());
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(option.rect.topLeft());
    const auto& look = layout.look;
    const QPalette& palette = view_.palette();
    const QColor text = palette.color(QPalette::Text);
    const QRectF frame(0.5, 0.5, layout.width - 1.0, layout.height - 1.0);
    switch (look.frame) {
      case Look::Frame::bubble:
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(palette.color(QPalette::Highlight), 0.12f));
        painter->drawRoundedRect(frame, 18, 18);
        break;
      case Look::Frame::card:
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(text, 0.06f));
        painter->drawRoundedRect(frame, 18, 18);
        break;
      case Look::Frame::capsule:
        painter->setPen(Qt::NoPen);
        painter->setBrush(withAlpha(text, 0.06f));
        painter->drawRoundedRect(frame, frame.height() / 2, frame.height() / 2);
        break;
      case Look::Frame::none: break;
    }
    // Only what the paint event asked for: the running marks repaint a
    // small area many times a second.
    const QRect exposed = view_.viewport()->rect().intersected(option.rect).intersected(view_.painting_).translated(-option.rect.topLeft());
    if (look.headerSymbol && exposed.top() < paddingOf(look.frame).vertical + headerHeight)
      paintHeader(*painter, layout, layout.width, index.row());
    for (std::size_t i = 0; i < layout.documents.size(); ++i)
      if (exposed.intersects(layout.blockRects[i]))
        paintBlock(*painter, *layout.documents[i], layout.blockRects[i], look.blocks[i], exposed);
    // The rectangle is valid only while this prompt can be reverted, so the button comes and goes
    // with a repaint. It is in viewport coordinates and has to be moved into those of the row.
    if (look.frame == Look::Frame::bubble && view_.revertButtonRect(index.row()).isValid()) {
      const auto button = view_.revertButtonRect(index.row()).translated(-option.rect.topLeft());
      painter->drawPixmap(button, AgentSymbols::pixmap("arrow.uturn.backward", withAlpha(text, 0.62f), 16));
    }
    if (look.working) {
      const auto padding = paddingOf(look.frame);
      const QRect right(layout.width - padding.horizontal - statusWidth, 0, statusWidth, layout.height);
      paintRunning(*painter, right, view_.runningSince(index.row()));
    }
    painter->restore();
  }

 private:
  // Works inwards from the right: `right` is the edge still free, and chevron, status and counts
  // each move it left by their width and a gap. The title gets what remains. In a card 400 wide
  // with a chevron and a denied mark, right goes from 386 to 368 to 344; the title starts at 38
  // and is elided to 302.
  void paintHeader(QPainter& painter, const Layout& layout, int width, int row) const {
    const auto& look = layout.look;
    const auto padding = paddingOf(look.frame);
    const QColor text = view_.palette().color(QPalette::Text);
    const QColor secondary = withAlpha(text, 0.62f);
    const int top = padding.vertical;
    painter.drawPixmap(QRect(padding.horizontal, top + 2, 16, 16),
                       AgentSymbols::pixmap(look.headerSymbol->toStdString(), secondary, 16));
    int right = width - padding.horizontal;
    if (look.chevron) {
      painter.save();
      // The origin moves to the chevron's centre and the picture is drawn from -5 to 5 around it,
      // so the turn by 90 degrees for an open card leaves it in place.
      painter.translate(right - 6, top + headerHeight / 2);
      if (look.expanded) painter.rotate(90);
      painter.drawPixmap(QRect(-5, -5, 10, 10), AgentSymbols::pixmap("chevron.right", withAlpha(text, 0.4f), 10));
      painter.restore();
      right -= 18;
    }
    const QFontMetrics metrics(view_.font());
    switch (look.status) {
      case Look::Status::waiting: {
        const QString waiting = QObject::tr("Waiting for you");
        const int w = metrics.horizontalAdvance(waiting);
        painter.setPen(StatusColours::of(StatusColours::Tone::warning, view_.palette()));
        painter.drawText(QRect(right - w, top, w, headerHeight), Qt::AlignVCenter, waiting);
        right -= w + 8;
        break;
      }
      case Look::Status::denied:
        painter.drawPixmap(QRect(right - 16, top + 2, 16, 16), AgentSymbols::pixmap("hand.raised", secondary, 16));
        right -= 24;
        break;
      case Look::Status::failed:
        painter.drawPixmap(QRect(right - 16, top + 2, 16, 16),
                           AgentSymbols::pixmap("exclamationmark.circle", QColor(0xe0, 0x3e, 0x36), 16));
        right -= 24;
        break;
      case Look::Status::running:
        // The width of the elapsed time varies, so the free edge comes from what was really drawn,
        // not from statusWidth.
        right = paintRunning(painter, QRect(right - statusWidth, top, statusWidth, headerHeight),
                             view_.runningSince(row)) - 8;
        break;
      case Look::Status::none: break;
    }
    if (look.counts) {
      QFont mono = fontOf(Look::Font::monospaced);
      painter.setFont(mono);
      const QFontMetrics monoMetrics(mono);
      // The removed count is drawn first because it stands further right; read from the left, the
      // pair is added, then removed.
      const QString removed = QStringLiteral("\u2212%1").arg(look.counts->second);
      const QString added = QStringLiteral("+%1").arg(look.counts->first);
      int w = monoMetrics.horizontalAdvance(removed);
      painter.setPen(StatusColours::of(StatusColours::Tone::failure, view_.palette()));
      painter.drawText(QRect(right - w, top, w, headerHeight), Qt::AlignVCenter, removed);
      right -= w + 4;
      w = monoMetrics.horizontalAdvance(added);
      painter.setPen(StatusColours::of(StatusColours::Tone::success, view_.palette()));
      painter.drawText(QRect(right - w, top, w, headerHeight), Qt::AlignVCenter, added);
      right -= w + 8;
      // The title below was measured with the view's font, so it has to be drawn in that font as
      // well; in the monospaced one it could outgrow its elided width.
      painter.setFont(view_.font());
    }
    const int left = padding.horizontal + 24;
    painter.setPen(text);
    const QString plain = metrics.elidedText(layout.headerText, Qt::ElideRight, std::max(0, right - left - 4));
    painter.drawText(QRect(left, top, std::max(0, right - left), headerHeight), Qt::AlignVCenter, plain);
  }

  // Draws the elapsed time and the spinner right-aligned in `area`; gives
  // the left edge of what it drew.
  int paintRunning(QPainter& painter, const QRect& area, std::optional<Date> since) const {
    const Date now = view_.clock_();
    const int size = 14;
    const QRectF spinner(area.right() - size, area.center().y() - size / 2.0, size, size);
    const qreal width = size * 0.2;
    const QColor text = view_.palette().color(QPalette::Text);
    painter.save();
    painter.setBrush(Qt::NoBrush);
    QPen ring(withAlpha(text, 0.62f * 0.22f), width, Qt::SolidLine, Qt::FlatCap);
    painter.setPen(ring);
    const QRectF circle = spinner.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    painter.drawEllipse(circle);
    // The angle comes from the clock and not from a counter, so late or skipped frames don't slow
    // the spinner, and all spinners turn in step at one turn a second. Qt counts angles in
    // sixteenths of a degree, anticlockwise from three o'clock: at a fraction of 0 the arc starts
    // at the top (1440), at 0.25 at the right (1440 - 1440 = 0).
    const auto fraction = std::fmod(std::chrono::duration<double>(now.time_since_epoch()).count(), 1.0);
    QPen arc(view_.palette().color(QPalette::Highlight), width, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(arc);
    painter.drawArc(circle, int(90 * 16 - fraction * 360 * 16), -90 * 16);
    painter.restore();
    int left = int(spinner.left());
    // Without a start time, or when the formatter gives no text, the spinner stands alone and its
    // own left edge is returned.
    if (since) {
      if (auto elapsed = AgentElapsedTime::format(std::chrono::duration<double>(now - *since).count())) {
        const QFont digits = view_.font();
        const QString shown = QString::fromStdString(*elapsed);
        const int w = QFontMetrics(digits).horizontalAdvance(shown);
        painter.setPen(withAlpha(text, 0.62f));
        painter.drawText(QRect(left - 8 - w, area.top(), w, area.height()), Qt::AlignVCenter, shown);
        left -= 8 + w;
      }
    }
    return left;
  }

  // `exposed`: the part of the row on screen, so that a long text draws
  // only its visible lines.
  void paintBlock(QPainter& painter, QTextDocument& document, const QRect& rect, const Look::Block& block,
                  const QRect& exposed) const {
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette = view_.palette();
    context.clip = QRectF(0, 0, rect.width(), rect.height());
    // A fading block keeps its full clip, because the gradient runs over the whole height and the
    // whole image is put on screen.
    if (!block.fades) context.clip &= QRectF(exposed.translated(-rect.topLeft()));
    if (!block.fades) {
      painter.save();
      painter.translate(rect.topLeft());
      painter.setClipRect(context.clip);
      document.documentLayout()->draw(&painter, context);
      painter.restore();
      return;
    }
    const qreal scale = painter.device()->devicePixelRatioF();
    // The image has device pixels but is addressed in logical units through its ratio, so text
    // stays sharp on a dense screen and the rectangles below need no scaling.
    QImage image(rect.size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    {
      // The inner scope ends this painter before the image is drawn from.
      QPainter inner(&image);
      inner.setRenderHint(QPainter::Antialiasing);
      document.documentLayout()->draw(&inner, context);
      // DestinationIn keeps the pixels already there and multiplies them by the alpha of the mask.
      // The text is opaque down to 60% of the height and then fades to 38/255, about 15%, at the
      // bottom: in a block 100 high, the text at y = 80 has about 57% left.
      inner.setCompositionMode(QPainter::CompositionMode_DestinationIn);
      QLinearGradient mask(0, 0, 0, rect.height());
      mask.setColorAt(0.6, QColor(0, 0, 0, 255));
      mask.setColorAt(1.0, QColor(0, 0, 0, 38));
      inner.fillRect(QRect(QPoint(), rect.size()), mask);
    }
    painter.drawImage(rect.topLeft(), image);
  }

  AgentTranscriptView& view_;
};

AgentTranscriptView::AgentTranscriptView(std::shared_ptr<AgentPanelModel> model, Clock clock,
                                         std::function<bool()> toolsEnabled, QWidget* parent)
    : QListView(parent),
      model_(std::move(model)),
      clock_(std::move(clock)),
      toolsEnabled_(std::move(toolsEnabled)),
      list_(new ListModel(this)),
      delegate_(new Delegate(*this)) {
  setObjectName("agentTranscript");
  setModel(list_);
  setItemDelegate(delegate_);
  setSelectionMode(QAbstractItemView::NoSelection);
  setFocusPolicy(Qt::NoFocus);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setResizeMode(QListView::Adjust);
  setSpacing(5);
  // Without tracking, move events arrive only while a button is held, and mouseMoveEvent()
  // couldn't show the pointing hand on hover.
  setMouseTracking(true);
  setFrameShape(QFrame::NoFrame);
  viewport()->setAutoFillBackground(false);
  styleScrollBar();
  // Fires once per batch of changes; scheduleChange() starts it again when the next one comes.
  frame_.setSingleShot(true);
  frame_.setInterval(16);
  connect(&frame_, &QTimer::timeout, this, &AgentTranscriptView::takeChange);
  animation_.setInterval(33);
  connect(&animation_, &QTimer::timeout, this, &AgentTranscriptView::animate);
  subscriptions_.push_back(model_->transcript.observe([this] { scheduleChange(model_->firstChangedTurn()); }));
  // The status moves the working indicator under the last turn.
  const auto lastTurn = [this] { return std::max<std::size_t>(model_->transcript->turns.size(), 1) - 1; };
  subscriptions_.push_back(model_->status.observe([this, lastTurn] { scheduleChange(lastTurn()); }));
  subscriptions_.push_back(model_->busySince.observe([this, lastTurn] { scheduleChange(lastTurn()); }));
  // The first fill, from turn 0 and without waiting for the timer, so the rows exist when the
  // constructor returns.
  list_->take(model_->transcript.get(), model_->status.get() != AgentPanelModel::Status::idle,
              model_->status.get() == AgentPanelModel::Status::stopping, 0);
  scrollToBottom();
}

AgentTranscriptView::~AgentTranscriptView() = default;

const std::vector<Row>& AgentTranscriptView::rows() const { return list_->rows(); }

int AgentTranscriptView::rowWidth() const {
  // Rows always leave room for the scroll bar, so that its coming and going
  // when the conversation outgrows the view lays out no row again.
  int width = contentsRect().width();
  // A transient scroll bar lies over the content and needs no room. Otherwise its extent is taken
  // off even while it's hidden: a content width of 500, an extent of 14 and a spacing of 5 leave
  // 476. The result never falls below 120, however narrow the view gets.
  if (!style()->styleHint(QStyle::SH_ScrollBar_Transient, nullptr, this))
    width -= style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
  return std::max(120, width - 2 * spacing());
}

// Gathers what a row's look depends on besides the transcript. The checkpoint test holds the model
// weakly, so a context that is kept doesn't keep the model alive; once the model is gone it
// answers false. With no toolsEnabled_ callback, tools count as enabled.
AgentRowLook::Context AgentTranscriptView::context() const {
  const auto status = model_->status.get();
  std::weak_ptr<AgentPanelModel> weak = model_;
  return {model_->root(), status == AgentPanelModel::Status::idle, status == AgentPanelModel::Status::stopping,
          toolsEnabled_ ? toolsEnabled_() : true,
          [weak](std::int64_t turn) {
            auto model = weak.lock();
            return model && model->checkpointForTurn(turn).has_value();
          },
          palette()};
}

// A name for the item that doesn't depend on its row number, which shifts as rows come and go.
// Tool calls use their own id; other items use the turn's id and their place in it, so item 2 of
// turn 7 is "item:7/2". Rows that aren't items, or that point outside the transcript, give an
// empty string. Both the open cards and the start times are kept under this key.
std::string AgentTranscriptView::expansionKey(const Row& row) const {
  const auto& turns = list_->transcript().turns;
  if (row.kind != Row::Kind::item || row.turn >= turns.size() || row.item >= turns[row.turn].items.size()) return {};
  const auto& item = turns[row.turn].items[row.item];
  if (const auto* call = std::get_if<AgentTranscript::ToolCall>(&item)) return "call:" + call->id;
  return "item:" + std::to_string(turns[row.turn].id) + "/" + std::to_string(row.item);
}

bool AgentTranscriptView::isExpanded(const Row& row) const { return expanded_.contains(expansionKey(row)); }

AgentRowLook AgentTranscriptView::look(int row) const {
  return AgentRowLook::make(rows()[std::size_t(row)], list_->transcript(), isExpanded(rows()[std::size_t(row)]),
                            context());
}

// Returns the cached layout if revision and width still match, and otherwise makes a new one in
// its place. The method is const for its callers but fills the cache. The reference holds until
// the row is laid out again, so don't keep it across anything that changes the row's revision or
// the view's width.
const AgentTranscriptView::Layout& AgentTranscriptView::layoutFor(int row) const {
  const int width = rowWidth();
  auto& slot = layouts_[row];
  const auto revision = list_->revision(row);
  if (slot && slot->revision == revision && slot->width == width) return *slot;
  ++layoutCount_;
  // Blocks that kept their text and width keep their laid-out documents
  // (a streamed row grows by its last line).
  std::multimap<std::pair<QString, Look::Font>, std::unique_ptr<QTextDocument>> unchanged;
  // A multimap, because two blocks may have the same text and font, and each needs a document of
  // its own. Moving the documents out leaves the old layout hollow, which is why it's replaced
  // straight after. At another width nothing is carried over.
  if (slot && slot->width == width)
    for (std::size_t i = 0; i < slot->documents.size(); ++i)
      unchanged.emplace(std::pair(slot->look.blocks[i].html, slot->look.blocks[i].font), std::move(slot->documents[i]));
  slot = std::make_shared<Layout>();
  slot->revision = revision;
  slot->width = width;
  slot->look = look(row);
  const auto padding = paddingOf(slot->look.frame);
  int inner = width - 2 * padding.horizontal;
  // Keeps the text clear of the revert button, whether or not it's shown, so its coming and going
  // doesn't wrap the text anew. In a bubble 400 wide the text ends at 364 and the button covers
  // 370 to 386.
  if (slot->look.frame == Look::Frame::bubble) inner -= 22;
  if (slot->look.working) inner -= statusWidth;
  inner = std::max(40, inner);
  int top = padding.vertical + (slot->look.headerSymbol ? headerHeight + blockSpacing : 0);
  if (slot->look.headerSymbol) {
    // The header is painted with drawText(), which knows no markup, so a passing document reduces
    // the title to plain text.
    QTextDocument title;
    title.setHtml(slot->look.headerTitle);
    slot->headerText = title.toPlainText();
  }
  for (const auto& block : slot->look.blocks) {
    std::unique_ptr<QTextDocument> document;
    // Taken out of the map as it's used, so that no second block can claim the same document.
    if (const auto kept = unchanged.find(std::pair(block.html, block.font)); kept != unchanged.end()) {
      document = std::move(kept->second);
      unchanged.erase(kept);
    } else {
      document = std::make_unique<RowDocument>();
      document->setDocumentMargin(0);
      document->setDefaultFont(fontOf(block.font));
      // Has to be set before setHtml(): QTextDocument applies its default style sheet as it reads
      // the HTML, not to text it already holds.
      document->setDefaultStyleSheet(LinkColour::styleSheet(palette(), QPalette::Base));
      document->setHtml(QStringLiteral("<div style=\"white-space: pre-wrap\">%1</div>").arg(block.html));
    }
    if (document->textWidth() != inner) document->setTextWidth(inner);  // any call lays it out again
    int height = int(std::ceil(document->size().height()));
    // The limits shorten the rectangle, not the document, which stays laid out in full; the
    // painter's clip hides the rest. The lower of the two limits wins.
    if (block.maxLines > 0)
      height = std::min(height, block.maxLines * QFontMetrics(fontOf(block.font)).lineSpacing() + 2);
    if (block.maxHeight > 0) height = std::min(height, block.maxHeight);
    slot->blockRects.emplace_back(padding.horizontal, top, inner, height);
    slot->documents.push_back(std::move(document));
    top += height + (block.joinsNext ? 0 : blockSpacing);
  }
  // Takes back the gap added after the last block, or after the header if there are no blocks. A
  // card with a header and blocks of 30 and 50 starts at 11 + 20 + 8 = 39, reaches 77 and 135,
  // drops to 127 and ends with a height of 138.
  if (!slot->look.blocks.empty()) top -= blockSpacing;
  else if (slot->look.headerSymbol) top -= blockSpacing;
  // A working row is kept high enough for its spinner, and no row gets a height of 0.
  slot->height = std::max(top + padding.vertical, slot->look.working ? 34 : 1);
  return *slot;
}

// Covers the full width of the row, so a click beside the title counts too. Rows without a header
// give an empty rectangle, which contains no point.
QRect AgentTranscriptView::headerRect(int row) const {
  const auto rect = visualRect(list_->index(row));
  const auto& layout = layoutFor(row);
  if (!layout.look.headerSymbol) return {};
  const auto padding = paddingOf(layout.look.frame);
  return QRect(rect.left(), rect.top(), rect.width(), padding.vertical + headerHeight);
}

// Decides in one place whether a prompt can be reverted: the agent must be idle and its turn must
// have a checkpoint. Painting, clicks, the cursor and the context menu all ask here. An invalid
// rectangle means no; it contains no point, so callers may test a position without checking it
// first.
QRect AgentTranscriptView::revertButtonRect(int row) const {
  if (row < 0 || row >= int(rows().size()) || rows()[std::size_t(row)].kind != Row::Kind::prompt) return {};
  const auto ctx = context();
  const auto& turns = list_->transcript().turns;
  const auto turn = rows()[std::size_t(row)].turn;
  if (!ctx.idle || turn >= turns.size() || !ctx.hasCheckpoint(turns[turn].id)) return {};
  const auto rect = visualRect(list_->index(row));
  return QRect(rect.left() + rowWidth() - 14 - 16, rect.top() + 10, 16, 16);
}

// The working row counts from the model's busySince. An item counts from the first time it's asked
// about here, usually when it's first painted as running: try_emplace stores the clock's time then
// and afterwards returns the stored one, so repaints don't restart the count.
std::optional<Date> AgentTranscriptView::runningSince(int row) const {
  const auto& r = rows()[std::size_t(row)];
  if (r.kind == Row::Kind::working) return model_->busySince.get();
  const auto key = expansionKey(r);
  if (key.empty()) return std::nullopt;
  auto [at, added] = since_.try_emplace(key, clock_());
  return at->second;
}

QString AgentTranscriptView::elapsedText(int row) const {
  const auto since = runningSince(row);
  if (!since) return {};
  const auto text = AgentElapsedTime::format(std::chrono::duration<double>(clock_() - *since).count());
  return text ? QString::fromStdString(*text) : QString();
}

// Gathers changes until the timer fires, keeping the earliest turn: changes from turns 7, 5 and 6
// are taken together from 5. A running timer isn't started again, as a steady stream of tokens
// would otherwise keep putting the update off.
void AgentTranscriptView::scheduleChange(std::size_t fromTurn) {
  changedFrom_ = std::min(changedFrom_, fromTurn);
  if (!frame_.isActive()) frame_.start();
}

// Takes the changes at once for callers that can't wait for the timer, and stops it so they aren't
// taken a second time.
void AgentTranscriptView::flush() {
  frame_.stop();
  takeChange();
}

void AgentTranscriptView::takeChange() {
  const auto status = model_->status.get();
  // changedFrom_ goes back to the largest value, which any turn reported later undercuts in
  // scheduleChange().
  const bool changed = list_->take(model_->transcript.get(), status != AgentPanelModel::Status::idle,
                                   status == AgentPanelModel::Status::stopping,
                                   std::exchange(changedFrom_, std::numeric_limits<std::size_t>::max()));
  // The revert buttons follow the status; they are drawn, not laid out.
  if (std::exchange(shownStatus_, status) != status) viewport()->update();
  // A change in the rows moves the view to the end, also when the user had scrolled up.
  if (changed) scrollToBottom();
  animate();
}

// Notes the area for the delegate, whose paint() isn't told it. It's set back afterwards, so a row
// painted outside a paint event isn't cut to an old area.
void AgentTranscriptView::paintEvent(QPaintEvent* event) {
  painting_ = event->region().boundingRect();
  QListView::paintEvent(event);
  painting_ = everything;
}

// Asks for a repaint of the running marks on screen and, by whether it found any, keeps its own
// timer going or stops it. takeChange() and showEvent() call it too, which is how the timer starts
// again.
void AgentTranscriptView::animate() {
  bool moving = false;
  // Only the rows on screen: from the one at the top to the one at the bottom.
  const auto first = indexAt(QPoint(spacing() + 1, 0));
  const auto last = indexAt(QPoint(spacing() + 1, viewport()->height() - 1));
  const int from = first.isValid() ? first.row() : 0;
  const int to = last.isValid() ? last.row() : int(rows().size()) - 1;
  for (int row = std::max(0, from - 1); row <= std::min(to + 1, int(rows().size()) - 1); ++row) {
    const auto rect = visualRect(list_->index(row));
    if (!rect.intersects(viewport()->rect())) continue;
    const auto& layout = layoutFor(row);
    if (layout.look.working || layout.look.status == Look::Status::running) {
      // The elapsed time and spinner at the right of the row or its header.
      const auto padding = paddingOf(layout.look.frame);
      // The 24 beyond statusWidth make up for the chevron, which pushes the status 18 to the left.
      // In a card 400 wide the mark may begin at 400 - 14 - 18 - 120 = 248, and the repaint starts
      // at 242.
      const int left = rect.left() + layout.width - padding.horizontal - statusWidth - 24;
      const int height = layout.look.working ? rect.height() : padding.vertical + headerHeight + 2;
      viewport()->update(QRect(left, rect.top(), rect.left() + layout.width - left, height));
      moving = true;
    }
  }
  if (moving && isVisible() && !animation_.isActive()) animation_.start();
  if (!moving) animation_.stop();
}

// The revert button is tested first, then the header, then links in the blocks. Left clicks on a
// row end here and don't reach QListView.
void AgentTranscriptView::mousePressEvent(QMouseEvent* event) {
  const auto index = indexAt(event->pos());
  if (!index.isValid() || event->button() != Qt::LeftButton) return QListView::mousePressEvent(event);
  const int row = index.row();
  if (revertButtonRect(row).contains(event->pos())) {
    model_->requestRevert(list_->transcript().turns[rows()[std::size_t(row)].turn].id);
    return;
  }
  const auto rect = visualRect(index);
  const auto& layout = layoutFor(row);
  if (headerRect(row).contains(event->pos())) {
    if (layout.look.chevron) {
      const auto key = expansionKey(rows()[std::size_t(row)]);
      // erase() returns how many keys it removed, so this one line toggles: an open card is
      // closed, and a closed one is remembered as open.
      if (!expanded_.erase(key)) expanded_.insert(key);
      // Makes the current layout stale, so `layout` mustn't be read after this.
      list_->touch(row);
    }
    return;
  }
  for (std::size_t i = 0; i < layout.documents.size(); ++i) {
    const auto block = layout.blockRects[i].translated(rect.topLeft());
    if (!block.contains(event->pos())) continue;
    // anchorAt() wants a position within the document, whose origin is the block's top left. The
    // test before it uses the shortened rectangle, so links in text cut off by a height limit
    // can't be hit.
    const auto anchor = layout.documents[i]->documentLayout()->anchorAt(event->pos() - block.topLeft());
    if (anchor.isEmpty()) continue;
    // This anchor is an internal command, not an address: the file comes from the tool call's
    // result line, and without one nothing happens. Any other anchor must pass opensLink() before
    // it goes to the desktop; a refused one does nothing.
    if (anchor == QLatin1String("open-waveform")) {
      const auto& r = rows()[std::size_t(row)];
      const auto& item = list_->transcript().turns[r.turn].items[r.item];
      if (const auto* call = std::get_if<AgentTranscript::ToolCall>(&item))
        if (auto line = AgentToolDetails::resultLine(*call); line && line->waveform)
          Q_EMIT openWaveform(QString::fromStdString(*line->waveform));
    } else if (AgentPanelRules::opensLink(anchor.toStdString())) {
      QDesktopServices::openUrl(QUrl(anchor));
    }
    return;
  }
}

void AgentTranscriptView::mouseMoveEvent(QMouseEvent* event) {
  const auto index = indexAt(event->pos());
  // Starts from the arrow on each move, so the hand disappears as soon as the pointer leaves a
  // link, a button or a header that opens.
  Qt::CursorShape shape = Qt::ArrowCursor;
  if (index.isValid()) {
    const auto rect = visualRect(index);
    const auto& layout = layoutFor(index.row());
    if (revertButtonRect(index.row()).contains(event->pos()) ||
        (layout.look.chevron && headerRect(index.row()).contains(event->pos())))
      shape = Qt::PointingHandCursor;
    for (std::size_t i = 0; i < layout.documents.size(); ++i) {
      const auto block = layout.blockRects[i].translated(rect.topLeft());
      if (block.contains(event->pos()) &&
          !layout.documents[i]->documentLayout()->anchorAt(event->pos() - block.topLeft()).isEmpty())
        shape = Qt::PointingHandCursor;
    }
  }
  viewport()->setCursor(shape);
  QListView::mouseMoveEvent(event);
}

void AgentTranscriptView::contextMenuEvent(QContextMenuEvent* event) {
  const auto index = indexAt(event->pos());
  if (!index.isValid()) return;
  const int row = index.row();
  const auto& layout = layoutFor(row);
  QMenu menu(this);
  QString text;
  // Gathered before the menu opens, since exec() runs an event loop in which rows may change. The
  // blocks are joined by line breaks, and the header's title isn't among them.
  for (const auto& document : layout.documents) text += (text.isEmpty() ? "" : "\n") + document->toPlainText();
  menu.addAction(tr("Copy"), [text] { QApplication::clipboard()->setText(text); });
  if (rows()[std::size_t(row)].kind == Row::Kind::prompt) {
    auto* revert = menu.addAction(tr("Revert to Before This Message"), [this, row] {
      model_->requestRevert(list_->transcript().turns[rows()[std::size_t(row)].turn].id);
    });
    // The entry stays in the menu but is greyed when the button wouldn't be shown.
    revert->setEnabled(revertButtonRect(row).isValid());
  }
  menu.exec(event->globalPos());
}

void AgentTranscriptView::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  scrollToBottom();
}

void AgentTranscriptView::showEvent(QShowEvent* event) {
  QListView::showEvent(event);
  scrollToBottom();
  // hideEvent() stopped the timer and animate() doesn't start it while the view is hidden, so
  // running marks need this to move again.
  animate();
}

void AgentTranscriptView::changeEvent(QEvent* event) {
  QListView::changeEvent(event);
  // The sheet contains a fixed colour mixed from the palette, so it's written anew when the
  // palette changes.
  if (event->type() == QEvent::PaletteChange) styleScrollBar();
}

// A slim bar of one opaque colour. The style's own bar is drawn with
// gradients that the raster engine splits across its thread pool, so each
// scrolled frame waited for other threads; on a busy machine that wait
// outgrew the frame.
void AgentTranscriptView::styleScrollBar() {
  const QColor base = palette().color(QPalette::Base);
  const QColor text = palette().color(QPalette::Text);
  // Seven parts background to three parts text, worked out per channel: white and black give 178,
  // so #b2b2b2. The result is opaque, where a translucent text colour would have to be blended at
  // each draw.
  const auto mix = [&](int a, int b) { return int(a * 0.7 + b * 0.3); };
  const QColor handle(mix(base.red(), text.red()), mix(base.green(), text.green()), mix(base.blue(), text.blue()));
  verticalScrollBar()->setStyleSheet(
      QStringLiteral("QScrollBar:vertical { background: transparent; width: 10px; margin: 0; }"
                     "QScrollBar::handle:vertical { background: %1; border-radius: 4px; min-height: 28px; margin: 1px 2px; }"
                     "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: none; }"
                     "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
          .arg(handle.name()));
}

void AgentTranscriptView::hideEvent(QHideEvent* event) {
  QListView::hideEvent(event);
  animation_.stop();
}

}  // namespace quarnel
