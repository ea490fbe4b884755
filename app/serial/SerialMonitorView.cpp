/*
 * Builds the panel around the window's serial session and keeps its controls in step with it. User
 * actions go to the session or the serial model, and the observers set up in the constructor bring
 * the results back through refreshPorts, refreshBauds and refreshState. The menus are connected to
 * activated, which Qt sends for a user's choice and not for a change made in code, so refilling
 * them doesn't write back to the session. A problem comes from a refused open, a failed session
 * state or a failed send, and stays until the next connect replaces or clears it.
 */
#include "serial/SerialMonitorView.hpp"

#include "build/BuildLook.hpp"
#include "pane/EditorPane.hpp"
#include "serial/SerialLogView.hpp"
#include "support/QtText.hpp"
#include "support/StatusColours.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/SerialModel.hpp"
#include "workspace/WorkspaceCapabilities.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <filesystem>

namespace quarnel {

namespace {

using Choice = SerialSession::Choice;
using Ending = SerialExchange::LineEnding;

// The order is that of the labels in the line ending menu: an index in one is an index in the
// other, so both must change together.
constexpr Ending endings[] = {Ending::none, Ending::lf, Ending::cr, Ending::crlf};

QString fileName(const std::string& path) { return fromUtf8(std::filesystem::path(path).filename().string()); }

QHBoxLayout* row(QVBoxLayout* column, int spacing, int vertical) {
  auto* layout = new QHBoxLayout;
  layout->setSpacing(spacing);
  layout->setContentsMargins(12, vertical, 12, vertical);
  column->addLayout(layout);
  return layout;
}

}  // namespace

SerialMonitorView::SerialMonitorView(WorkspaceContext& model, SerialModel& serialModel, ProjectBoardModel& projectBoard,
                                     QWidget* parent)
    : QWidget(parent),
      model_(model),
      serialModel_(serialModel),
      projectBoard_(projectBoard),
      portsLater_(std::make_unique<DeferredCall>(this, [this] { refreshPorts(); })) {
  setObjectName("serialMonitor");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = row(column, 10, 8);
  header->addWidget(new QLabel(tr("Port"), this));
  port_ = new QComboBox(this);
  port_->setObjectName("serialPort");
  port_->setMaximumWidth(440);
  port_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  header->addWidget(port_);
  header->addWidget(new QLabel(tr("Baud"), this));
  baud_ = new QComboBox(this);
  baud_->setObjectName("serialBaud");
  baud_->setFixedWidth(150);
  header->addWidget(baud_);
  connect_ = new QPushButton(this);
  connect_->setObjectName("serialConnect");
  header->addWidget(connect_);
  header->addStretch(1);
  hex_ = new QToolButton(this);
  hex_->setObjectName("serialHex");
  hex_->setText(tr("Hex"));
  hex_->setCheckable(true);
  hex_->setToolTip(tr("Show the bytes in hex"));
  header->addWidget(hex_);
  clear_ = new QToolButton(this);
  clear_->setObjectName("serialClear");
  clear_->setText(tr("Clear"));
  clear_->setIcon(style()->standardIcon(QStyle::SP_TrashIcon));
  clear_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  clear_->setToolTip(tr("Clear what\u2019s shown"));
  header->addWidget(clear_);

  problemRow_ = new QWidget(this);
  auto* problemLayout = new QHBoxLayout(problemRow_);
  problemLayout->setContentsMargins(12, 0, 12, 6);
  problemLayout->setSpacing(6);
  auto* icon = new QLabel(problemRow_);
  const int side = fontMetrics().height();
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(side, side));
  problemLayout->addWidget(icon, 0, Qt::AlignTop);
  problem_ = new QLabel(problemRow_);
  problem_->setObjectName("serialProblem");
  problem_->setWordWrap(true);
  QPalette warning = problem_->palette();
  warning.setColor(QPalette::WindowText, StatusColours::of(StatusColours::Tone::warning, palette()));
  problem_->setPalette(warning);
  problemLayout->addWidget(problem_, 1);
  problemRow_->hide();
  column->addWidget(problemRow_);

  log_ = new SerialLogView(this);
  // The view gets this pointer once. Later changes only call logChanged, and the next layout reads
  // through the same pointer.
  log_->setLog(&serialModel_.serial->log.get());
  column->addWidget(log_, 1);

  auto* sendRow = row(column, 8, 8);
  text_ = new QLineEdit(this);
  text_->setObjectName("serialText");
  text_->setPlaceholderText(tr("Text to send (\\n, \\r, \\x41 as escapes)"));
  // The typed text has the log's fixed-width font, set by the log view's constructor.
  text_->setFont(log_->font());
  sendRow->addWidget(text_, 1);
  lineEnding_ = new QComboBox(this);
  lineEnding_->setObjectName("serialLineEnding");
  lineEnding_->setFixedWidth(90);
  lineEnding_->setToolTip(tr("What\u2019s sent after the text"));
  // Same order as endings above: the third label, CR, is index 2 and stands for Ending::cr.
  for (const auto& label : {tr("None"), tr("LF"), tr("CR"), tr("CR LF")}) lineEnding_->addItem(label);
  sendRow->addWidget(lineEnding_);
  send_ = new QPushButton(tr("Send"), this);
  send_->setObjectName("serialSend");
  sendRow->addWidget(send_);

  connect(port_, &QComboBox::activated, this, [this](int index) { choosePort(index); });
  connect(baud_, &QComboBox::activated, this, [this](int index) { chooseBaud(index); });
  // One button for both directions: the session's state at the click decides, not the button's
  // label.
  connect(connect_, &QPushButton::clicked, this, [this] {
    if (serialModel_.serial->state->isOpen()) serialModel_.serial->close();
    else connectPort();
  });
  connect(hex_, &QToolButton::toggled, log_, &SerialLogView::setShowsHex);
  connect(clear_, &QToolButton::clicked, this, [this] { serialModel_.serial->clearLog(); });
  connect(text_, &QLineEdit::returnPressed, this, [this] { send(); });
  connect(send_, &QPushButton::clicked, this, [this] { send(); });
  connect(lineEnding_, &QComboBox::activated, this,
          [this](int index) { serialModel_.serial->setLineEnding(endings[std::clamp(index, 0, 3)]); });

  auto& session = *serialModel_.serial;
  subscriptions_.push_back(session.log.observe([this] { log_->logChanged(); }));
  // Only a failed state sets a problem. Other states leave an earlier one standing, because
  // connectPort is what clears it.
  subscriptions_.push_back(session.state.observe([this] {
    if (const auto* failed = std::get_if<SerialSession::State::Failed>(&serialModel_.serial->state->value))
      setProblem(fromUtf8(failed->text));
    refreshState();
    portsLater_->request();
  }));
  // The observers ask portsLater_ for the port menu instead of filling it themselves; only the
  // constructor calls refreshPorts directly, so that the menu has its items from the start.
  subscriptions_.push_back(session.choice.observe([this] { portsLater_->request(); }));
  subscriptions_.push_back(session.baud.observe([this] { refreshBauds(); }));
  subscriptions_.push_back(session.lineEnding.observe([this] { refreshState(); }));
  for (auto* field : {&model_.devicesRevision, &projectBoard_.boardChoiceRevision})
    subscriptions_.push_back(field->observe([this] { portsLater_->request(); }));
  subscriptions_.push_back(model_.project.observe([this] { portsLater_->request(); }));
  refreshPorts();
  refreshBauds();
  refreshState();
}

SerialMonitorView::~SerialMonitorView() = default;

void SerialMonitorView::registerMaker() {
  // The maker looks up the context and the two models when a panel is made, so one registration
  // serves every window's model.
  EditorPane::viewMakers()[PaneContent::Kind::serialMonitor] = [](WorkspaceModel& model, const PaneContent&,
                                                                    QWidget* parent) -> QWidget* {
    return new SerialMonitorView(contextOf(model), capabilityOf<SerialModel>(model),
                                 capabilityOf<ProjectBoardModel>(model), parent);
  };
}

std::optional<QString> SerialMonitorView::problem() const {
  // isHidden tells whether the row itself was hidden, so a problem is reported even while the
  // whole panel isn't on screen.
  if (problemRow_->isHidden()) return std::nullopt;
  return problem_->text();
}

void SerialMonitorView::setProblem(std::optional<QString> text) {
  problem_->setText(text.value_or(QString()));
  problemRow_->setVisible(text.has_value());
}

// The board's item, every other port, and a remembered path that is gone,
// so that it stays chosen and visible.
void SerialMonitorView::refreshPorts() {
  const auto endpoints = serialModel_.serialEndpoints();
  const auto& chosen = serialModel_.serial->choice.get();
  // choosePort and chooseBaud return at once while this is set, so a menu being refilled can't
  // change the session.
  filling_ = true;
  port_->clear();
  const auto board = std::ranges::find_if(endpoints, &SerialModel::SerialEndpoint::isBoard);
  // The board's item is always first and carries an empty path, which choosePort reads as the
  // board. Without a board among the endpoints it gets a general label.
  port_->addItem(board != endpoints.end() ? fromUtf8(board->label) : tr("Board\u2019s UART"), QString());
  bool listed = false;
  for (const auto& endpoint : endpoints) {
    // Checked before the board is skipped: a chosen path that is the board's own port counts as
    // listed, gets no second item and shows as item 0.
    if (chosen.path() && *chosen.path() == endpoint.path) listed = true;
    if (endpoint.isBoard) continue;
    port_->addItem(fromUtf8(endpoint.label) + QStringLiteral(" \u2014 ") + fileName(endpoint.path), fromUtf8(endpoint.path));
  }
  // A path no endpoint has is added under its file name alone, as there is no endpoint label for
  // it.
  if (chosen.path() && !listed) port_->addItem(fileName(*chosen.path()), fromUtf8(*chosen.path()));
  // Item 0, the board, stays selected unless one of the other items carries the chosen path; the
  // search starts at 1 for that reason.
  int selected = 0;
  if (chosen.path())
    for (int i = 1; i < port_->count(); ++i)
      if (port_->itemData(i).toString() == fromUtf8(*chosen.path())) selected = i;
  port_->setCurrentIndex(selected);
  filling_ = false;
}

void SerialMonitorView::refreshBauds() {
  filling_ = true;
  baud_->clear();
  const auto current = serialModel_.serial->baud.get();
  // Each rate is stored as qlonglong, the same type findData is asked for below, so that the two
  // compare equal.
  for (const auto rate : baudRates) baud_->addItem(QString::number(rate), QVariant::fromValue<qlonglong>(rate));
  // A rate outside the list, such as 74880, is added as the last item. Without it findData would
  // return -1 and the menu would show no rate.
  if (std::ranges::find(baudRates, current) == std::end(baudRates))
    baud_->addItem(QString::number(current), QVariant::fromValue<qlonglong>(current));
  baud_->setCurrentIndex(baud_->findData(QVariant::fromValue<qlonglong>(current)));
  filling_ = false;
}

void SerialMonitorView::refreshState() {
  const bool open = serialModel_.serial->state->isOpen();
  connect_->setText(open ? tr("Disconnect") : tr("Connect"));
  connect_->setDefault(!open);
  // Text can be typed and sent only while the port is open.
  text_->setEnabled(open);
  send_->setEnabled(open);
  // The position in endings is the menu's index: crlf is at 3 and selects CR LF.
  const auto ending = std::ranges::find(endings, serialModel_.serial->lineEnding.get());
  lineEnding_->setCurrentIndex(int(ending - std::begin(endings)));
}

void SerialMonitorView::choosePort(int index) {
  if (filling_ || index < 0) return;
  const auto path = port_->itemData(index).toString().toStdString();
  // The empty path is the board's item; all other items name a device by its path.
  serialModel_.serial->setChoice(path.empty() ? Choice::board() : Choice::device(path));
  // An open port is opened again with the new choice. A closed one stays closed, and the choice
  // counts at the next Connect.
  reopenIfOpen();
}

void SerialMonitorView::chooseBaud(int index) {
  if (filling_ || index < 0) return;
  serialModel_.serial->setBaud(baud_->itemData(index).toLongLong());
  reopenIfOpen();
}

void SerialMonitorView::reopenIfOpen() {
  if (serialModel_.serial->state->isOpen()) connectPort();
}

void SerialMonitorView::connectPort() {
  // The model returns a reason only when it refuses. Without one the problem row is hidden, which
  // also removes the text of an earlier failure.
  const auto refused = serialModel_.openSerialPort();
  setProblem(refused ? std::optional(fromUtf8(refused->text())) : std::nullopt);
}

void SerialMonitorView::send() {
  // The line ending belongs to the bytes. When nothing results, or the port isn't open, Return and
  // Send do nothing and the text stays.
  const auto bytes = SerialExchange::bytesToSend(text_->text().toStdString(), serialModel_.serial->lineEnding.get());
  if (bytes.empty() || !serialModel_.serial->state->isOpen()) return;
  // The result may arrive after the panel is gone. The QPointer is null by then, and the callback
  // leaves without touching it.
  QPointer<SerialMonitorView> self(this);
  serialModel_.serial->send(bytes, SerialLog::Source::user, [self](std::expected<void, SerialSession::Failure> sent) {
    if (!self) return;
    // The text is cleared only once it was sent, so after a failure it is still there to send
    // again.
    if (sent) self->text_->clear();
    else self->setProblem(fromUtf8(SerialUnavailable::failureText(sent.error(), false)));
  });
}

}  // namespace quarnel
