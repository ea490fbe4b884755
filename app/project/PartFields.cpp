/*
 * Adds the rows for choosing an FPGA part to a given form and keeps them equal to a target that is
 * read and written through a binding. A pick runs choose(), which changes one value, has the
 * database resolve the result, stores it, refreshes all rows and emits changed(). The optional
 * second binding holds the preferred build flow, which together with the target decides which rows
 * and notes are visible.
 */
#include "project/PartFields.hpp"

#include "build/BuildLook.hpp"
#include "settings/OpenXC7NoteView.hpp"
#include "settings/RemoteHostNote.hpp"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLocale>

#include <utility>
#include <vector>

namespace quarnel {

namespace {

using Items = std::vector<std::pair<QString, QString>>;  // shown, stored

// Fills a picker; a selection that matches none of the items shows as no
// choice rather than as a made-up item.
void fillPicker(QComboBox* box, const Items& items, const QString& chosen) {
  box->clear();
  for (const auto& [title, value] : items) box->addItem(title, value);
  // findData() returns -1 when nothing matches, and index -1 leaves the box blank.
  box->setCurrentIndex(box->findData(chosen));
}

QString joinedParts(const QStringList& parts) { return parts.join(QStringLiteral(" · ")); }

}  // namespace

// The form becomes the parent, so this object is destroyed with it. Without buildWith the row for
// the build tool is still made but stays hidden; a null remoteHost or toolchains leaves out the
// note that needs it.
PartFields::PartFields(QFormLayout* form, const DeviceDatabase& database, Binding<DeviceTarget> target,
                       std::optional<Binding<std::optional<BuildFlow>>> buildWith, RemoteHostModel* remoteHost,
                       ToolchainModel* toolchains)
    : QObject(form), form_(form), database_(database), target_(std::move(target)),
      buildWithBinding_(std::move(buildWith)) {
  const char* names[] = {"partFamily", "partDevice", "partPackage", "partSpeed"};
  const QString labels[] = {tr("Family"), tr("Device"), tr("Package"), tr("Speed Grade")};
  // Pointers to the members let one loop create and store all four boxes. The position, 0 to 3, is
  // the axis that choose() gets, so the three arrays here and the one in choose() must keep the
  // same order.
  QComboBox** boxes[] = {&family_, &device_, &package_, &speed_};
  for (int axis = 0; axis < 4; ++axis) {
    auto* box = *boxes[axis] = new QComboBox;
    box->setObjectName(names[axis]);
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    form->addRow(labels[axis], box);
    // activated is sent only when the user picks an entry, not when refresh() sets the index.
    connect(box, &QComboBox::activated, this, [this, axis] { choose(axis); });
  }
  resources_ = new QLabel;
  resources_->setObjectName("partResources");
  resources_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  form->addRow(tr("Resources"), resources_);
  buildWith_ = new QComboBox;
  buildWith_->setObjectName("partBuildWith");
  buildWith_->addItem(tr("openXC7 on This Computer"));
  buildWith_->addItem(tr("Vivado on the Remote Host"));
  form->addRow(tr("Build With"), buildWith_);
  connect(buildWith_, &QComboBox::activated, this, [this](int index) {
    if (filling_ || !buildWithBinding_) return;
    // The first entry stores no preference instead of openXC7, which leaves the flow to the
    // database.
    buildWithBinding_->set(index == 1 ? std::optional(BuildFlow::vivado) : std::nullopt);
    refresh();
    Q_EMIT changed();
  });
  if (remoteHost) {
    remoteHostNote_ = new RemoteHostNote(*remoteHost);
    form->addRow(remoteHostNote_);
  }
  if (toolchains) {
    openXC7Note_ = new OpenXC7NoteView(*toolchains);
    form->addRow(openXC7Note_);
  }
  refresh();
}

void PartFields::choose(int axis) {
  if (filling_) return;
  QComboBox* boxes[] = {family_, device_, package_, speed_};
  const auto chosen = boxes[axis]->currentData().toString().toStdString();
  auto target = target_.get();
  if (axis == 0) target.family = chosen;
  if (axis == 1) target.device = chosen;
  if (axis == 2) target.package = chosen;
  if (axis == 3) target.speed = chosen;
  // After a new family is picked, the target still carries the old family's device, package and
  // speed. It is resolved before it is stored, so the binding doesn't receive that mixture.
  target_.set(database_.resolveTarget(target));
  refresh();
  Q_EMIT changed();
}

void PartFields::refresh() {
  const auto target = target_.get();
  const auto* family = database_.familyWithID(target.family);
  const auto* device = database_.deviceWithID(target.family, target.device);
  filling_ = true;
  Items families, devices, packages, speeds;
  for (const auto& f : database_.families) families.emplace_back(qText(f.displayName), qText(f.id));
  for (const auto& d : database_.devicesInFamily(target.family)) devices.emplace_back(qText(d.displayName), qText(d.id));
  // With an unknown device both lists stay empty, and the package and speed boxes show no choice.
  if (device) {
    for (const auto& package : device->packages) packages.emplace_back(qText(package), qText(package));
    for (const auto& speed : device->speedGrades) speeds.emplace_back(qText(speed), qText(speed));
  }
  fillPicker(family_, families, qText(target.family));
  fillPicker(device_, devices, qText(target.device));
  fillPicker(package_, packages, qText(target.package.value_or("")));
  fillPicker(speed_, speeds, qText(target.speed.value_or("")));
  // A row is shown only if the family has that axis; an unknown family hides both.
  form_->setRowVisible(package_, family && family->hasAxis(DeviceAxis::package));
  form_->setRowVisible(speed_, family && family->hasAxis(DeviceAxis::speed));
  form_->setRowVisible(resources_, device != nullptr);
  if (device) resources_->setText(resourcesLine(device->resources));
  form_->setRowVisible(buildWith_, showsBuildWith());
  // Having no preference selects the first entry, the counterpart of what the handler stores for
  // it.
  if (buildWithBinding_) buildWith_->setCurrentIndex(buildWithBinding_->get() == BuildFlow::vivado ? 1 : 0);
  if (remoteHostNote_) {
    form_->setRowVisible(remoteHostNote_, device != nullptr);
    // The row is hidden without a device, and the note is then told that there is no flow.
    remoteHostNote_->setFlow(device ? effectiveFlow() : std::nullopt);
  }
  if (openXC7Note_) {
    const auto flow = effectiveFlow();
    form_->setRowVisible(openXC7Note_, flow == BuildFlow::openXC7);
    openXC7Note_->setTarget(target, flow, database_);
  }
  filling_ = false;
}

bool PartFields::isShown(QWidget* field) const { return form_->isRowVisible(field); }

bool PartFields::showsBuildWith() const {
  const auto target = target_.get();
  const auto* family = database_.familyWithID(target.family);
  if (!buildWithBinding_ || !family || !database_.deviceWithID(target.family, target.device)) return false;
  // There is a choice in two cases: the family builds with openXC7, or it is a Vivado family but
  // this target gets openXC7 by default.
  return family->flow == BuildFlow::openXC7 ||
         (family->flow == BuildFlow::vivado && buildsWithOpenXC7Here(target, database_));
}

std::optional<BuildFlow> PartFields::effectiveFlow() const {
  const auto preferred = buildWithBinding_ ? buildWithBinding_->get() : std::nullopt;
  // The database has the last word: the preference is only an input, and the result may be no flow
  // at all.
  return database_.flowForTarget(target_.get(), preferred);
}

bool PartFields::buildsWithOpenXC7Here(const DeviceTarget& target, const DeviceDatabase& database) {
  const auto* family = database.familyWithID(target.family);
  // Asked without the user's preference on purpose. If the preference counted, picking Vivado
  // would make this false, showsBuildWith() would hide the row, and the user couldn't switch back.
  return family && family->flow == BuildFlow::vivado && database.flowForTarget(target, std::nullopt) == BuildFlow::openXC7;
}

// Family and device fall back to their raw ids when the database is null or doesn't know them, so
// the text has at least two parts. Package and speed are added only when set.
QString PartFields::summary(const DeviceTarget& target, const DeviceDatabase* database) {
  const auto* family = database ? database->familyWithID(target.family) : nullptr;
  const auto* device = database ? database->deviceWithID(target.family, target.device) : nullptr;
  QStringList parts{qText(family ? family->displayName : target.family), qText(device ? device->displayName : target.device)};
  if (target.package) parts << qText(*target.package);
  if (target.speed) parts << qText(*target.speed);
  return joinedParts(parts);
}

// BRAM is listed even at zero and DSP only above zero; the others appear whenever a value is
// present. In an English locale, 20800 LUT6, 50 BRAM and 90 DSP give "20,800 LUT6 · 50 BRAM · 90
// DSP"; only the logic cell counts get the locale's digit grouping.
QString PartFields::resourcesLine(const DeviceResources& resources) {
  const QLocale locale;
  QStringList parts;
  if (resources.lut4) parts << locale.toString(qlonglong(*resources.lut4)) + " LUT4";
  if (resources.lut6) parts << locale.toString(qlonglong(*resources.lut6)) + " LUT6";
  if (resources.cpe) parts << locale.toString(qlonglong(*resources.cpe)) + " CPE";
  parts << QString::number(resources.bramBlocks) + " BRAM";
  if (resources.dsp > 0) parts << QString::number(resources.dsp) + " DSP";
  if (resources.spramKbit) parts << QString::number(*resources.spramKbit) + " kbit SPRAM";
  if (resources.pll) parts << QString::number(*resources.pll) + " PLL";
  return joinedParts(parts);
}

}  // namespace quarnel
