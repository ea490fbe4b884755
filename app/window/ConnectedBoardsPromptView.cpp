#include "window/ConnectedBoardsPromptView.hpp"

#include "build/BuildLook.hpp"
#include "packs/BoardStore.hpp"
#include "devices/DeviceDatabase.hpp"
#include "programmers/ChipIdentifier.hpp"
#include "support/SettingsStore.hpp"
#include "usb/USBMonitor.hpp"
#include "workspace/ConnectedBoardsIdentification.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace quarnel {

namespace {

QLabel* symbolOf(const std::string& symbol, QWidget* parent) {
  auto* label = tintedLabel(new QLabel(symbolGlyph(symbol), parent), BuildPresentation::Tone::accent);
  QFont big = label->font();
  big.setPointSizeF(big.pointSizeF() * 1.6);
  label->setFont(big);
  return label;
}

}  // namespace

ConnectedBoardsPromptView::ConnectedBoardsPromptView(USBMonitor& monitor, BoardStore& store,
                                                     ConnectedBoardsIdentification& identification,
                                                     SettingsStore* settings,
                                                     std::function<void(const std::string&)> startProject,
                                                     QWidget* parent)
    : QWidget(parent), monitor_(monitor), store_(store), identification_(identification), settings_(settings),
      startProject_(std::move(startProject)), redraw_(std::make_unique<DeferredCall>(this, [this] { refresh(); })) {
  setObjectName("connectedBoards");
  setFixedWidth(440);
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::AlternateBase);
  rows_ = new QVBoxLayout(this);
  rows_->setContentsMargins(14, 14, 14, 14);
  rows_->setSpacing(8);
  const auto later = [this] { redraw_->request(); };
  subscriptions_.push_back(monitor_.devices.observe(later));
  subscriptions_.push_back(store_.observe(later));
  subscriptions_.push_back(identification_.revision.observe(later));
  subscriptions_.push_back(identification_.identifying.observe([this] { rebuild(); }));
  subscriptions_.push_back(identification_.notice.observe([this] { showNotice(); }));
  refresh();
  showNotice();
}

ConnectedBoardsPromptView::~ConnectedBoardsPromptView() = default;

void ConnectedBoardsPromptView::refresh() {
  const auto library = store_.library();
  auto prompt = library ? ConnectedBoardsPrompt::of(monitor_.devices.get(), *library, identification_.choices())
                        : ConnectedBoardsPrompt{};
  if (drawn_ && prompt == shown_) return;
  shown_ = std::move(prompt);
  drawn_ = true;
  rebuild();
}

void ConnectedBoardsPromptView::rebuild() {
  while (auto* item = rows_->takeAt(0)) {
    if (auto* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  setVisible(!shown_.isEmpty());
  if (shown_.isEmpty()) return;
  for (const auto& board : shown_.knownBoards) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    layout->addWidget(symbolOf("cpu", row));
    layout->addWidget(headlineLabel(tr("%1 connected").arg(qText(board.name)), row), 1);
    auto* start = new QPushButton(tr("Start a Project…"), row);
    start->setObjectName(qText("start " + board.id));
    connect(start, &QPushButton::clicked, this, [this, id = board.id] { startProject(id); });
    layout->addWidget(start);
    rows_->addWidget(row);
  }
  const auto library = store_.library();
  const auto identifying = identification_.identifying.get();
  for (const auto& detected : shown_.ambiguousDevices) {
    auto* row = new QWidget(this);
    row->setObjectName(qText("adapter " + std::to_string(detected.device.locationID)));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(symbolOf("questionmark.square.dashed", row), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* name = headlineLabel(qText(detected.device.label()), row);
    name->setTextFormat(Qt::PlainText);
    texts->addWidget(name);
    auto* why = secondaryLabel(tr("Several boards use this adapter. Identify Chip tells which one it is."), row);
    why->setWordWrap(true);
    texts->addWidget(why);
    top->addLayout(texts, 1);
    column->addLayout(top);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    actions->addStretch();
    if (identifying == detected.device.locationID) {
      auto* busy = new QProgressBar(row);
      busy->setObjectName("identifying");
      busy->setRange(0, 0);
      busy->setFixedSize(48, 8);
      busy->setTextVisible(false);
      actions->addWidget(busy);
    } else {
      auto* identify = new QPushButton(tr("Identify Chip"), row);
      identify->setObjectName("identifyChip");
      identify->setToolTip(tr("Reads the chip's ID over JTAG to tell which board it is."));
      identify->setEnabled(!identifying);
      connect(identify, &QPushButton::clicked, this, [this, detected] {
        identification_.identify(detected, store_.library(),
                                 DeviceDatabase::shared() ? &*DeviceDatabase::shared() : nullptr);
      });
      auto* start = new QToolButton(row);
      start->setObjectName("startMenu");
      start->setText(tr("Start a Project"));
      start->setPopupMode(QToolButton::InstantPopup);
      start->setEnabled(!identifying);
      auto* menu = new QMenu(start);
      for (const auto& candidate : detected.candidates) {
        const auto* entry = library ? library->entry(candidate) : nullptr;
        menu->addAction(qText(entry ? entry->board.name : candidate), this, [this, candidate] { startProject(candidate); });
      }
      start->setMenu(menu);
      actions->addWidget(identify);
      actions->addWidget(start);
    }
    column->addLayout(actions);
    rows_->addWidget(row);
  }
}

void ConnectedBoardsPromptView::startProject(const std::string& board) {
  // The New Project window preselects the board stored here.
  if (settings_) settings_->set(newProjectBoardKey, board);
  if (startProject_) startProject_(board);
}

void ConnectedBoardsPromptView::showNotice() {
  const auto& notice = identification_.notice.get();
  if (!notice || alert_) return;
  alert_ = new QMessageBox(QMessageBox::Information, qText(notice->title), qText(notice->message), QMessageBox::Ok,
                           window());
  alert_->setObjectName("identifyNotice");
  alert_->setWindowModality(Qt::WindowModal);
  alert_->setAttribute(Qt::WA_DeleteOnClose);
  connect(alert_, &QMessageBox::finished, this, [this, id = notice->id] {
    if (identification_.notice.get() && identification_.notice.get()->id == id) identification_.notice.set(std::nullopt);
  });
  alert_->open();
}

}  // namespace quarnel
