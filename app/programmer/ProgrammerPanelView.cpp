/*
 * Draws the programming state of a project as a scrolling column of titled boxes and turns clicks
 * into model calls. Observed changes ask redraw_ for a refresh, which takes a fresh
 * ProgrammerPanel, compares it with the one on screen and rebuilds the column only when they
 * differ. The section methods read shown_ and append to sections_, so the order of their calls in
 * rebuild() is the order on screen. shown_ therefore has to be replaced before rebuild() runs, and
 * rebuild() has to test the optional parts before it calls the methods that dereference them.
 */
#include "programmer/ProgrammerPanelView.hpp"

#include "build/BuildLook.hpp"
#include "pane/EditorPane.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/WorkspaceCapabilities.hpp"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace quarnel {

namespace {

using BuildPresentationTone = BuildPresentation::Tone;

// Wraps unless told otherwise. The caption, preview and orange labels are built on this one and
// inherit the wrapping.
QLabel* panelLabel(const QString& text, QWidget* parent, bool wrap = true) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(wrap);
  return label;
}

QLabel* captionLabel(const QString& text, QWidget* parent) {
  auto* label = panelLabel(text, parent);
  QFont font = label->font();
  // Scales whatever size the label starts with, so a 10 pt font becomes 9 pt and captions follow
  // the user's font setting.
  font.setPointSizeF(font.pointSizeF() * 0.9);
  label->setFont(font);
  return label;
}

// A command line the user can select and copy.
QLabel* previewLabel(const std::string& text, QWidget* parent) {
  auto* label = captionLabel(qText(text), parent);
  QFont font = fixedFont();
  // The fixed font brings its own size. Taking the size from the label, before its font is
  // replaced, keeps previews as small as the captions.
  font.setPointSizeF(label->font().pointSizeF());
  label->setFont(font);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setObjectName("preview");
  QPalette palette = label->palette();
  // WindowText is the palette role a QLabel paints its text with. The other roles stay as they
  // were.
  palette.setColor(QPalette::WindowText, toneColor(BuildPresentationTone::secondary, palette));
  label->setPalette(palette);
  return label;
}

QLabel* orangeLabel(const QString& text, QWidget* parent) { return tintedLabel(captionLabel(text, parent), BuildPresentationTone::orange); }

// Stacks the left widgets in a column that takes the spare width; the right one keeps its own
// width and is centred beside them. Callers may create the items with another parent, since the
// layouts move them into the returned widget. Without a right widget the column fills the row.
QWidget* row(QWidget* parent, std::initializer_list<QWidget*> left, QWidget* right = nullptr) {
  auto* widget = new QWidget(parent);
  auto* layout = new QHBoxLayout(widget);
  layout->setContentsMargins(0, 2, 0, 2);
  auto* column = new QVBoxLayout;
  column->setSpacing(2);
  for (auto* item : left) column->addWidget(item);
  layout->addLayout(column, 1);
  if (right) layout->addWidget(right, 0, Qt::AlignVCenter);
  return widget;
}

}  // namespace

ProgrammerPanelView::ProgrammerPanelView(WorkspaceContext& model, ProjectBoardModel& projectBoard,
                                         ProgrammingModel& programming, BuildModel& builds, QWidget* parent)
    : QWidget(parent),
      model_(model),
      projectBoard_(projectBoard),
      programming_(programming),
      builds_(builds),
      redraw_(std::make_unique<DeferredCall>(this, [this] { refresh(); })) {
  setObjectName("programmerPanel");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  // Lets the content follow the width of the viewport, so long labels wrap instead of running out
  // to the side.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  layout->addWidget(scroll);
  content_ = new QWidget(scroll);
  sections_ = new QVBoxLayout(content_);
  sections_->setContentsMargins(20, 16, 20, 16);
  sections_->setSpacing(14);
  // Comes after content_ has its layout, because QScrollArea needs the layout in place when it is
  // handed the widget.
  scroll->setWidget(content_);
  // The observers go through redraw_ instead of calling refresh() themselves. The callback uses
  // this and redraw_, and subscriptions_ is declared after redraw_, so on destruction the
  // subscriptions go first and can't outlive what they call.
  const auto later = [this] { redraw_->request(); };
  for (auto* field : {&projectBoard_.boardChoiceRevision, &model_.devicesRevision})
    subscriptions_.push_back(field->observe(later));
  // A value that ProgrammerPanel::of starts to depend on needs a subscription here too. Otherwise
  // its changes show only when something else causes a refresh.
  subscriptions_.push_back(model_.project.observe(later));
  subscriptions_.push_back(model_.lastRun.observe(later));
  subscriptions_.push_back(model_.lastSucceededRun.observe(later));
  subscriptions_.push_back(model_.lastProgramming.observe(later));
  subscriptions_.push_back(model_.isBuilding.observe(later));
  subscriptions_.push_back(model_.isProgramming.observe(later));
  subscriptions_.push_back(programming_.flashRequest.observe(later));
  subscriptions_.push_back(model_.untrustedSettings.observe(later));  // a restricted project programs nothing
  // The first drawing doesn't wait for a change, so shown() describes a real panel as soon as the
  // constructor returns.
  refresh();
}

// Defaulted here and not in the header, where DeferredCall is only declared: destroying the
// unique_ptr needs the complete type.
ProgrammerPanelView::~ProgrammerPanelView() = default;

void ProgrammerPanelView::registerMaker() {
  // Assigning by kind replaces an earlier entry, so a second call leaves a single maker. The
  // lambda captures nothing and looks its models up in the window model it is given, which lets
  // one maker serve several windows.
  EditorPane::viewMakers()[PaneContent::Kind::programmer] = [](WorkspaceModel& model, const PaneContent&,
                                                                 QWidget* parent) -> QWidget* {
    return new ProgrammerPanelView(contextOf(model), capabilityOf<ProjectBoardModel>(model),
                                   capabilityOf<ProgrammingModel>(model), capabilityOf<BuildModel>(model), parent);
  };
}

void ProgrammerPanelView::refresh() {
  auto panel = ProgrammerPanel::of(model_, projectBoard_, programming_, builds_);
  // Skipping an equal panel keeps the existing widgets, and with them the keyboard focus and any
  // text selected in a preview. drawn_ covers the first call: shown_ starts out
  // default-constructed, and a first panel equal to that would otherwise leave the view blank.
  if (drawn_ && panel == shown_) return;
  shown_ = std::move(panel);
  drawn_ = true;
  rebuild();
}

void ProgrammerPanelView::rebuild() {
  // takeAt() hands over the layout item but not its widget, so both need disposing of; a stretch
  // has no widget. The widgets go through deleteLater() because a click on a route or on Forget
  // arrives here from inside that button's own signal, and deleting the button at once would pull
  // it away under the running handler. Until the event loop gets to them, the old widgets remain
  // children of content_ beside the new ones.
  while (auto* item = sections_->takeAt(0)) {
    if (auto* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  // Without a programmer this notice takes the place of all sections, including Board and
  // Settings.
  if (!shown_.hasProgrammer) {
    auto* empty = new QWidget(content_);
    empty->setObjectName("noProgrammer");
    auto* column = new QVBoxLayout(empty);
    column->setAlignment(Qt::AlignCenter);
    auto* symbol = tintedLabel(new QLabel(symbolGlyph("bolt.badge.xmark"), empty), BuildPresentationTone::secondary);
    QFont big = symbol->font();
    big.setPointSizeF(big.pointSizeF() * 3);
    symbol->setFont(big);
    symbol->setAlignment(Qt::AlignCenter);
    auto* title = headlineLabel(tr("No Programmer"), empty);
    title->setAlignment(Qt::AlignCenter);
    auto* text = secondaryLabel(tr("This project has no programmer yet. Choose the tool and its arguments in Project "
                                   "Settings \u25B8 Programmer, e.g. openFPGALoader -b <board>."),
                                empty);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    // Set outright so that the angle brackets in the example are shown as typed and not read as
    // markup.
    text->setTextFormat(Qt::PlainText);
    auto* setUp = new QPushButton(tr("Set Up Programmer…"), empty);
    setUp->setObjectName("setUpProgrammer");
    connect(setUp, &QPushButton::clicked, this, [this] { model_.showProjectSettings(ProjectSettingsTab::programmer); });
    column->addStretch();
    column->addWidget(symbol);
    column->addWidget(title);
    column->addWidget(text);
    column->addWidget(setUp, 0, Qt::AlignCenter);
    column->addStretch();
    // The stretch factor gives the notice the full height, which the two stretches inside it then
    // share to centre the text.
    sections_->addWidget(empty, 1);
    return;
  }
  addBoardSection();
  // These tests are the preconditions of the methods they guard. The connection, upload and flash
  // data methods dereference their optional without looking again.
  if (shown_.connectionTitle) addConnectionSection();
  if (shown_.upload) addUploadSection();
  if (!shown_.targets.empty()) addProgramSection();
  if (shown_.flashData) addFlashDataSection();
  addSettingsSection();
  // Takes up the height left over, so that the boxes stay together at the top of a tall panel.
  sections_->addStretch();
}

// Adds a heading and a framed box as two separate items of sections_ and returns the box for the
// caller to fill. Its layout must stay a QVBoxLayout, because callers cast to that type. The title
// is also the object name, so for translated titles the name changes with the language.
QWidget* ProgrammerPanelView::section(const QString& title) {
  auto* header = headlineLabel(title, content_);
  sections_->addWidget(header);
  auto* box = new QFrame(content_);
  box->setObjectName(title);
  box->setFrameShape(QFrame::StyledPanel);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(12, 8, 12, 8);
  layout->setSpacing(6);
  sections_->addWidget(box);
  return box;
}

void ProgrammerPanelView::addBoardSection() {
  auto* box = section(tr("Board"));
  auto* form = new QFormLayout;
  form->setLabelAlignment(Qt::AlignLeft);
  // box->layout() is typed as a plain QLayout, which has no addLayout(). The cast holds because
  // section() installs a QVBoxLayout.
  static_cast<QVBoxLayout*>(box->layout())->addLayout(form);
  auto* connected = panelLabel(qText(shown_.connected.text), box);
  connected->setObjectName("connected");
  if (shown_.connected.warning) tintedLabel(connected, BuildPresentationTone::orange);
  form->addRow(tr("Connected"), connected);
  QLabel* bitstream = nullptr;
  if (shown_.bitstream) {
    bitstream = previewLabel(*shown_.bitstream, box);
  } else {
    bitstream = secondaryLabel(tr("Build first (Ctrl+B)"), box);
  }
  // Replaces the name "preview" that previewLabel() gave, so the row has one name whether or not a
  // bitstream exists.
  bitstream->setObjectName("bitstream");
  form->addRow(tr("Bitstream"), bitstream);
  // Three cases: no value adds no row, true gives a green "Succeeded" and false a red "Failed".
  if (shown_.lastProgrammingSucceeded) {
    const bool ok = *shown_.lastProgrammingSucceeded;
    auto* last = tintedLabel(new QLabel(symbolGlyph(ok ? "checkmark.circle.fill" : "xmark.octagon.fill") + " " +
                                            (ok ? tr("Succeeded") : tr("Failed")),
                                        box),
                             ok ? BuildPresentationTone::green : BuildPresentationTone::red);
    last->setObjectName("lastProgramming");
    form->addRow(tr("Last Programming"), last);
  }
}

// Builds a radio-style list from flat push buttons, since a route needs a mark, a title and a
// subtitle. The selection is drawn from choice.selected, and a click changes the model first and
// then draws from it.
void ProgrammerPanelView::addConnectionSection() {
  auto* box = section(qText(*shown_.connectionTitle));
  for (const auto& choice : shown_.routes) {
    auto* button = new QPushButton(box);
    button->setObjectName(qText("route " + choice.key));
    button->setFlat(true);
    button->setCheckable(true);
    button->setChecked(choice.selected);
    button->setCursor(Qt::PointingHandCursor);
    auto* layout = new QHBoxLayout(button);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* mark = tintedLabel(new QLabel(symbolGlyph(choice.selected ? "largecircle.fill.circle" : "circle"), button),
                             BuildPresentationTone::accent);
    mark->setAlignment(Qt::AlignTop);
    layout->addWidget(mark);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(panelLabel(qText(choice.title), button, false));
    texts->addWidget(secondaryLabel(qText(choice.subtitle), button));
    layout->addLayout(texts, 1);
    // The labels lie on top of the button, so they let the mouse through to it. This has to follow
    // the creation of all labels, because findChildren() returns only those that exist by then.
    for (auto* child : button->findChildren<QLabel*>()) child->setAttribute(Qt::WA_TransparentForMouseEvents);
    // QPushButton works out its size from its own text and icon, both empty here, and ignores the
    // layout inside it. Without this height the two lines of text would be cut off.
    button->setMinimumHeight(layout->sizeHint().height());
    // The route is copied into the handler. choice refers into shown_, which refresh() replaces.
    connect(button, &QPushButton::clicked, this, [this, route = choice.route] {
      projectBoard_.chooseNetworkRoute(route);
      refresh();
    });
    box->layout()->addWidget(button);
  }
}

// As the toolbar's Program does: a restricted project is refused before a
// flash write asks its question, once per window.
void ProgrammerPanelView::startWrite(ProgrammingTarget target) { programming_.requestProgram(target); }

void ProgrammerPanelView::addProgramSection() {
  auto* box = section(tr("Program"));
  for (const auto& target : shown_.targets) {
    auto* heading = new QWidget(box);
    auto* headingLayout = new QHBoxLayout(heading);
    headingLayout->setContentsMargins(0, 0, 0, 0);
    headingLayout->setSpacing(6);
    auto* title = new QLabel(qText(target.title), heading);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    headingLayout->addWidget(title);
    if (target.isDefault) {
      auto* badge = captionLabel(tr("Default"), heading);
      badge->setObjectName("defaultBadge");
      badge->setContentsMargins(6, 1, 6, 1);
      badge->setStyleSheet("QLabel { background: palette(midlight); border-radius: 7px; }");
      // captionLabel() turns wrapping on; a badge has to stay on one line to keep its shape.
      badge->setWordWrap(false);
      headingLayout->addWidget(badge);
    }
    headingLayout->addStretch();
    auto* button = new QPushButton(qText(target.button), box);
    button->setObjectName(target.target == ProgrammingTarget::flash ? "programFlash" : "programSRAM");
    button->setEnabled(target.enabled);
    // The target is copied for the same reason as a route: the loop variable refers into shown_.
    connect(button, &QPushButton::clicked, this, [this, t = target.target] { startWrite(t); });
    QWidget* below = nullptr;
    // A problem takes precedence, so a target that has both a problem and a preview shows only the
    // orange text. With neither, no line is added below the row.
    if (target.problem) below = orangeLabel(qText(*target.problem), box);
    else if (target.preview) below = previewLabel(*target.preview, box);
    auto* line = row(box, {heading, secondaryLabel(qText(target.description), box)}, button);
    box->layout()->addWidget(line);
    if (below) box->layout()->addWidget(below);
  }
  // The token row follows the last target once and isn't repeated per target. As part of this
  // section, it is absent when there are no targets.
  if (shown_.adapterToken) box->layout()->addWidget(secretRow(*shown_.adapterToken));
}

void ProgrammerPanelView::addUploadSection() {
  auto* box = section(tr("Program over Wi-Fi"));
  const auto& upload = *shown_.upload;
  auto* title = new QLabel(tr("Send to %1").arg(qText(upload.board.name)), box);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  auto* button = new QPushButton(tr("Program"), box);
  button->setObjectName("programUpload");
  button->setEnabled(upload.enabled);
  // The target is asked for at the moment of the click, unlike in the Program rows, where it is
  // fixed when the button is made.
  connect(button, &QPushButton::clicked, this, [this] { startWrite(programming_.defaultProgrammingTarget()); });
  box->layout()->addWidget(row(
      box, {title, secondaryLabel(tr("The board stores the design on its card and loads it at every start."), box)},
      button));
  if (upload.preview) box->layout()->addWidget(previewLabel(*upload.preview, box));
  if (shown_.uploadPassword) box->layout()->addWidget(secretRow(*shown_.uploadPassword));
}

// Shows either that the secret is stored, with a button to forget it, or the text for one that
// isn't. The caller places the returned row in its own box.
QWidget* ProgrammerPanelView::secretRow(const ProgrammerPanel::SecretRow& secret) {
  auto* widget = new QWidget(content_);
  widget->setObjectName(qText(secret.label));
  auto* layout = new QHBoxLayout(widget);
  layout->setContentsMargins(0, 4, 0, 0);
  layout->addWidget(new QLabel(qText(secret.label), widget));
  layout->addStretch();
  if (secret.stored) {
    layout->addWidget(secondaryLabel(tr("In the keyring"), widget));
    auto* forget = new QPushButton(tr("Forget"), widget);
    forget->setObjectName("forget");
    // The owner is copied and tells which store call to make: an adapter loses its token, a board
    // its password. Another kind of owner would need its own branch, because std::get throws for
    // an alternative the variant doesn't hold.
    connect(forget, &QPushButton::clicked, this, [this, owner = secret.owner] {
      if (const auto* adapter = std::get_if<NetworkJTAGAdapter>(&owner)) projectBoard_.forgetAdapterToken(*adapter);
      else projectBoard_.forgetBoardPassword(std::get<NetworkBoard>(owner));
      // Draws again straight away, so the row reflects what is stored after the call.
      refresh();
    });
    layout->addWidget(forget);
  } else {
    layout->addWidget(secondaryLabel(qText(secret.askedText), widget));
  }
  return widget;
}

void ProgrammerPanelView::addFlashDataSection() {
  auto* box = section(tr("Flash Data"));
  const auto& data = *shown_.flashData;
  auto* form = new QFormLayout;
  static_cast<QVBoxLayout*>(box->layout())->addLayout(form);
  for (const auto& image : data.rows) {
    auto* label = new QWidget(box);
    auto* column = new QVBoxLayout(label);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new QLabel(qText(image.title), label));
    column->addWidget(previewLabel(image.file, label));
    // An image without a range still gets its row, with an orange "Missing" where the range would
    // be.
    QLabel* range = image.range ? previewLabel(*image.range, box) : orangeLabel(tr("Missing"), box);
    form->addRow(label, range);
  }
  if (data.bitstreamRange) form->addRow(tr("Bitstream"), previewLabel(*data.bitstreamRange, box));
  auto* button = new QPushButton(tr("Write Flash Data"), box);
  button->setObjectName("writeFlashData");
  button->setEnabled(data.canWrite);
  connect(button, &QPushButton::clicked, this, [this] { programming_.requestFlashData(); });
  box->layout()->addWidget(row(box, {secondaryLabel(qText(data.writesText), box)}, button));
  // The status wins over the preview, as a problem does in the Program rows.
  if (data.status) box->layout()->addWidget(orangeLabel(qText(*data.status), box));
  else if (data.preview) box->layout()->addWidget(previewLabel(*data.preview, box));
}

// Lists the settings read-only, though their values can be selected and copied. Editing happens in
// the project settings, which the button opens at the programmer tab.
void ProgrammerPanelView::addSettingsSection() {
  auto* box = section(tr("Settings"));
  auto* form = new QFormLayout;
  static_cast<QVBoxLayout*>(box->layout())->addLayout(form);
  for (const auto& setting : shown_.settings) {
    auto* value = new QLabel(qText(setting.value), box);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The label is translated at run time from a string held in the data. A label with no
    // translation under this class appears unchanged.
    form->addRow(tr(setting.label.c_str()), value);
  }
  auto* edit = new QPushButton(tr("Edit in Project Settings…"), box);
  edit->setObjectName("editSettings");
  connect(edit, &QPushButton::clicked, this, [this] { model_.showProjectSettings(ProjectSettingsTab::programmer); });
  box->layout()->addWidget(edit);
}

}  // namespace quarnel
