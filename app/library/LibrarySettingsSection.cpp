/*
 * Shows the project's cores as rows with update and remove buttons, and carries out what those
 * buttons ask for. rebuild() draws the rows anew from the workspace's project whenever the project
 * or the library store reports a change. A button first gets a plan from projectCores_, shows it
 * in a dialog, and applies that same plan once the user agrees; errors come back asynchronously to
 * showFailure(). Dialogs belong to the window rather than to this widget, so their callbacks check
 * a QPointer to the section before touching it.
 */
#include "library/LibrarySettingsSection.hpp"

#include "build/BuildLook.hpp"
#include "library/CoreTexts.hpp"
#include "library/CoreUpdateSheet.hpp"
#include "library/LicenceBadge.hpp"
#include "support/AlertWidth.hpp"
#include "support/FileChooser.hpp"
#include "support/Files.hpp"
#include "support/QtText.hpp"
#include "workspace/ProjectCoresModel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel {

namespace fs = std::filesystem;

std::function<std::optional<fs::path>(QWidget*, const fs::path&)> LibrarySettingsSection::chooseLicenceFile =
    [](QWidget* parent, const fs::path& folder) -> std::optional<fs::path> {
  return FileChooser::chooseOne(parent, {.title = tr("Export Licence List"),
                                         .kind = FileChooser::Kind::newFile,
                                         .filter = tr("Markdown (*.md);;Plain text (*.txt)"),
                                         .folder = folder,
                                         .selected = QStringLiteral("LICENCES.md")});
};

// The count covers plan.deletes alone; files bound for the Trash are listed separately. arg()
// replaces each occurrence of the lowest placeholder, so the number must go in first and the id
// then fills both %2: three deletions of "fifo" give "Deletes 3 files in src/lib/fifo and
// sim/lib/fifo."
QString LibrarySettingsSection::removalMessage(const std::string& id, const CoreAdding::RemovePlan& plan) {
  QString text = tr("Deletes %1 files in src/lib/%2 and sim/lib/%2. Instances of the core in your design stay and "
                    "won't build until removed.")
                     .arg(plan.deletes.size())
                     .arg(qText(id));
  const auto list = [](const std::vector<std::string>& items) {
    QStringList texts;
    for (const auto& item : items) texts << qText(item);
    return texts.join(", ");
  };
  // Files the user may have changed are never deleted: they are named.
  if (!plan.trashed.empty()) text += "\n\n" + tr("Kept in the Trash instead: %1.").arg(list(plan.trashed));
  if (!plan.neededBy.empty()) text += "\n\n" + tr("Still needed by: %1.").arg(list(plan.neededBy));
  return text;
}

// store may be null; the section then follows project changes alone. The subscriptions are kept as
// members so that they last as long as the widget.
LibrarySettingsSection::LibrarySettingsSection(std::shared_ptr<WorkspaceContext> workspace,
                                               ProjectCoresModel& projectCores, LibraryStore* store, QWidget* parent)
    : QWidget(parent), workspace_(std::move(workspace)), projectCores_(projectCores) {
  setObjectName("librarySettings");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* header = new QHBoxLayout;
  header->addWidget(headlineLabel(tr("Libraries"), this));
  header->addStretch();
  export_ = new QPushButton(tr("Export Licence List\u2026"), this);
  export_->setObjectName("exportLicences");
  QFont small = export_->font();
  small.setPointSizeF(small.pointSizeF() * 0.9);
  export_->setFont(small);
  header->addWidget(export_);
  column->addLayout(header);
  rows_ = new QVBoxLayout;
  rows_->setSpacing(8);
  column->addLayout(rows_);
  empty_ = secondaryLabel(tr("No library cores yet. Add one with Project \u25B8 Add Core\u2026"), this);
  empty_->setObjectName("noCores");
  empty_->setWordWrap(true);
  column->addWidget(empty_);
  failure_ = tintedLabel(new QLabel(this), BuildPresentation::Tone::orange);
  failure_->setObjectName("libraryFailure");
  failure_->setTextFormat(Qt::PlainText);
  failure_->setWordWrap(true);
  failure_->hide();
  column->addWidget(failure_);

  connect(export_, &QPushButton::clicked, this, [this] { exportLicences(); });
  subscriptions_.push_back(workspace_->project.observe([this] { rebuild(); }));
  if (store) storeSubscription_ = store->observe([this] { rebuild(); });
  // The first draw comes last because rebuild() uses rows_, empty_ and export_, which must exist
  // by then.
  rebuild();
}

void LibrarySettingsSection::rebuild() {
  // The old rows go through deleteLater, so a rebuild reached from a signal of one of their
  // buttons doesn't destroy the sender while it is still emitting. rowsHolder_ moves to the new
  // widget at once, which keeps the lookups below from finding old rows.
  if (rowsHolder_) rowsHolder_->deleteLater();
  rowsHolder_ = new QWidget(this);
  auto* list = new QVBoxLayout(rowsHolder_);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(8);
  const auto& loaded = workspace_->project.get();
  // A project that isn't loaded and one without a core list both count as having no cores. The
  // list is copied, so the loop doesn't depend on the workspace keeping its value unchanged.
  const auto cores = loaded ? loaded->project.cores.value_or(std::vector<CoreEntry>{}) : std::vector<CoreEntry>{};
  const auto library = projectCores_.coreLibrary();
  // Without cores there is nothing to update, so the search for newer versions is skipped.
  const auto updates = cores.empty() ? std::map<std::string, LibraryCore>{} : projectCores_.availableCoreUpdates();
  const auto language = CoreTexts::currentLanguageCode();
  for (const auto& entry : cores) {
    auto* row = new QWidget(rowsHolder_);
    // The object name is the row's key: listedCores(), updateButton() and removeButton() find rows
    // by the prefix "core " and the id. Changing it here means changing it there.
    row->setObjectName("core " + qText(entry.id));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    const auto* core = library->core(entry.id);
    // A core the project uses may be absent from the library; its id then stands in for the
    // display name.
    auto* name = new QLabel(core ? CoreTexts::displayName(core->manifest, language) : qText(entry.id), row);
    name->setTextFormat(Qt::PlainText);
    texts->addWidget(name);
    auto* ids = secondaryLabel(qText(entry.id + " " + entry.version + " \u00B7 " + entry.pack), row);
    ids->setTextFormat(Qt::PlainText);
    QFont mono = fixedFont();
    mono.setPointSizeF(ids->font().pointSizeF() * 0.85);
    ids->setFont(mono);
    texts->addWidget(ids);
    auto* column = new QWidget(row);
    column->setLayout(texts);
    // The minimum width lines the badges up across rows whose texts are narrower than 240.
    column->setMinimumWidth(240);
    line->addWidget(column);
    line->addWidget(new LicenceBadge(SPDXLicence::kindOf(entry.licence), row), 0, Qt::AlignVCenter);
    line->addStretch();
    if (const auto update = updates.find(entry.id); update != updates.end()) {
      auto* button = new QPushButton(tr("Update to %1\u2026").arg(qText(update->second.manifest.version)), row);
      button->setObjectName("update");
      // The id is captured by value because entry belongs to a list that is gone when the click
      // comes.
      connect(button, &QPushButton::clicked, this, [this, id = entry.id] { offerUpdate(id); });
      line->addWidget(button);
    }
    auto* remove = new QPushButton(tr("Remove\u2026"), row);
    remove->setObjectName("remove");
    connect(remove, &QPushButton::clicked, this, [this, id = entry.id] { confirmRemoval(id); });
    line->addWidget(remove);
    list->addWidget(row);
  }
  rows_->addWidget(rowsHolder_);
  empty_->setVisible(cores.empty());
  export_->setEnabled(!cores.empty());
}

CoreUpdateSheet* LibrarySettingsSection::updateSheet() const { return updateSheet_; }

QMessageBox* LibrarySettingsSection::removalConfirmation() const { return removal_; }

// Reads the ids back from the rows on screen, not from the project. mid(5) cuts the five
// characters of "core ", so "core fifo" yields "fifo"; the search stays at direct children because
// rows contain widgets of their own.
std::vector<std::string> LibrarySettingsSection::listedCores() const {
  std::vector<std::string> ids;
  if (!rowsHolder_) return ids;
  for (auto* row : rowsHolder_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
    if (row->objectName().startsWith("core ")) ids.push_back(row->objectName().mid(5).toStdString());
  return ids;
}

// Null has two causes here: no row for the id, or a row whose core has no newer version on offer.
QPushButton* LibrarySettingsSection::updateButton(const std::string& id) const {
  auto* row = rowsHolder_ ? rowsHolder_->findChild<QWidget*>("core " + qText(id)) : nullptr;
  return row ? row->findChild<QPushButton*>("update") : nullptr;
}

QPushButton* LibrarySettingsSection::removeButton(const std::string& id) const {
  auto* row = rowsHolder_ ? rowsHolder_->findChild<QWidget*>("core " + qText(id)) : nullptr;
  return row ? row->findChild<QPushButton*>("remove") : nullptr;
}

// No value clears the text and hides the label, which is how a new attempt removes the previous
// error.
void LibrarySettingsSection::showFailure(const std::optional<std::string>& failure) {
  failure_->setText(failure ? symbolGlyph("exclamationmark.triangle") + " " + sentenceText(*failure) : QString());
  failure_->setVisible(bool(failure));
}

// Does nothing further when no plan can be made or a sheet is still around. The plan is copied
// into the callback, so what gets applied is what the sheet showed, even if the project has
// changed meanwhile.
void LibrarySettingsSection::offerUpdate(const std::string& id) {
  showFailure(std::nullopt);
  auto plan = projectCores_.coreUpdatePlan(id);
  if (!plan || updateSheet_) return;
  auto* sheet = new CoreUpdateSheet(*plan, [this, plan = *plan, section = QPointer(this)](bool update) {
    // section is tested first: the sheet's parent is the window, so it can finish after this
    // widget is gone, and projectCores_ is reached through this.
    if (!section || !update) return;
    projectCores_.applyCoreUpdate(plan, [section](std::expected<void, std::string> done) {
      if (section && !done) section->showFailure(done.error());
    });
  }, window());
  // Once the sheet is deleted the QPointer updateSheet_ turns null by itself, and offerUpdate()
  // can open the next one.
  connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
  updateSheet_ = sheet;
  sheet->open();
}

// Follows the same path as offerUpdate(): clear the old error, make a plan, refuse a second
// dialog, and apply the captured plan after the answer.
void LibrarySettingsSection::confirmRemoval(const std::string& id) {
  showFailure(std::nullopt);
  auto plan = projectCores_.coreRemovalPlan(id);
  if (!plan || removal_) return;
  auto* box = new QMessageBox(QMessageBox::Warning, tr("Remove Core"),
                              tr("Remove \u201C%1\u201D from the project?").arg(qText(id)), QMessageBox::NoButton,
                              window());
  setReadableWidth(*box);
  box->setObjectName("removeCore");
  box->setInformativeText(removalMessage(id, *plan));
  box->setTextFormat(Qt::PlainText);
  auto* remove = box->addButton(tr("Remove"), QMessageBox::DestructiveRole);
  remove->setObjectName("remove");
  box->addButton(QMessageBox::Cancel);
  // Cancel is the default, so pressing Enter straight away removes nothing.
  box->setDefaultButton(QMessageBox::Cancel);
  box->setWindowModality(Qt::WindowModal);
  connect(box, &QMessageBox::finished, this, [this, box, remove, id, plan = *plan] {
    box->deleteLater();
    // The button is compared by pointer, since a custom button has no standard result code to
    // test. Cancel and Escape both leave here. The box is still valid after deleteLater, which
    // waits for the event loop.
    if (box->clickedButton() != remove) return;
    projectCores_.applyCoreRemoval(plan, id, [section = QPointer(this)](std::expected<void, std::string> done) {
      if (section && !done) section->showFailure(done.error());
    });
  });
  removal_ = box;
  box->open();
}

// Stops quietly when there is no list to export, no chooser is set, or the user cancels. The list
// is made before the dialog opens, so its contents date from the click on Export.
void LibrarySettingsSection::exportLicences() {
  const auto text = projectCores_.libraryLicenceList();
  if (!text || !chooseLicenceFile) return;
  const auto file = chooseLicenceFile(window(), workspace_->rootURL);
  if (!file) return;
  // writes: writes where the user picked in a save panel
  if (auto written = writeFileAtomically(*file, *text); !written) showFailure(written.error().message());
}

}  // namespace quarnel
