/*
 * Words the findings of a generator's check and lists them, one selectable label per row, above a
 * label that shows while a check runs. The static functions make or search rows without needing a
 * widget; setRows then stores them and rebuilds the labels. From the constructor on, the busy
 * label is the last item of the column, and setRows counts on finding it there. Findings and busy
 * state are set separately, so earlier findings stay up during a new check.
 */
#include "generators/CheckResultView.hpp"

#include "generators/GeneratorFields.hpp"
#include "generation/memories/MemoryText.hpp"
#include "support/StatusColours.hpp"

#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel {

namespace {

QString resultRowText(const CheckResultView::Row& row) {
  using Kind = CheckResultView::Row::Kind;
  switch (row.kind) {
    case Kind::problem: return QString::fromUtf8("⚠ ") + row.text;
    case Kind::failure: return QString::fromUtf8("✗ ") + row.text;
    case Kind::note: return QString::fromUtf8("ⓘ ") + row.text;
    case Kind::value: return row.label + ": " + row.text;
  }
  return row.text;
}

}  // namespace

std::vector<CheckResultView::Row> CheckResultView::estimateRows(const MemoryGenerator::EstimateResult& estimate,
                                                                const QString& noun, const QString& smaller) {
  using Kind = Row::Kind;
  using Failure = MemoryGenerator::EstimateFailure;
  if (!estimate) {
    if (const auto* missing = std::get_if<Failure::ToolMissing>(&estimate.error().value))
      return {{Kind::note,
               tr("%1 wasn't found, so the cost is unknown. Install the toolchain in Settings ▸ Toolchains.")
                   .arg(QString::fromStdString(missing->tool))}};
    const auto* failed = std::get_if<Failure::Failed>(&estimate.error().value);
    // Both texts go in through one arg call, so a "%1" inside Yosys's own message isn't taken for
    // a placeholder. A failure of another kind than Failed falls back to the error's message.
    return {{Kind::problem, tr("Yosys couldn't measure the %1: %2")
                                .arg(noun, QString::fromStdString(failed ? failed->text : estimate.error().message()))}};
  }
  const auto& measured = *estimate;
  std::vector<Row> rows{{Kind::value, QString::fromStdString(MemoryText::blockRAMText(measured)), tr("Block RAM")}};
  // With 0 blocks and 40 cells the note appears; with 0 blocks and 0 cells there is no logic to
  // speak of and it doesn't.
  if (measured.blocks == 0 && measured.fabricCells >= 1)
    rows.push_back({Kind::note, tr("Yosys puts a %1 this small into logic (%2 cells), not block RAM.")
                                    .arg(noun)
                                    .arg(measured.fabricCells)});
  if (!GeneratorFields::fitsPart(measured)) {
    // The number of blocks is read without a test, so fitsPart may answer false only for a part
    // whose count is known.
    auto warning = tr("The part has %1 block RAMs: this %2 doesn't fit.").arg(*measured.available).arg(noun);
    rows.push_back({Kind::problem, smaller.isEmpty() ? warning : warning + " " + smaller});
  }
  if (measured.counted)
    rows.push_back({Kind::note, tr("Counted from the M9K block sizes: Yosys can't map an Intel memory with contents.")});
  return rows;
}

// The pointer goes into the caller's vector and holds only while that vector lives unchanged; it
// is null when the rows are just notes and values.
const CheckResultView::Row* CheckResultView::firstProblem(const std::vector<Row>& rows) {
  const auto found = std::ranges::find_if(
      rows, [](const Row& row) { return row.kind == Row::Kind::problem || row.kind == Row::Kind::failure; });
  return found == rows.end() ? nullptr : &*found;
}

StatusColours::Tone CheckResultView::toneOf(const Row& row) {
  return row.kind == Row::Kind::failure ? StatusColours::Tone::failure : StatusColours::Tone::warning;
}

CheckResultView::CheckResultView(QWidget* parent) : QWidget(parent) {
  setObjectName("checkResult");
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(4);
  busy_ = new QLabel(tr("Checking…"), this);
  busy_->setForegroundRole(QPalette::PlaceholderText);
  busy_->hide();
  column_->addWidget(busy_);
}

void CheckResultView::setRows(const std::vector<Row>& rows) {
  // Equal rows keep their labels, and with them any text the user has selected.
  if (rows == rows_) return;
  rows_ = rows;
  // Takes items from the front until only the busy label is left. takeAt hands over the layout
  // item but not its widget, so both are deleted.
  while (column_->count() > 1) {
    auto* item = column_->takeAt(0);
    delete item->widget();
    delete item;
  }
  int at = 0;
  for (const auto& row : rows_) {
    auto* label = new QLabel(resultRowText(row), this);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    if (row.kind == Row::Kind::problem)
      palette.setColor(QPalette::WindowText, StatusColours::of(StatusColours::Tone::warning, palette));
    if (row.kind == Row::Kind::failure)
      palette.setColor(QPalette::WindowText, StatusColours::of(StatusColours::Tone::failure, palette));
    label->setPalette(palette);
    if (row.kind == Row::Kind::note) label->setForegroundRole(QPalette::PlaceholderText);
    column_->insertWidget(at++, label);
  }
}

void CheckResultView::holdPlace(int rows, const QString& busy) {
  busy_->setText(busy);
  auto policy = busy_->sizePolicy();
  policy.setRetainSizeWhenHidden(true);
  busy_->setSizePolicy(policy);
  const int line = busy_->fontMetrics().lineSpacing();
  // Room for the findings, the busy line and the gaps between them: 2 rows at a line height of 16
  // and a spacing of 4 need 3 × 16 + 2 × 4 = 56 pixels. A finding that wraps takes more, and the
  // view grows.
  setMinimumHeight((rows + 1) * line + rows * column_->spacing());
  column_->setAlignment(Qt::AlignTop);  // what a check says starts at the top of the room
}

void CheckResultView::setChecking(bool checking) {
  checking_ = checking;
  busy_->setVisible(checking);
}

QString CheckResultView::text() const {
  QStringList lines;
  for (const auto& row : rows_) lines << resultRowText(row);
  return lines.join('\n');
}

}  // namespace quarnel
