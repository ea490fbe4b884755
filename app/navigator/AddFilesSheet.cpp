/*
 * Lets the user pick files and folders, shows what importing them would do, and starts the copy.
 * chooseSources() runs the picker; the sheet then works from an ImportRequest, and the two halves
 * don't call each other. In the sheet, rebuild() is the centre: a tick, a folder resolution or a
 * change in the workspace leads to a new plan from files_, and the widgets are brought into line
 * with it. The user's decisions live in choices_, not in the widgets. copy() hands over the
 * current plan and closes the sheet on success, or shows the error and allows another try.
 */
#include "navigator/AddFilesSheet.hpp"

#include "build/BuildLook.hpp"
#include "support/FileChooser.hpp"
#include "support/QtText.hpp"
#include "workspace/FilesModel.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel {

using BuildPresentationTone = BuildPresentation::Tone;
using Resolution = SourceImport::FolderResolution;

namespace {

// Used in both directions: a picker's index selects an element here, and rebuild() uses a
// resolution's numeric value as the index. The order must therefore match the enumerators' values.
constexpr Resolution resolutions[] = {Resolution::merge, Resolution::replace, Resolution::skip};

QLabel* wrapped(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

// Qt's own dialog (the platform's picks files or folders, not both) lists
// files in its folder mode, but greys Add as soon as a file is chosen and
// accepts only a folder: this one takes any choice of existing files and
// folders, several at once.
class FilesAndFoldersDialog final : public QFileDialog {
 public:
  // Qt's own widgets are needed from the start, because the rest of the constructor looks them up
  // by class and object name; a native dialog would have none to find.
  explicit FilesAndFoldersDialog(QWidget* parent) : QFileDialog(parent) {
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::Directory);
    setOption(QFileDialog::ShowDirsOnly, false);
    // Instead of the folder mode's single "Directories", which as a filter would hide the files.
    setNameFilter(tr("Files and folders (*)"));
    setLabelText(QFileDialog::FileName, tr("Name:"));
    setLabelText(QFileDialog::Accept, tr("Add"));
    setDirectory(QString::fromStdString(FileChooser::startFolder().string()));
    FileChooser::present(*this, tr("Add Files"), tr("Choose Verilog files or folders to copy into the project."));
    // The folder's list and its detail view, not the sidebar of places.
    const QList<QAbstractItemView*> views{findChild<QListView*>("listView"), findChild<QTreeView*>("treeView")};
    for (auto* view : views)
      if (view) view->setSelectionMode(QAbstractItemView::ExtendedSelection);
    if (auto* buttons = findChild<QDialogButtonBox*>()) add_ = buttons->button(QDialogButtonBox::Open);
    // Without the button, none of the handlers below are connected, so follow() is not reached
    // with a null add_.
    if (!add_) return;
    // Add follows the choice: these signals come after Qt's own update of
    // the button, and the filter sees it greyed at any other time.
    add_->installEventFilter(this);
    for (auto* view : views)
      if (view && view->selectionModel())
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { follow(); });
    if (auto* name = findChild<QLineEdit*>("fileNameEdit")) {
      // What the list's choice puts in the field is no typing; Qt's own
      // completion of what is typed chooses in the list too, before
      // textChanged reaches this dialog's handler.
      connect(name, &QLineEdit::textEdited, this, [this] { typed_ = typing_ = true; });
      // QLineEdit emits textEdited before textChanged, so typing_ is true just for the time
      // between the two.
      connect(name, &QLineEdit::textChanged, this, [this] {
        typing_ = false;
        follow();
      });
    }
    // A selection made outside that time comes from the list and overwrites the field, so its text
    // no longer counts as typed. One made during it is Qt's completion and leaves typed_ as it is.
    for (auto* view : views)
      if (view && view->selectionModel())
        connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
          if (!typing_) typed_ = false;
        });
    connect(this, &QFileDialog::directoryEntered, this, [this] {
      typed_ = false;
      follow();
    });
  }

  // Tries three readings in order: "..", a typed folder to open, and finally the choice itself.
  // The last calls QDialog::accept() directly, passing over QFileDialog's version, which would
  // refuse files in folder mode.
  void accept() override {
    auto* name = findChild<QLineEdit*>("fileNameEdit");
    // ".." typed goes up a folder, as in Qt's own dialog.
    if (name && name->text() == "..") return QFileDialog::accept();
    // A folder's path typed opens it, as Qt's dialog of files does; Add
    // then takes the folder open, or what is chosen in it.
    if (name && typed_) {
      // A relative name is resolved against the open folder and an absolute path is taken as it
      // is: "rtl" typed in /work/demo opens /work/demo/rtl. A name that isn't a folder goes on to
      // the check below.
      const QFileInfo typed(directory(), name->text());
      if (typed.isDir()) {
        setDirectory(typed.absoluteFilePath());
        name->clear();
        typed_ = false;
        return;
      }
    }
    if (choosable()) QDialog::accept();
  }

 protected:
  // Reverses Qt's greying of the button while the choice is valid. Enabling it sends another
  // EnabledChange, but isEnabled() is true by then, so the filter doesn't go round in circles.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == add_ && event->type() == QEvent::EnabledChange && !add_->isEnabled() && choosable())
      add_->setEnabled(true);
    return QFileDialog::eventFilter(watched, event);
  }

 private:
  void follow() { add_->setEnabled(choosable()); }

  // The empty case needs its own test because all_of is true for an empty list. One path that
  // doesn't exist makes the whole choice invalid.
  bool choosable() const {
    const auto chosen = selectedFiles();
    return !chosen.isEmpty() &&
           std::ranges::all_of(chosen, [](const QString& path) { return QFileInfo::exists(path); });
  }

  QPushButton* add_ = nullptr;
  bool typed_ = false;   ///< the name field holds what the user typed
  bool typing_ = false;  ///< between a key's edit and the dialog's own update
};

}  // namespace

// Empty unless someone sets it; chooseSources() then uses it in place of the dialog.
std::function<std::vector<std::filesystem::path>(QWidget*)> AddFilesSheet::chooser;

std::unique_ptr<QFileDialog> AddFilesSheet::sourcesDialog(QWidget* parent) {
  return std::make_unique<FilesAndFoldersDialog>(parent);
}

// An empty result means cancelled or nothing chosen. A set chooser bypasses the dialog and also
// leaves the remembered folder alone, as does cancelling.
std::vector<std::filesystem::path> AddFilesSheet::chooseSources(QWidget* parent) {
  if (chooser) return chooser(parent);
  const auto dialog = sourcesDialog(parent);
  std::vector<std::filesystem::path> chosen;
  if (!FileChooser::run(*dialog)) return chosen;
  for (const auto& file : dialog->selectedFiles()) chosen.emplace_back(file.toStdString());
  // The next Add Files opens where these came from.
  if (!chosen.empty()) FileChooser::rememberAddedFolder(dialog->directory().absolutePath().toStdString());
  return chosen;
}

QString AddFilesSheet::problemNote(const SourceImport::Problem& problem, const SourceImport::Entry& entry) {
  return qText(problem.sentence(entry.destination));
}

// The Trash sentence has to stay last: rebuild() finds the line to tint by its position at the
// end, not by its text.
QStringList AddFilesSheet::summaryLines(const SourceImport::Plan& plan) {
  QStringList lines;
  lines << qText(plan.copiedSentence());
  if (plan.projectChanged) lines << tr("Paths the project wouldn't find are added to it.");
  if (!plan.includeDirectories.empty()) {
    QStringList folders;
    for (const auto& folder : plan.includeDirectories) folders << qText(folder);
    lines << tr("Build and simulation look for included files in %1.").arg(folders.join(", "));
  }
  if (const auto trash = plan.trashSentence()) lines << qText(*trash);
  return lines;
}

AddFilesSheet::AddFilesSheet(std::shared_ptr<WorkspaceContext> model, FilesModel& files, ImportRequest request,
                             QWidget* parent)
    : QDialog(parent), model_(std::move(model)), files_(files), request_(std::move(request)) {
  setObjectName("addFilesSheet");
  setWindowTitle(tr("Add Files to Project"));
  setWindowModality(Qt::WindowModal);
  setFixedWidth(620);
  // The request may arrive with decisions already made; they are the starting point that the
  // user's clicks then change.
  choices_ = {request_.choices, request_.resolutions};
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(20, 20, 20, 20);
  stack->setSpacing(14);
  stack->addWidget(headlineLabel(tr("Add Files to Project"), this));
  if (request_.requester) {
    auto* asks = wrapped(symbolGlyph("sparkles") + "  " +
                             tr("%1 asks to copy these files into the project. Change the choice if you like; nothing "
                                "is copied until you click Copy into Project.")
                                 .arg(qText(*request_.requester)),
                         this);
    asks->setObjectName("addFilesRequester");
    stack->addWidget(asks);
  }
  stack->addWidget(secondaryLabel(tr("The files are copied into the project; the originals stay where they are."), this));

  clashes_ = new QWidget(this);
  clashRows_ = new QVBoxLayout(clashes_);
  clashRows_->setContentsMargins(0, 0, 0, 0);
  clashRows_->setSpacing(6);
  stack->addWidget(clashes_);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("addFilesList");
  scroll->setWidgetResizable(true);
  scroll->setMinimumHeight(220);
  scroll->setMaximumHeight(360);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  list_ = new QWidget(scroll);
  rows_ = new QVBoxLayout(list_);
  rows_->setContentsMargins(10, 10, 10, 10);
  rows_->setSpacing(8);
  // This stretch remains the layout's last item for good. rebuild() inserts rows in front of it
  // and counts on it when clearing them.
  rows_->addStretch();
  scroll->setWidget(list_);
  stack->addWidget(scroll);

  summary_ = new QWidget(this);
  summaryRows_ = new QVBoxLayout(summary_);
  summaryRows_->setContentsMargins(0, 0, 0, 0);
  summaryRows_->setSpacing(4);
  stack->addWidget(summary_);
  failure_ = tintedLabel(wrapped({}, this), BuildPresentationTone::red);
  failure_->setObjectName("addFilesFailure");
  failure_->hide();
  stack->addWidget(failure_);

  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QDialogButtonBox::Cancel);
  copy_ = buttons->addButton(tr("Copy into Project"), QDialogButtonBox::AcceptRole);
  copy_->setDefault(true);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  // Connected to copy() rather than to accept(), so the sheet stays open while the files are
  // copied and can still show a failure.
  connect(copy_, &QPushButton::clicked, this, &AddFilesSheet::copy);
  stack->addWidget(buttons);

  // What the plan reads from the window: a change there redraws it.
  const auto redraw = [self = QPointer(this)] {
    if (self) self->rebuild();
  };
  subscriptions_.push_back(model_->project.observe(redraw));
  subscriptions_.push_back(model_->tree.observe(redraw));
  subscriptions_.push_back(model_->moduleIndex.observe(redraw));
  rebuild();
}

// Null when the plan has no entry for the source. The list is a vector because rebuild() pairs
// ticks with plan entries by position.
QCheckBox* AddFilesSheet::tickOf(const std::string& source) const {
  for (const auto& [key, tick] : ticks_)
    if (key == source) return tick;
  return nullptr;
}

QComboBox* AddFilesSheet::resolutionOf(const std::string& folder) const {
  for (const auto& [key, picker] : pickers_)
    if (key == folder) return picker;
  return nullptr;
}

// isVisibleTo() asks whether a label would show if the sheet did, so the result also holds before
// the sheet is opened; hidden notes and empty labels are left out.
QStringList AddFilesSheet::shownTexts() const {
  QStringList texts;
  for (const auto* label : findChildren<QLabel*>())
    if (label->isVisibleTo(this) && !label->text().isEmpty()) texts << label->text();
  return texts;
}

// Makes a new plan from the request and the user's choices, then updates the pickers, rows,
// summary and Copy button. Widgets are kept where possible because this often runs from a signal
// of one of them, and remaking them would also lose focus. Without a plan there are no rows or
// pickers, and Copy is disabled.
void AddFilesSheet::rebuild() {
  plan_ = files_.importPlan(request_, choices_);
  // Static, so that the reference below has an object to refer to when there is no plan.
  static const std::vector<SourceImport::Entry> none;
  const auto& entries = plan_ ? plan_->entries : none;

  // The pickers are made again only when the clashing folders change.
  std::vector<std::string> clashing;
  if (plan_)
    for (const auto& [folder, resolution] : plan_->folderClashes) clashing.push_back(folder);
  std::vector<std::string> shown;
  for (const auto& [folder, picker] : pickers_) shown.push_back(folder);
  // Both lists follow the order of plan_->folderClashes, since the pickers were created from it,
  // so a plain comparison is enough.
  if (clashing != shown) {
    // The picker whose signal led here may be among these, hence deleteLater on its row instead of
    // an immediate delete.
    for (auto& [folder, picker] : pickers_) picker->parentWidget()->deleteLater();
    pickers_.clear();
    for (const auto& folder : clashing) {
      auto* row = new QWidget(clashes_);
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 0, 0, 0);
      line->addWidget(new QLabel(tr("\u201C%1\u201D is in the project already").arg(qText(folder)), row));
      auto* picker = new QComboBox(row);
      picker->setObjectName(qText("resolution " + folder));
      for (const auto resolution : resolutions) picker->addItem(tr(SourceImport::resolutionLabel(resolution).data()));
      line->addWidget(picker, 1);
      clashRows_->addWidget(row);
      // activated fires for the user's picks and not for setCurrentIndex(), so just real decisions
      // reach choices_.
      connect(picker, &QComboBox::activated, this, [this, folder](int index) {
        choices_.folders[folder] = resolutions[index];
        rebuild();
      });
      pickers_.emplace_back(folder, picker);
    }
  }
  // After the step above, pickers_ holds exactly the clashing folders. That is why at() finds each
  // one, and why plan_ isn't touched when it is empty: the loop then has nothing to visit.
  for (auto& [folder, picker] : pickers_) {
    const QSignalBlocker quiet(picker);
    picker->setCurrentIndex(int(plan_->folderClashes.at(folder)));
  }
  clashes_->setVisible(!pickers_.empty());

  // Rows follow the plan's entries, which keep their order between draws.
  if (ticks_.size() != entries.size()) {
    // Stops at one item, the stretch at the end. takeAt() gives up ownership of the item, so both
    // the item and its widget are deleted here.
    while (rows_->count() > 1) {
      auto* item = rows_->takeAt(0);
      delete item->widget();
      delete item;
    }
    // The old pointers lead to deleted check boxes, so they are dropped before new ones are added.
    ticks_.clear();
    for (const auto& entry : entries) {
      auto* row = new QWidget(list_);
      auto* line = new QHBoxLayout(row);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(8);
      auto* tick = new QCheckBox(row);
      tick->setObjectName(qText("tick " + entry.file.source));
      line->addWidget(tick, 0, Qt::AlignTop);
      auto* column = new QVBoxLayout;
      column->setSpacing(2);
      auto* head = new QHBoxLayout;
      head->setSpacing(6);
      auto* path = new QLabel(qText(entry.file.path), row);
      path->setFont(fixedFont());
      head->addWidget(path);
      head->addWidget(secondaryLabel({}, row));
      head->addStretch();
      column->addLayout(head);
      auto* destination = secondaryLabel({}, row);
      destination->setFont(fixedFont());
      column->addWidget(destination);
      column->addWidget(tintedLabel(wrapped({}, row), BuildPresentationTone::orange));
      line->addLayout(column, 1);
      // With two rows and the stretch, count() is 3 and the new row goes in at index 2, just
      // before the stretch.
      rows_->insertWidget(rows_->count() - 1, row);
      // The choice is stored under the source path, so it survives rows being remade. The plan
      // decides what the tick finally shows.
      connect(tick, &QCheckBox::toggled, this, [this, source = entry.file.source](bool on) {
        choices_.copy[source] = on;
        rebuild();
      });
      ticks_.emplace_back(entry.file.source, tick);
    }
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& entry = entries[i];
    auto* tick = ticks_[i].second;
    // Without the blocker, setChecked() would emit toggled, record the plan's decision as the
    // user's own and start another rebuild inside this one.
    const QSignalBlocker quiet(tick);
    tick->setChecked(entry.copied);
    // A refused entry can't be ticked by the user; its row stays to show the reasons.
    tick->setEnabled(!entry.refused);
    auto* row = tick->parentWidget();
    // The labels come in the order they were created: 0 the path, 1 the kind, 2 the destination, 3
    // the problems. A label added to the row earlier than these would shift the indices used
    // below.
    const auto labels = row->findChildren<QLabel*>();
    labels[1]->setText(tr(SourceImport::kindLabel(entry.kind).data()));
    labels[2]->setText(entry.copied ? "\u2192 " + qText(entry.destination) : tr("not copied"));
    QStringList notes;
    for (const auto& problem : entry.problems) notes << problemNote(problem, entry);
    labels[3]->setText(notes.join("\n"));
    labels[3]->setVisible(!notes.isEmpty());
  }

  // takeAt(0) returns null once the layout is empty, which ends the loop.
  while (auto* item = summaryRows_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (plan_) {
    const auto lines = summaryLines(*plan_);
    for (int i = 0; i < lines.size(); ++i) {
      auto* label = secondaryLabel(lines[i], summary_);
      label->setWordWrap(true);
      // Valid because summaryLines() adds the Trash sentence last: of four lines, the one at index
      // 3 turns orange.
      if (!plan_->trash.empty() && i == lines.size() - 1) tintedLabel(label, BuildPresentationTone::orange);
      summaryRows_->addWidget(label);
    }
  }
  summary_->setVisible(plan_.has_value());
  // isCopying_ is part of the test because workspace changes during a copy also lead here and
  // would otherwise enable the button again.
  copy_->setEnabled(!isCopying_ && plan_ && !plan_->copiedEntries().empty());
}

// Starts the copy and returns; the callback finishes the work later. It holds the sheet and the
// model weakly, since either may be gone by then, and keeps its own copy of the plan for the
// outcome.
void AddFilesSheet::copy() {
  if (!plan_ || isCopying_) return;
  isCopying_ = true;
  copy_->setEnabled(false);
  failure_->hide();
  // The plan of the click is the one carried out, whatever changes after.
  files_.copyImport(*plan_, [self = QPointer(this), plan = *plan_, id = request_.id,
                             weak = std::weak_ptr(model_)](std::optional<std::string> failure) {
    const auto model = weak.lock();
    if (!failure) {
      // The request may have been answered meanwhile (the sheet closed
      // during the copy): then nobody waits any more.
      if (model && model->importRequest.get() && model->importRequest.get()->id == id)
        model->answerImport(ImportOutcome{ImportOutcome::Copied{plan}});
      // Tested after the answer, as observers of the model may have removed the sheet in the
      // meantime.
      if (self) self->accept();
      return;
    }
    if (!self) return;
    // Must be cleared before rebuild(), which would otherwise leave Copy disabled. The request
    // isn't answered on failure, so the user can change the choice and try again.
    self->isCopying_ = false;
    self->failure_->setText(symbolGlyph("xmark.octagon.fill") + "  " + sentenceText(*failure));
    self->failure_->show();
    self->rebuild();
  });
}

}  // namespace quarnel
