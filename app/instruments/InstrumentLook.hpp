#pragma once
// The pieces the instrument panels are drawn from: wrapping and monospaced
// plain-text labels, notes and warnings, a titled section of a panel's list, and emptying a
// layout so that a redraw leaves nothing behind to be found.

#include <QString>

#include <string>

#include "generation/clocks/DesignClocks.hpp"

class QLabel;
class QLayout;
class QVBoxLayout;
class QWidget;

namespace quarnel {

/// The label, wrapping its text, which is shown as plain text.
QLabel* wrappingPlainLabel(QLabel* label);
/// A secondary, wrapping note.
QLabel* noteLabel(const QString& text, QWidget* parent);
/// An orange, wrapping warning after the symbol.
QLabel* warningLabel(const QString& text, QWidget* parent, const std::string& symbol = "exclamationmark.triangle");
/// `text` in the monospaced font, as plain text.
QLabel* monospacedPlainLabel(const std::string& text, QWidget* parent);
/// A section's title: secondary, in bold.
QLabel* sectionTitle(const QString& title, QWidget* parent);
/// A column under a section's title, named after the title and appended
/// to `sections`.
QWidget* instrumentSection(const QString& title, QWidget* parent, QVBoxLayout* sections);
/// A Clock menu's item: a port by its name, a clock block's output with
/// its frequency and block, "pll_48m_clk1 — 12 MHz from pll_48m".
QString clockMenuLabel(const DesignClock& clock);
/// Takes every item out of the layout; its widgets leave their parent at
/// once and are deleted later.
void discardLayoutItems(QLayout* layout);

}  // namespace quarnel
