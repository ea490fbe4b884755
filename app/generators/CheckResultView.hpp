#pragma once
// The "Result" part of a generator sheet: one row per finding of the last
// check (a problem in orange, a failure in red, a note in the secondary
// colour, or a labelled value) and "Checking…" while a check runs.

#include "generation/memories/MemoryGenerator.hpp"
#include "support/StatusColours.hpp"

#include <QString>
#include <QWidget>

#include <vector>

class QLabel;
class QVBoxLayout;

namespace quarnel {

class CheckResultView final : public QWidget {
  Q_OBJECT
 public:
  struct Row {
    enum class Kind { problem, failure, note, value };
    Kind kind = Kind::note;
    QString text;
    QString label;  ///< for a value: its name ("Block RAM")
    friend bool operator==(const Row&, const Row&) = default;
  };

  explicit CheckResultView(QWidget* parent);
  /// The rows of a block-RAM estimate of `noun` ("memory", "font", "image"):
  /// the Block RAM line, a block too small for block RAM, one that doesn't
  /// fit the part (a warning, followed by `smaller`: what needs less), blocks
  /// counted rather than measured, or why none came.
  static std::vector<Row> estimateRows(const MemoryGenerator::EstimateResult& estimate, const QString& noun,
                                       const QString& smaller = {});
  /// The rows of a ROM whose contents come from a source (a font, a
  /// picture): each issue and the conversion's failure as `Text` words
  /// them, the rows `converted` adds for converted contents, then the
  /// estimate's.
  template <class Text, class Check, class Request, class Converted>
  static std::vector<Row> sourcedROMRows(const Check& check, const Request& request, const QString& noun,
                                         Converted converted, const QString& smaller = {}) {
    std::vector<Row> rows;
    for (const auto& issue : check.issues)
      rows.push_back({Row::Kind::problem, QString::fromStdString(Text::issueText(issue))});
    if (check.contents && !*check.contents)
      rows.push_back({Row::Kind::failure, QString::fromStdString(Text::failureText(request.name, request.source,
                                                                                   check.contents->error()))});
    if (check.contents && *check.contents) converted(**check.contents, rows);
    if (check.estimate) {
      auto estimate = estimateRows(*check.estimate, noun, smaller);
      rows.insert(rows.end(), estimate.begin(), estimate.end());
    }
    return rows;
  }
  /// The first problem or failure among `rows`, which a preview without a
  /// picture shows in its place.
  static const Row* firstProblem(const std::vector<Row>& rows);
  /// The tone a problem or a failure row is drawn in.
  static StatusColours::Tone toneOf(const Row& row);
  void setRows(const std::vector<Row>& rows);
  void setChecking(bool checking);
  /// Holds room for `rows` lines of findings and the line that says what a
  /// running check does (`busy`, "Estimating block RAM with Yosys…"), so
  /// that what follows stays put when the findings come.
  void holdPlace(int rows, const QString& busy);
  const std::vector<Row>& rows() const { return rows_; }
  bool isChecking() const { return checking_; }
  /// Every row as one line of text, for a test or an accessible name.
  QString text() const;

 private:
  std::vector<Row> rows_;
  bool checking_ = false;
  QVBoxLayout* column_;
  QLabel* busy_;
};

}  // namespace quarnel
