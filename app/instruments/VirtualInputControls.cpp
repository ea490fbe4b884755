/*
 * Builds one row of controls for each virtual input of a layout and sends the values entered there
 * to the model. The row's widgets are made new on each drawing, while unfinished text and its
 * error messages sit in the drafts, keyed by input path, so a new drawing can show them again.
 * Wide inputs go through one path: field or slider fills the draft, apply checks it, writes it and
 * asks for a redraw. One-bit inputs skip the drafts and write at once. Read and every write share
 * the same model call, told apart by its arguments.
 */
#include "instruments/VirtualInputControls.hpp"

#include "build/BuildLook.hpp"
#include "instruments/InstrumentLook.hpp"
#include "workspace/VirtualInputsModel.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace quarnel {

namespace {

using ControlTone = BuildPresentation::Tone;

}  // namespace

// The drafts come from the caller by reference, and the rows write into them as the user types.
// The redraw callback is run by apply alone, after a refused value as well as after a write.
VirtualInputControls::VirtualInputControls(VirtualInputsModel& virtualInputs, Drafts& drafts,
                                           std::function<void()> redraw)
    : virtualInputs_(virtualInputs), drafts_(drafts), redraw_(std::move(redraw)) {}

// The largest value that fits in the width, which is also its bit mask: 8 gives 255, 1 gives 1.
// Widths of 64 and more are answered separately because shifting a 64-bit number by 64 is
// undefined, and a negative width counts as 0 and gives 0.
std::uint64_t VirtualInputControls::maskOf(std::int64_t width) {
  return width >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << std::max<std::int64_t>(width, 0)) - 1;
}

// Keeps three outcomes apart: an error text, a number, or success without a number when nothing
// was typed. Callers must test the outer result before the inner one. The orEmpty flag changes
// only the wording of the not-a-number message.
std::expected<std::optional<std::uint64_t>, QString> VirtualInputControls::typedValue(const QString& text,
                                                                                      std::optional<std::int64_t> width,
                                                                                      bool orEmpty) {
  const auto check = VirtualInputSettings::checkDefault(text.trimmed().toStdString(), width);
  using Kind = VirtualInputSettings::DefaultCheck::Kind;
  switch (check.kind) {
    case Kind::noValue: return std::nullopt;
    case Kind::value: return check.value;
    case Kind::notANumber:
      return std::unexpected(orEmpty ? tr("Not a number: write 5, 0x1F or 0b101, or leave it "
                                                             "empty for the source's value.")
                                     : tr("Not a number: write 5, 0x1F or 0b101."));
    case Kind::tooWide:
      return std::unexpected(tr("Doesn't fit in %1 bits: at most %2.")
                                 .arg(check.width)
                                 .arg(qText(virtualInputValueText(maskOf(check.width), check.width))));
  }
  return std::nullopt;
}


// True while an activity runs or when the model can't give a usable setup. Rows use it to disable
// their switches, sliders and buttons.
bool VirtualInputControls::blocked() const {
  auto& inputs = virtualInputs_;
  return inputs.virtualInputs->isActive.get() || !inputs.virtualInputSetup().has_value();
}

void VirtualInputControls::addRows(QVBoxLayout* column, QWidget* parent, const VirtualInputLayout& layout) {
  // Asked once for the whole list, so the rows of one drawing agree.
  const bool isBlocked = blocked();
  for (const auto& input : layout.inputs) column->addWidget(row(input, isBlocked, parent));
}

void VirtualInputControls::addStatusLine(QHBoxLayout* row, QWidget* parent) {
  // The status line: Read, then busy, the last failure, why the board can't
  // be reached, or that the values were read back.
  auto* read = new QPushButton(tr("Read"), parent);
  read->setObjectName("read");
  read->setToolTip(tr("Read the values the core on the board holds"));
  const auto& activity = *virtualInputs_.virtualInputs;
  // Two layers: the outer optional is empty while an activity runs, and then the setup isn't asked
  // for at all; otherwise it holds either a setup or the error that is shown below.
  const auto setup = activity.isActive.get() ? std::nullopt : std::optional(virtualInputs_.virtualInputSetup());
  read->setEnabled(!activity.isActive.get() && setup && setup->has_value());
  // Passing neither values nor pulses makes this a plain read; the rows always pass both.
  QObject::connect(read, &QPushButton::clicked, read,
                   [this] { virtualInputs_.writeVirtualInputs(std::nullopt, std::nullopt); });
  row->addWidget(read);
  QWidget* status = nullptr;
  // The order decides what wins: a running activity hides the previous failure, and a failure
  // hides the reason the setup is unavailable.
  if (activity.isActive.get()) {
    auto* busy = new QProgressBar(parent);
    // An empty range makes Qt show a moving busy bar instead of a percentage.
    busy->setRange(0, 0);
    busy->setMaximumWidth(80);
    status = busy;
  } else if (const auto& failure = activity.failure.get()) {
    status = warningLabel(qText(*failure), parent);
  } else if (setup && !setup->has_value()) {
    status = noteLabel(qText(setup->error().message()), parent);
  } else if (activity.writes.get()) {
    status = secondaryLabel(tr("Values as read back from the chip."), parent);
  }
  if (status) {
    status->setObjectName("status");
    row->addWidget(status, 1);
  }
}

// Returns null when the model has no last layout, so the caller must check before placing the
// widget. Otherwise the strip is owned by the given parent.
QWidget* VirtualInputControls::strip(QWidget* parent) {
  const auto layout = virtualInputs_.lastVirtualInputLayout();
  if (!layout) return nullptr;
  auto* strip = new QWidget(parent);
  strip->setObjectName("virtualInputStrip");
  auto* column = new QVBoxLayout(strip);
  column->setContentsMargins(16, 10, 16, 10);
  column->setSpacing(8);
  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  header->addWidget(sectionTitle(tr("Virtual Inputs"), strip));
  addStatusLine(header, strip);
  header->addStretch();
  column->addLayout(header);
  addRows(column, strip, *layout);
  return strip;
}

QWidget* VirtualInputControls::row(const VirtualInputLayout::Input& input, bool isBlocked, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(qText("board:" + input.path));
  auto* column = new QVBoxLayout(row);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* line = new QHBoxLayout;
  line->setSpacing(10);
  auto* path = monospacedPlainLabel(input.path, row);
  path->setMinimumWidth(160);
  line->addWidget(path);
  const auto& values = virtualInputs_.virtualInputs->values.get();
  // Empty means no value was read back for this path, which differs from a value of 0 that was.
  const auto readBack = values.contains(input.path) ? std::optional(values.at(input.path)) : std::nullopt;
  if (input.width == 1) {
    auto* toggle = new QCheckBox(row);
    toggle->setObjectName("switch");
    toggle->setAccessibleName(qText(input.path));
    toggle->setChecked(readBack.value_or(input.defaultValue) == 1);
    toggle->setEnabled(!isBlocked);
    // The clicked signal comes only from the user, so the setChecked above doesn't cause a write.
    // The map names this one input, and the empty set means nothing is pulsed.
    QObject::connect(toggle, &QCheckBox::clicked, toggle, [this, path = input.path](bool on) {
      virtualInputs_.writeVirtualInputs(VirtualInputsModel::VirtualInputValues{{path, on ? 1u : 0u}},
                                                std::set<std::string>{});
    });
    line->addWidget(toggle);
    auto* pulse = new QPushButton(tr("Pulse"), row);
    pulse->setObjectName("pulse");
    pulse->setToolTip(tr("The opposite of the default for exactly one clock"));
    pulse->setEnabled(!isBlocked);
    QObject::connect(pulse, &QPushButton::clicked, pulse, [this, input] {
      // Flips the default and keeps the lowest bit: a default of 0 pulses 1, a default of 1 pulses
      // 0. Naming the path in the set is what makes it a pulse.
      virtualInputs_.writeVirtualInputs(VirtualInputsModel::VirtualInputValues{{input.path, ~input.defaultValue & 1}},
                                                std::set<std::string>{input.path});
    });
    line->addWidget(pulse);
  } else {
    auto* field = new QLineEdit(row);
    field->setObjectName("value");
    field->setAccessibleName(qText(input.path));
    field->setFixedWidth(110);
    field->setPlaceholderText(QString::number(qulonglong(input.defaultValue)));
    field->setToolTip(tr("A number: 5, 0x1F or 0b101"));
    const auto draft = drafts_.texts.find(input.path);
    // Unfinished typing wins over the value read back, so a redraw doesn't discard it. With
    // neither, the field stays empty and the default shows as placeholder.
    field->setText(draft != drafts_.texts.end() ? draft->second
                   : readBack             ? QString::number(qulonglong(*readBack))
                                          : QString());
    // Fires for typing only, not for setText, which is why the slider below has to store its own
    // draft.
    QObject::connect(field, &QLineEdit::textEdited, field, [this, path = input.path](const QString& text) {
      drafts_.texts[path] = text;
      drafts_.problems.erase(path);
    });
    QObject::connect(field, &QLineEdit::returnPressed, field, [this, input] { apply(input, false); });
    line->addWidget(field);
    // At most 8 bits keeps the slider's range within 0 to 255.
    if (input.width <= 8) {
      auto* slider = new QSlider(Qt::Horizontal, row);
      slider->setObjectName("slider");
      slider->setFixedWidth(140);
      slider->setRange(0, int(maskOf(input.width)));
      const auto typed = draft != drafts_.texts.end() ? VirtualInputSettings::parseValue(draft->second.toStdString())
                                                : std::nullopt;
      // A draft too wide for the input is cut to its low bits just for the slider position: 300 in
      // 8 bits puts it at 44, while the field still shows 300.
      slider->setValue(int(typed ? (*typed & maskOf(input.width)) : readBack.value_or(input.defaultValue)));
      slider->setEnabled(!isBlocked);
      // Dragging only updates the draft and the field; the write waits for the release, so one
      // drag makes one write.
      QObject::connect(slider, &QSlider::sliderMoved, slider, [this, path = input.path, field](int position) {
        drafts_.texts[path] = QString::number(position);
        field->setText(drafts_.texts[path]);
      });
      QObject::connect(slider, &QSlider::sliderReleased, slider, [this, input] { apply(input, false); });
      line->addWidget(slider);
    }
    auto* set = new QPushButton(tr("Set"), row);
    set->setObjectName("set");
    set->setEnabled(!isBlocked);
    // Captures a copy of the input, since the layout that strip draws from is a local that is gone
    // by the time of the click.
    QObject::connect(set, &QPushButton::clicked, set, [this, input] { apply(input, false); });
    line->addWidget(set);
    auto* pulse = new QPushButton(tr("Pulse"), row);
    pulse->setObjectName("pulse");
    pulse->setToolTip(tr("This value for exactly one clock, then the default"));
    pulse->setEnabled(!isBlocked);
    QObject::connect(pulse, &QPushButton::clicked, pulse, [this, input] { apply(input, true); });
    line->addWidget(pulse);
  }
  line->addStretch();
  if (readBack) {
    auto* shown = monospacedPlainLabel(virtualInputValueText(*readBack, input.width), row);
    shown->setObjectName("readBack");
    line->addWidget(tintedLabel(shown, ControlTone::secondary));
  }
  column->addLayout(line);
  if (const auto problem = drafts_.problems.find(input.path); problem != drafts_.problems.end())
    column->addWidget(tintedLabel(wrappingPlainLabel(new QLabel(problem->second, row)), ControlTone::orange));
  return row;
}

// A typed value that is no number, or too wide for the input, is refused
// under its row and nothing is written; an empty field writes the default.
void VirtualInputControls::apply(const VirtualInputLayout::Input& input, bool pulse) {
  const auto draft = drafts_.texts.find(input.path);
  // Copied out of the draft here, because erasing the entry further down invalidates the iterator.
  const auto text = draft == drafts_.texts.end() ? QString() : draft->second.trimmed();
  const auto value = typedValue(text, input.width);
  if (!value) {
    // The draft is kept, so the redraw shows the refused text again with its message beneath.
    drafts_.problems[input.path] = value.error();
    redraw_();
    return;
  }
  // Dropped before the write, so the next drawing takes the field's text from the value read back.
  drafts_.texts.erase(input.path);
  drafts_.problems.erase(input.path);
  virtualInputs_.writeVirtualInputs(
      VirtualInputsModel::VirtualInputValues{{input.path, value->value_or(input.defaultValue)}},
      pulse ? std::set<std::string>{input.path} : std::set<std::string>{});
  // Kept as the last step, so nothing here touches the input or the drafts once the redraw has
  // been asked for.
  redraw_();
}

}  // namespace quarnel
