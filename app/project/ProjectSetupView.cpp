/*
 * Shows what a folder would become as a project and lets the user choose board, part and top
 * module before confirming. The widgets write into model_, and observers on its fields lead back
 * to refresh(), which fills the sheet from the model. While the model reads the folder a busy page
 * is shown and the choices are disabled; when that state changes, showRead() adds the top module
 * candidates and refreshes. The notes and the file list share one area, whose split is worked out
 * again on each refresh, show and resize.
 */
#include "project/ProjectSetupView.hpp"

#include "build/BuildLook.hpp"
#include "project/PartFields.hpp"
#include "project/SheetButtons.hpp"
#include "shell/Application.hpp"
#include "support/Files.hpp"
#include "support/TextLines.hpp"
#include "support/UserFolders.hpp"
#include "workspace/BoardLibraryModel.hpp"

#include <QComboBox>
#include <QFormLayout>
#include <QHash>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTextLayout>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel {

namespace {

// The boards service is optional: without one the model gets a null library.
std::shared_ptr<const BoardLibrary> boardsOf(const WorkspaceContext& workspace) {
  return workspace.services().boards ? workspace.services().boards() : nullptr;
}

// The text with a line break wherever a line of `width` would end.
QString wrappedText(const QString& text, const QFont& font, int width) {
  // Each line gets its width before its start and length are read, since the width decides how
  // much text it takes. Trimming drops the blank left at a break. Only word boundaries break, so a
  // single word wider than `width` stays whole.
  QTextLayout layout(text, font);
  QTextOption wrapping;
  wrapping.setWrapMode(QTextOption::WordWrap);
  layout.setTextOption(wrapping);
  QStringList lines;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    lines << text.mid(line.textStart(), line.textLength()).trimmed();
  }
  layout.endLayout();
  return lines.join('\n');
}

QLabel* noteLabel(const QString& text = {}) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

}  // namespace

// The `workspace` parameter is moved from in the initialiser list, so model_ is built from the
// member. This needs workspace_ to be declared before model_, and the body to use the member too.
ProjectSetupView::ProjectSetupView(std::shared_ptr<WorkspaceContext> workspace, const DeviceDatabase& database,
                                   QWidget* parent)
    : QDialog(parent), workspace_(std::move(workspace)), model_(*workspace_, database, boardsOf(*workspace_)) {
  setObjectName("projectSetup");
  setWindowTitle(tr("Set Up as Project"));
  // The notes can run long on a folder of several designs: the sheet grows
  // and the notes scroll.
  setMinimumSize(560, 640);
  resize(560, 640);
  setSizeGripEnabled(true);

  buttons_ = new SheetButtons(tr("Set Up"), [this] { setUp(); }, [this] { reject(); }, this);
  auto* body = laySheetOut(this, buttons_);

  auto* part = partGroup_ = new QGroupBox(tr("Board and Part"));
  auto* partForm = new QFormLayout(part);
  board_ = new QComboBox;
  board_->setObjectName("setupBoard");
  // The empty item data stands for no board: the activated handler turns it into nullopt, and
  // refresh() looks it up when the model has no board.
  board_->addItem(tr("None: choose the part"), QString());
  for (const auto& entry : model_.boards())
    board_->addItem(qText(entry.board.name + " (" + BoardLibraryModel::partSummary(entry.board.target, &database) + ")"),
                    qText(entry.board.id));
  partForm->addRow(tr("Board"), board_);
  partNote_ = noteLabel();
  partNote_->setObjectName("partNote");
  // The fields read and write the target through these two functions and keep no link to the model
  // otherwise; the target observer below refreshes them when a board changes the part. In a test
  // environment they get neither remote host nor toolchains.
  partFields_ = new PartFields(partForm, database,
                               {[this] { return model_.target.get(); },
                                [this](DeviceTarget target) { model_.setTarget(std::move(target)); }},
                               std::nullopt, isTestEnvironment() ? nullptr : &Application::remoteHost(),
                               isTestEnvironment() ? nullptr : &Application::toolchains());

  partForm->addRow(partNote_);
  clockNote_ = noteLabel();
  clockNote_->setObjectName("clockNote");
  partForm->addRow(clockNote_);

  auto* design = designGroup_ = new QGroupBox(tr("Design"));
  auto* designForm = new QFormLayout(design);
  top_ = new QComboBox;
  top_->setObjectName("topModule");
  top_->setEditable(true);
  // Set before editTextChanged is connected, so the first text is not written back to the model.
  top_->setEditText(qText(model_.top.get()));
  designForm->addRow(tr("Top Module"), top_);
  topNote_ = noteLabel();
  topNote_->setObjectName("topNote");
  designForm->addRow(topNote_);

  const QString folder = QString::fromStdString(fs::path(canonicalPath(workspace_->rootURL)).filename().string());
  auto* reads = new QGroupBox(tr("What the Project Reads"));
  auto* readsStack = new QVBoxLayout(reads);
  readsPages_ = new QStackedWidget;
  readsStack->addWidget(readsPages_);
  auto* readingPage = new QWidget;
  auto* readingColumn = new QVBoxLayout(readingPage);
  readingLine_ = noteLabel(tr("Reading the files of %1\u2026").arg(folder));
  readingLine_->setObjectName("setupReadingLine");
  readingLine_->setAlignment(Qt::AlignCenter);
  readingBar_ = new QProgressBar;
  readingBar_->setObjectName("setupReadingBar");
  // An empty range makes Qt draw a busy indicator without a percentage.
  readingBar_->setRange(0, 0);
  readingBar_->setTextVisible(false);
  readingBar_->setFixedWidth(160);
  readingColumn->addStretch(1);
  readingColumn->addWidget(readingLine_);
  readingColumn->addWidget(readingBar_, 0, Qt::AlignHCenter);
  readingColumn->addStretch(2);
  // The order of the pages counts: refresh() picks 0 while reading and 1 for the result.
  readsPages_->addWidget(readingPage);
  auto* readPage = new QWidget;
  auto* readsColumn = new QVBoxLayout(readPage);
  readsColumn->setContentsMargins(0, 0, 0, 0);
  readsPages_->addWidget(readPage);
  reading_ = new QTreeWidget;
  reading_->setObjectName("setupReading");
  reading_->setHeaderHidden(true);
  reading_->setRootIsDecorated(false);
  reading_->setSelectionMode(QAbstractItemView::NoSelection);
  reading_->setFocusPolicy(Qt::NoFocus);
  reading_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  buildNotes_ = new QLabel;
  buildNotes_->setObjectName("setupBuildNotes");
  buildNotes_->setWordWrap(true);
  // Rich text: what the build will lack in orange, what Set Up only tells in the sheet's own colour.
  buildNotes_->setTextFormat(Qt::RichText);
  buildNotes_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  notesArea_ = new QScrollArea;
  notesArea_->setObjectName("setupBuildNotesArea");
  notesArea_->setWidget(buildNotes_);
  // The label follows the viewport's width and so wraps instead of running on sideways.
  notesArea_->setWidgetResizable(true);
  notesArea_->setFrameShape(QFrame::NoFrame);
  notesArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  notesArea_->viewport()->setAutoFillBackground(false);
  buildNotes_->setAutoFillBackground(false);
  readsColumn->addWidget(notesArea_);
  readsColumn->addWidget(reading_, 1);

  footer_ = noteLabel();
  footer_->setObjectName("setupFooter");
  // Kept for showReading(), which makes the project file's name of it: a folder "blinky" gives
  // "blinky.quarnel".
  footer_->setProperty("folder", folder);

  body->addWidget(part);
  body->addWidget(design);
  body->addWidget(reads, 1);
  body->addWidget(footer_);

  // activated comes only from the user's choice, so setCurrentIndex in refresh() does not call
  // back into the model.
  connect(board_, &QComboBox::activated, this, [this](int index) {
    const QString id = board_->itemData(index).toString();
    model_.setBoardID(id.isEmpty() ? std::nullopt : std::optional(id.toStdString()));
  });
  // Unlike activated, this also fires when code sets the text; refresh() therefore sets it only if
  // it differs from the model's.
  connect(top_, &QComboBox::editTextChanged, this, [this](const QString& text) { model_.setTop(text.toStdString()); });
  for (auto* field : {&model_.error}) subscriptions_.push_back(field->observe([this] { refresh(); }));
  subscriptions_.push_back(model_.boardID.observe([this] { refresh(); }));
  subscriptions_.push_back(model_.target.observe([this] {
    partFields_->refresh();
    refresh();
  }));
  subscriptions_.push_back(model_.top.observe([this] { refresh(); }));
  subscriptions_.push_back(model_.isReading.observe([this] { showRead(); }));
  // The reading can be over by the time the sheet is built; the candidates are then filled in
  // here.
  if (model_.isReading.get()) refresh();
  else showRead();
}

void ProjectSetupView::showRead() {
  // The candidates go in before the top is shown again, or the box would
  // take the first of them for the text.
  const QSignalBlocker quiet(top_);
  for (const auto& candidate : model_.topCandidates()) top_->addItem(qText(candidate));
  top_->setEditText(qText(model_.top.get()));
  refresh();
  // Comes after refresh(), because the height wanted depends on the note text that sets.
  growForNotes();
}

QLineEdit* ProjectSetupView::topField() const { return top_->lineEdit(); }

std::string ProjectSetupView::trimmedTop() const { return trimmedOfBlanks(model_.top.get()); }

void ProjectSetupView::refresh() {
  const bool reading = model_.isReading.get();
  readsPages_->setCurrentIndex(reading ? 0 : 1);
  partGroup_->setEnabled(!reading);
  designGroup_->setEnabled(!reading);
  footer_->setVisible(!reading);
  buttons_->setCanConfirm(model_.canSetUp());
  // Nothing below applies until the folder is read, and an earlier problem is cleared meanwhile.
  if (reading) return buttons_->setProblem(std::nullopt);
  // A board the box does not list gives -1 and shows as "None".
  const int board = board_->findData(qText(model_.boardID.get().value_or("")));
  board_->setCurrentIndex(board < 0 ? 0 : board);
  // A board can choose the top its constraints were written for.
  if (top_->currentText() != qText(model_.top.get())) top_->setEditText(qText(model_.top.get()));
  // A problem goes before a question, and a question before the reason for the choice. With none
  // of these the standard sentence is used, but it stays hidden if there are no candidates either.
  auto note = model_.topProblem() ? model_.topProblem() : model_.topQuestion();
  if (!note) note = model_.topReason();
  topNote_->setText(note ? qText(*note) : tr("No other module instantiates it."));
  topNote_->setVisible(note || !model_.topCandidates().empty());
  const auto part = model_.partNote();
  partNote_->setText(part ? qText(*part) : QString());
  partNote_->setVisible(part.has_value());
  const auto clock = model_.frequencyNote();
  clockNote_->setText(clock ? qText(*clock) : QString());
  clockNote_->setVisible(clock.has_value());
  showReading();
  // An error of the model's own goes before one of the survey, as only one fits beside the
  // buttons.
  const auto& error = model_.error.get() ? model_.error.get() : model_.surveyError();
  buttons_->setProblem(error ? std::optional(qText(*error)) : std::nullopt);
  buttons_->setCanConfirm(model_.canSetUp());
}

// Rebuilds tree, notes and footer from scratch at each refresh, so no row may be held on to
// between calls.
void ProjectSetupView::showReading() {
  const auto reading = model_.reading();
  reading_->clear();
  // Returns null for an empty list, so no bare heading appears. Child n is made from paths[n]; the
  // loops below rely on that to find the record behind a row.
  const auto group = [this](const QString& title, const std::vector<std::string>& paths, const QString& suffix = {}) {
    if (paths.empty()) return static_cast<QTreeWidgetItem*>(nullptr);
    auto* item = new QTreeWidgetItem(reading_, {title});
    auto font = item->font(0);
    font.setBold(true);
    item->setFont(0, font);
    for (const auto& path : paths) new QTreeWidgetItem(item, {qText(path) + suffix});
    item->setExpanded(true);
    return item;
  };
  // A source the folder's build makes is listed where it will lie, said so until it is there.
  // One copied from outside the folder says where from.
  if (auto* built = group(tr("Built"), reading.sources))
    for (int index = 0; index < built->childCount(); ++index) {
      const auto& source = reading.sources[std::size_t(index)];
      const auto copied = std::ranges::find(reading.copiedSources, source, &ProjectSetupModel::Reading::Copied::to);
      // A source that is both made and copied is marked as made only.
      if (const auto made = reading.made.find(source); made != reading.made.end())
        built->child(index)->setText(0, built->child(index)->text(0) + tr("  (made by %1)").arg(qText(made->second)));
      else if (copied != reading.copiedSources.end())
        built->child(index)->setText(0, built->child(index)->text(0) + tr("  (copied from %1)").arg(qText(copied->from)));
    }
  std::vector<std::string> constraints = reading.constraints;
  if (reading.boardConstraints) constraints.push_back(*reading.boardConstraints);
  const QString written = reading.boardConstraints    ? tr("  (written from the board)")
                          : reading.copiedConstraints ? tr("  (copied from %1)").arg(qText(reading.copiedConstraints->from))
                                                      : QString();
  group(tr("Pin constraints"), constraints, written);
  group(tr("Testbenches"), reading.testbenches);
  if (auto* models = group(tr("Simulation models (read by testbenches only)"), reading.simulationSources))
    for (int index = 0; index < models->childCount(); ++index)
      if (const auto standIn = reading.standIns.find(reading.simulationSources[std::size_t(index)]);
          standIn != reading.standIns.end())
        models->child(index)->setText(0, models->child(index)->text(0) + tr("  (in place of %1)").arg(qText(standIn->second)));
  std::vector<std::string> leftOut;
  // Same order as reading.leftOut, so the row index also finds the reason.
  for (const auto& file : reading.leftOut) leftOut.push_back(file.path);
  // Each reason on a line of its own below its file: beside it, a longer
  // one ran past the sheet's edge.
  if (auto* item = group(tr("Left out"), leftOut)) {
    const QBrush dim = reading_->palette().brush(QPalette::PlaceholderText);
    for (int index = 0; index < item->childCount(); ++index) {
      auto* reason = new QTreeWidgetItem(item->child(index));
      // The full text lives in UserRole because wrapReasons() overwrites the shown one with its
      // broken lines, and must start from the unbroken text at the next width.
      reason->setData(0, Qt::UserRole, qText(reading.leftOut[std::size_t(index)].reason));
      reason->setForeground(0, dim);
      item->child(index)->setExpanded(true);
    }
    // The new reason rows have no display text until this call.
    wrapReasons();
  }
  if (reading.sources.empty()) new QTreeWidgetItem(reading_, {tr("The folder holds no design file.")});
  // What the build will lack, above the lists, in sentences that wrap.
  const QString orange = toneColor(BuildPresentation::Tone::orange, buildNotes_->palette()).name();
  QString text;
  for (const auto& note : reading.notes) {
    const bool tells = std::ranges::find(reading.told, note) != reading.told.end();
    // The label takes rich text, so a "<" in a note would otherwise be read as markup.
    const QString shown = qText(note).toHtmlEscaped();
    text += QStringLiteral("<p style=\"margin:0 0 10px 0\">%1</p>")
                .arg(tells ? shown : QStringLiteral("<span style=\"color:%1\">%2</span>").arg(orange, shown));
  }
  buildNotes_->setText(text);
  // Comes before fitNotes(), which does nothing while the area is hidden.
  notesArea_->setVisible(!reading.notes.empty());
  fitNotes();

  const QString file = footer_->property("folder").toString() + ".quarnel";
  if (reading.copiedConstraints)
    footer_->setText(tr("Quarnel adds %1 to the folder, lists these files in it and copies the pins of %2 to %3. "
                        "Nothing else is changed.")
                         .arg(file, qText(reading.copiedConstraints->from), qText(reading.copiedConstraints->to)));
  else if (reading.boardConstraints)
    footer_->setText(tr("Quarnel adds %1 to the folder, lists these files in it and writes the board's pins to "
                        "%2. Nothing else is changed.")
                         .arg(file, qText(*reading.boardConstraints)));
  else
    footer_->setText(tr("Quarnel adds %1 to the folder and lists these files in it. Nothing else is changed.").arg(file));
}

int ProjectSetupView::notesHeight() const {
  // Before the first layout the viewport may have no width yet; the area's own is used then. The
  // scroll bar's width is taken off whether or not it shows, so its appearance cannot make the
  // text need more lines: a viewport of 500 with a bar of 15 measures at 485.
  const int width = notesArea_->viewport()->width() > 0 ? notesArea_->viewport()->width() : notesArea_->width();
  return buildNotes_->heightForWidth(std::max(width - notesArea_->verticalScrollBar()->sizeHint().width(), 100)) + 2;
}

// The notes take what they need while the file list keeps room to be read
// (half the two's share at least); past that they scroll.
void ProjectSetupView::fitNotes() {
  // isVisibleTo tells whether the area itself is hidden, even before the sheet is shown; the
  // second test waits for the sheet, as heights mean little before it is laid out.
  if (!notesArea_->isVisibleTo(this) || !isVisible()) return;
  const int share = notesArea_->height() + reading_->height();
  // With 500 to share the notes get at most max(300, 250) = 300 and the list keeps 200. With 300
  // it is max(100, 150) = 150, half each. The two rules meet at 400.
  const int height = std::min(notesHeight(), std::max(share - 200, share / 2));
  if (height != notesArea_->height()) notesArea_->setFixedHeight(height);
}

// A sheet of many notes opens taller, as far as the screen allows.
void ProjectSetupView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A reading finished before the sheet was visible could not grow it, so this is done again here.
  growForNotes();
}

void ProjectSetupView::growForNotes() {
  if (notesArea_->isVisibleTo(this) && isVisible() && screen()) {
    // Notes 200 high ask for 840; on a screen with 800 available the sheet stops at 720. It only
    // ever grows, so a size the user made larger is kept.
    const int wanted = std::min(640 + notesHeight(), screen()->availableGeometry().height() - 80);
    if (wanted > height()) resize(width(), wanted);
  }
  fitNotes();
}

// Qt's tree gives a row the height of one line whatever its width, so a
// reason longer than the list is broken into lines here, again at each resize.
void ProjectSetupView::wrapReasons() {
  // Reasons lie two levels below the headings, which are not indented as the root is undecorated,
  // hence two indentations. A viewport of 500 with an indentation of 20 leaves 500 - 40 - 12 =
  // 448; the wrapping below uses at least 160.
  const int width = reading_->viewport()->width() - 2 * reading_->indentation() - 12;
  const QFont font = reading_->font();
  // Thousands of files left out share a few reasons: each is laid out once.
  QHash<QString, QString> wrapped;
  for (int group = 0; group < reading_->topLevelItemCount(); ++group)
    for (int file = 0; file < reading_->topLevelItem(group)->childCount(); ++file) {
      auto* entry = reading_->topLevelItem(group)->child(file);
      for (int line = 0; line < entry->childCount(); ++line) {
        auto* reason = entry->child(line);
        const QString text = reason->data(0, Qt::UserRole).toString();
        // Only rows made as reasons carry this text.
        if (text.isEmpty()) continue;
        auto found = wrapped.find(text);
        if (found == wrapped.end()) found = wrapped.insert(text, wrappedText(text, font, std::max(width, 160)));
        reason->setText(0, *found);
      }
    }
}

// Both results depend on the size: where the reasons break, and how high the notes are and may be.
void ProjectSetupView::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  wrapReasons();
  fitNotes();
}

void ProjectSetupView::setUp() {
  // The QPointer turns null if the sheet is destroyed before the answer comes, so accept() is not
  // called on a dead dialog. Without success the sheet stays open, and an error set in the model
  // reaches the buttons through its observer.
  model_.setUp([self = QPointer(this)](bool done) {
    if (self && done) self->accept();
  });
}

}  // namespace quarnel
