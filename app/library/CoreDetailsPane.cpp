/*
 * Builds a page of labels for one library core and swaps it into a stack next to a placeholder.
 * Each showCore with a core makes the whole page anew: makeBody reads the manifest, the loaded
 * project and the project's cores, and fills the row texts while it adds the matching grid rows.
 * That is why showCore clears those lists before it calls makeBody. The object names given to
 * labels here are the keys by which part() finds them, and the labels it returns live only until
 * the next page replaces them.
 */
#include "library/CoreDetailsPane.hpp"

#include "build/BuildLook.hpp"
#include "library/CoreTexts.hpp"
#include "library/LicenceBadge.hpp"
#include "workspace/ProjectCoresModel.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel {

namespace {

// Names, descriptions and read-mes come from library packs. QLabel would by default guess whether
// a text is rich text, so the format is fixed to plain and markup is shown as written.
QLabel* plainLabel(const QString& text, QWidget* parent, const QString& name = {}) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  if (!name.isEmpty()) label->setObjectName(name);
  return label;
}

// Expects a font sized in points: for one sized in pixels, pointSizeF() is -1 and there is nothing
// to scale.
QFont scaled(QFont font, double factor) {
  font.setPointSizeF(font.pointSizeF() * factor);
  return font;
}

// The family comes from the fixed font but the size from the widget, so code follows the text
// around it: beside 13 pt text the default factor gives 11.96 pt.
QFont monospaced(const QWidget* like, double factor = 0.92) {
  QFont font = fixedFont();
  font.setPointSizeF(like->font().pointSizeF() * factor);
  return font;
}

/// A symbol and a sentence in one tone, wrapping.
QWidget* toneNote(const std::string& symbol, BuildPresentation::Tone tone, const QString& text, const QString& name,
                  QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  line->addWidget(symbolLabel(symbol, tone, row), 0, Qt::AlignTop);
  auto* label = tintedLabel(plainLabel(text, row, name), tone);
  label->setWordWrap(true);
  label->setFont(scaled(label->font(), 0.95));
  line->addWidget(label, 1);
  return row;
}

// Returns the block's layout, already placed in the column, for the caller to fill; its widgets
// therefore land under the heading whatever is added to the column later.
QVBoxLayout* section(QVBoxLayout* column, const QString& title, QWidget* parent) {
  auto* block = new QVBoxLayout;
  block->setSpacing(6);
  auto* heading = headlineLabel(title, parent);
  // The title is already translated, so this object name changes with the interface language.
  heading->setObjectName("section " + title);
  block->addWidget(heading);
  column->addLayout(block);
  return block;
}

}  // namespace

CoreDetailsPane::CoreDetailsPane(std::shared_ptr<WorkspaceContext> workspace, ProjectCoresModel& projectCores,
                                 QWidget* parent)
    : QWidget(parent), workspace_(std::move(workspace)), projectCores_(projectCores) {
  setObjectName("coreDetails");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  placeholder_ = secondaryLabel(tr("Select a core."), this);
  placeholder_->setObjectName("selectACore");
  placeholder_->setAlignment(Qt::AlignCenter);
  stack_->addWidget(placeholder_);
  scroll_ = new QScrollArea(this);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  // A bar that is always there keeps the width for the text constant, so wrapped labels don't
  // reflow when a page grows past the visible height.
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  stack_->addWidget(scroll_);
  layout->addWidget(stack_);
}

bool CoreDetailsPane::showsPlaceholder() const { return stack_->currentWidget() == placeholder_; }

// Null as well while the placeholder shows: the last page is still held by the scroll area then,
// and its labels must not pass for shown ones.
QLabel* CoreDetailsPane::part(const QString& name) const {
  if (showsPlaceholder() || !scroll_->widget()) return nullptr;
  return scroll_->widget()->findChild<QLabel*>(name);
}

// Without a core only the stack is switched and the old page stays in the scroll area. Selecting
// the same core again therefore still finds its id there and keeps its scroll position.
void CoreDetailsPane::showCore(const LibraryCore* core, const std::optional<std::string>& language) {
  measured_.clear();
  interface_.clear();
  if (!core) {
    stack_->setCurrentWidget(placeholder_);
    return;
  }
  // The scroll position stays where the user left it for the same core.
  const int scrolled = scroll_->verticalScrollBar()->value();
  // Has to be read before the old page is deleted below, since the id is kept as a property of
  // that page.
  const bool same = scroll_->widget() && scroll_->widget()->property("core").toString() == qText(core->id());
  auto* body = makeBody(*core, language);
  body->setProperty("core", qText(core->id()));
  // takeWidget hands ownership back to the caller, so the delete destroys the old page with all
  // its labels; on the first call it returns null and nothing happens.
  delete scroll_->takeWidget();
  scroll_->setWidget(body);
  // setWidget puts the bars back to zero, so this must come after it; another core simply starts
  // at the top.
  if (same) scroll_->verticalScrollBar()->setValue(scrolled);
  stack_->setCurrentWidget(scroll_);
}

// The page is made without a parent and belongs to the caller until setWidget takes it. Its labels
// are children of the page and go with it. Without a loaded project the family mark and both
// warnings are left out, the rest is still shown.
QWidget* CoreDetailsPane::makeBody(const LibraryCore& core, const std::optional<std::string>& language) {
  const auto& manifest = core.manifest;
  const auto& loaded = workspace_->project.get();
  const Project* project = loaded ? &loaded->project : nullptr;
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(14);

  auto* header = new QVBoxLayout;
  header->setSpacing(4);
  auto* name = plainLabel(CoreTexts::displayName(manifest, language), body, "name");
  QFont title = scaled(name->font(), 1.35);
  title.setWeight(QFont::DemiBold);
  name->setFont(title);
  name->setWordWrap(true);
  header->addWidget(name);
  auto* description = plainLabel(CoreTexts::displayDescription(manifest, language), body, "description");
  description->setWordWrap(true);
  header->addWidget(description);
  auto* ids = plainLabel(qText(manifest.id + " " + manifest.version + " \u00B7 pack " + core.packID + " " +
                               core.packVersion),
                         body, "ids");
  ids->setForegroundRole(QPalette::PlaceholderText);
  ids->setFont(monospaced(body, 0.85));
  ids->setTextInteractionFlags(Qt::TextSelectableByMouse);
  header->addWidget(ids);
  column->addLayout(header);

  // Licence: the badge and what the licence asks.
  auto* licence = section(column, tr("Licence"), body);
  auto* licenceRow = new QHBoxLayout;
  licenceRow->setSpacing(8);
  const auto spdx = SPDXLicence::kindOf(manifest.licence);
  licenceRow->addWidget(new LicenceBadge(spdx, body), 0, Qt::AlignTop);
  auto* conditions = secondaryLabel(LicenceBadge::conditionsText(spdx.kind), body);
  conditions->setObjectName("conditions");
  conditions->setWordWrap(true);
  licenceRow->addWidget(conditions, 1);
  licence->addLayout(licenceRow);

  // Measured: one row per family, ascending by id.
  auto* measured = section(column, tr("Measured"), body);
  // Empty without a project; the uses below that would show something for it also test the
  // project.
  const std::string family = project ? project->target.family : std::string();
  if (manifest.families && !manifest.families->empty()) {
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(4);
    int row = 0;
    for (const auto& [id, result] : *manifest.families) {
      auto* familyLabel = plainLabel(CoreTexts::familyName(id), body);
      if (project && id == family) {
        QFont semibold = familyLabel->font();
        semibold.setWeight(QFont::DemiBold);
        familyLabel->setFont(semibold);
        // Set on at most one row, as family ids are unique keys, so the marked label can be looked
        // up by this name.
        familyLabel->setObjectName("projectFamily");
      }
      grid->addWidget(familyLabel, row, 0);
      grid->addWidget(result.tested ? symbolLabel("checkmark", BuildPresentation::Tone::green, body)
                                    : symbolLabel("xmark", BuildPresentation::Tone::secondary, body),
                      row, 1);
      // A family without resource counts gets an empty cell rather than none, as does one without
      // a frequency, so the columns and the joined row text keep four cells.
      const auto resources = CoreTexts::resourcesText(result.resources.value_or(std::map<std::string, std::int64_t>{}));
      auto* resourcesLabel = plainLabel(resources, body);
      resourcesLabel->setFont(monospaced(body));
      grid->addWidget(resourcesLabel, row, 2);
      const auto fmax = result.fmaxMHz ? CoreTexts::frequencyText(*result.fmaxMHz) : QString();
      auto* fmaxLabel = plainLabel(fmax, body);
      fmaxLabel->setFont(monospaced(body));
      grid->addWidget(fmaxLabel, row, 3);
      // For example "Family A | tested | 230 DFF, 412 LUT4 | 143 MHz". The words "tested" and
      // "untested" stand for the symbol and aren't translated.
      measured_ << QStringList{familyLabel->text(), result.tested ? "tested" : "untested", resources, fmax}.join(" | ");
      ++row;
    }
    // Column 4 holds nothing and takes the spare width, which keeps the four filled columns
    // together on the left.
    grid->setColumnStretch(4, 1);
    measured->addLayout(grid);
    // A core that requires other families can't go into the project at all; the placement note
    // below says so, and a note about missing tests would only blur it. No requirement allows
    // every family, and a family without a result counts as not tested.
    const bool allowed = !manifest.requiresFamilies ||
                         std::ranges::find(*manifest.requiresFamilies, family) != manifest.requiresFamilies->end();
    const auto* result = manifest.result(family);
    if (project && allowed && !(result && result->tested))
      measured->addWidget(toneNote("exclamationmark.triangle", BuildPresentation::Tone::orange,
                                   tr("Not tested on %1, this project's family.").arg(CoreTexts::familyName(family)),
                                   "notTested", body));
  } else {
    auto* none = secondaryLabel(tr("Not measured yet."), body);
    none->setObjectName("notMeasured");
    measured->addWidget(none);
  }
  // Stands outside the branch above, so the note appears for cores without measurements too.
  if (project)
    if (const auto warning = CoreTexts::placementWarning(core, project->target))
      measured->addWidget(toneNote("nosign", BuildPresentation::Tone::red, *warning, "placement", body));

  // Interface: parameters, then ports, without headings.
  auto* interfaceBlock = section(column, tr("Interface"), body);
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(3);
  int row = 0;
  // Both loops below share this row counter, so ports continue directly under the parameters. A
  // missing description leaves an empty third cell.
  const auto addRow = [&](const std::string& first, const QString& second, const std::optional<std::string>& third) {
    auto* nameCell = plainLabel(qText(first), body);
    nameCell->setFont(monospaced(body));
    auto* secondCell = plainLabel(second, body);
    secondCell->setFont(monospaced(body));
    secondCell->setForegroundRole(QPalette::PlaceholderText);
    auto* thirdCell = secondaryLabel(qText(third.value_or("")), body);
    thirdCell->setTextFormat(Qt::PlainText);
    thirdCell->setWordWrap(true);
    grid->addWidget(nameCell, row, 0, Qt::AlignTop);
    grid->addWidget(secondCell, row, 1, Qt::AlignTop);
    grid->addWidget(thirdCell, row, 2, Qt::AlignTop);
    interface_ << QStringList{nameCell->text(), second, thirdCell->text()}.join(" | ");
    ++row;
  };
  // value_or returns a copy that the loop keeps alive to its end. A default of 8 is shown as "=
  // 8", a parameter without one gets an empty cell.
  for (const auto& parameter : manifest.parameters.value_or(std::vector<CoreManifest::Parameter>{}))
    addRow(parameter.name, parameter.defaultValue ? QStringLiteral("= %1").arg(*parameter.defaultValue) : QString(),
           parameter.description);
  for (const auto& port : manifest.ports) addRow(port.name, CoreTexts::directionText(port), port.description);
  grid->setColumnStretch(2, 1);
  interfaceBlock->addLayout(grid);

  if (manifest.dependencies && !manifest.dependencies->empty()) {
    auto* needs = section(column, tr("Needs"), body);
    QStringList ids;
    for (const auto& id : *manifest.dependencies) ids << qText(id);
    auto* list = plainLabel(ids.join(", "), body, "needs");
    list->setFont(monospaced(body));
    needs->addWidget(list);
  }

  auto* instantiation = section(column, tr("Instantiation"), body);
  // Bindings and clock are taken from the project at this moment; the shown text changes with the
  // design only when showCore is called again.
  const auto bindings = projectCores_.coreParameterBindings(core);
  // Not wrapped, unlike the read-me, so the lines of code stay as they were generated.
  auto* text = plainLabel(qText(core.instantiationText(std::nullopt, bindings, {}, projectCores_.coreClock(),
                                                                projectCores_.coreClockMHz())), body, "instantiation");
  text->setFont(monospaced(body));
  text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  instantiation->addWidget(text);

  if (const auto readme = core.readme()) {
    auto* readMe = section(column, tr("Read Me"), body);
    auto* shown = plainLabel(qText(*readme), body, "readme");
    shown->setFont(scaled(shown->font(), 0.95));
    shown->setWordWrap(true);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    readMe->addWidget(shown);
  }
  // Takes the height left over, so a short page stays at the top instead of spreading its
  // sections.
  column->addStretch();
  return body;
}

}  // namespace quarnel
