/*
 * Turns an import plan into a scrolling column of labels, built once in the constructor from the
 * view's own copy of the plan. Sections are appended top to bottom, and labels whose colours
 * depend on the appearance carry a dynamic property instead of a fixed colour. A later pass over
 * the labels reads those properties and applies the colours, and runs again when the palette
 * changes. A view is never updated for another plan: its owner asks whether it still matches and
 * makes a new one if not.
 */
#include "schematic/PlanView.hpp"

#include "agent/AgentSymbols.hpp"
#include "build/BuildLook.hpp"
#include "support/PaletteFollower.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quarnel {

namespace {

// The two properties are the link between building and colouring: restyle() finds its labels by
// them, so a label without one keeps its own look.
constexpr const char* orangeProperty = "planOrange";
constexpr const char* symbolProperty = "planSymbol";
constexpr int iconSize = 14;

QFont scaled(QFont font, double factor) {
  font.setPointSizeF(font.pointSizeF() * factor);
  return font;
}

QFont calloutFont(const QWidget* widget) { return scaled(widget->font(), 0.95); }

QFont monospaced(QFont font) {
  QFont fixed = fixedFont();
  fixed.setPointSizeF(font.pointSizeF());
  return fixed;
}

QString joinedNames(const QStringList& names) { return names.isEmpty() ? QStringLiteral("\u2014") : names.join(", "); }

}  // namespace

std::string_view PlanView::noteSymbol(const SchematicReport::Issue& issue) {
  return issue.isFPGAAdvice() ? "cpu" : "info.circle";
}

PlanView::PlanView(SchematicImport::Plan plan, QWidget* parent) : QScrollArea(parent), plan_(std::move(plan)) {
  setObjectName("planView");
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  // With the bar always there, the width for wrapping doesn't change when the content outgrows the
  // view.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the lines wrap
  content_ = new QWidget(this);
  auto* column = new QVBoxLayout(content_);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(16);
  const auto& report = plan_.report;

  auto* module = section(column, tr("Module"));
  line(module, qText(plan_.module + " \u2014 " + plan_.file), "moduleLine")->setFont(monospaced(font()));

  auto* ports = section(column, tr("Ports"));
  QStringList inputs, outputs;
  // Whatever isn't an input is listed with the outputs.
  for (const auto& port : report.ports)
    (port.direction == SchematicPartModel::Direction::input ? inputs : outputs) << qText(port.name);
  // The braced list needs both tuples to be of one type; the literals of different length decay to
  // const char*, which makes them so.
  for (const auto& [title, names, name] : {std::tuple{tr("Inputs"), inputs, "inputsLine"},
                                           std::tuple{tr("Outputs"), outputs, "outputsLine"}}) {
    auto* shown = line(ports, title + ": " + joinedNames(names), name);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }

  auto* parts = section(column, tr("Parts"));
  for (const auto& instance : report.instances)
    line(parts, qText(instance.reference + "  " + instance.value + "  \u2192  " + instance.model), "instanceLine")
        ->setFont(monospaced(calloutFont(this)));
  if (!report.unmappedParts.empty())
    line(parts, tr("Left out, no model yet: %1").arg(qText(SchematicReport::partsText(report.unmappedParts))),
         "unmappedLine")
        ->setProperty(orangeProperty, true);
  if (!report.skippedParts.empty())
    line(parts, tr("Left out, not logic: %1").arg(qText(SchematicReport::partsText(report.skippedParts))),
         "skippedLine")
        ->setForegroundRole(QPalette::PlaceholderText);
  if (!plan_.coresToAdd.empty()) {
    QStringList ids;
    for (const auto& id : plan_.coresToAdd) ids << qText(id);
    line(parts, tr("Adds the models to src/lib/: %1").arg(ids.join(", ")), "coresLine")
        ->setForegroundRole(QPalette::PlaceholderText);
  }

  if (!report.issues.empty()) addNotes(column);
  column->addStretch(1);
  // The layout is in place before the scroll area gets the widget, as Qt requires for the content
  // to be sized; the scroll area owns it from here on.
  setWidget(content_);
  // The orange lines and the note icons take the appearance's colours again
  // when it changes; the secondary lines follow their palette role.
  PaletteFollower::follow(this, [this] { restyle(); });
}

QVBoxLayout* PlanView::section(QVBoxLayout* column, const QString& title) {
  auto* stack = new QVBoxLayout;
  stack->setSpacing(6);
  auto* heading = new QLabel(title, content_);
  heading->setObjectName("sectionTitle");
  QFont font = scaled(this->font(), 0.92);
  font.setWeight(QFont::DemiBold);
  heading->setFont(font);
  stack->addWidget(heading);
  column->addLayout(stack);
  return stack;
}

// Plain text, because names from the schematic may hold characters such as "<" that Qt would
// otherwise take for markup. The object name is a kind, not a key: several lines can share
// "instanceLine".
QLabel* PlanView::line(QVBoxLayout* section, const QString& text, const char* name) {
  auto* label = new QLabel(text, content_);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setFont(calloutFont(this));
  section->addWidget(label);
  return label;
}

void PlanView::addNotes(QVBoxLayout* column) {
  auto* notes = section(column, tr("Notes"));
  for (const auto& issue : plan_.report.issues) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* icon = new QLabel(content_);
    icon->setObjectName("noteIcon");
    // data() of a string_view promises no terminating null. It works here because noteSymbol()
    // returns string literals, and it must go on doing so. The icon stays empty until restyle()
    // draws it.
    icon->setProperty(symbolProperty, QString::fromUtf8(noteSymbol(issue).data()));
    icon->setFixedSize(iconSize, iconSize);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QLabel(qText(issue.note()), content_);
    text->setObjectName("note");
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setFont(calloutFont(this));
    row->addWidget(text, 1);
    notes->addLayout(row);
  }
}

// Compares just the parts of the plan that are drawn here. A change of useAsTop alone still counts
// as the same plan, so ticking that box doesn't cost the scroll position.
bool PlanView::shows(const SchematicImport::Plan& plan) const {
  return plan.module == plan_.module && plan.file == plan_.file && plan.report == plan_.report &&
         plan.coresToAdd == plan_.coresToAdd;
}

// findChildren() gives the labels in the order they were made, so they must be made in the order
// they are shown. The note icons have no text and drop out.
QStringList PlanView::texts() const {
  QStringList shown;
  for (const auto* label : content_->findChildren<QLabel*>())
    if (!label->text().isEmpty()) shown << label->text();
  return shown;
}

void PlanView::restyle() {
  const QColor orange = toneColor(BuildPresentation::Tone::orange, palette());
  const QColor secondary = toneColor(BuildPresentation::Tone::secondary, palette());
  for (auto* label : content_->findChildren<QLabel*>()) {
    if (label->property(orangeProperty).toBool()) {
      // Starts from the label's own palette, so the other roles stay as they are.
      QPalette tinted = label->palette();
      tinted.setColor(QPalette::WindowText, orange);
      label->setPalette(tinted);
    }
    // A label without the property gives an invalid variant, which reads as an empty string and is
    // passed over.
    const QString symbol = label->property(symbolProperty).toString();
    if (!symbol.isEmpty())
      label->setPixmap(AgentSymbols::pixmap(symbol.toStdString(), symbol == "cpu" ? orange : secondary, iconSize));
  }
}

}  // namespace quarnel
