#pragma once
// The body of the schematic import sheet while a plan waits: the module
// and its file, the ports by direction, the parts that become instances
// and those left out, the cores the import adds, and a note for every
// issue of the schematic, marked with a chip where an FPGA needs a change.

#include "library/SchematicImport.hpp"

#include <QScrollArea>

class QLabel;
class QVBoxLayout;

namespace quarnel {

class PlanView final : public QScrollArea {
  Q_OBJECT
 public:
  explicit PlanView(SchematicImport::Plan plan, QWidget* parent = nullptr);

  /// Whether the view shows all that `plan` would show.
  bool shows(const SchematicImport::Plan& plan) const;
  /// The texts shown, top to bottom: section titles, lines and notes.
  QStringList texts() const;
  /// The symbol beside an issue's note: "cpu" for the notes that say what
  /// to change for an FPGA, "info.circle" for the others.
  static std::string_view noteSymbol(const SchematicReport::Issue& issue);

 private:
  QVBoxLayout* section(QVBoxLayout* column, const QString& title);
  QLabel* line(QVBoxLayout* section, const QString& text, const char* name);
  void addNotes(QVBoxLayout* column);
  void restyle();

  SchematicImport::Plan plan_;
  QWidget* content_ = nullptr;
};

}  // namespace quarnel
