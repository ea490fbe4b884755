/*
 * Shows a set of questions as a form, built once by makeQuestion(), and sends the answers or a
 * refusal to the panel model. Input flows one way: a click or an edit makes a new answer, store()
 * puts it into answers_, and refresh() redraws the controls from there, so answers_ and not the
 * widgets holds the truth. The sheet doesn't close itself. Skip and Answer call the model, and the
 * panel takes the sheet down when the request is no longer pending.
 */
#include "agent/AgentQuestionSheet.hpp"

#include "support/StatusColours.hpp"

#include "agent/AgentColours.hpp"
#include "agent/AgentSymbols.hpp"
#include "support/PaletteFollower.hpp"
#include "support/QtText.hpp"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel {

namespace {

// HexArgb keeps the colour's alpha, which a plain #RRGGBB name would drop.
QString secondaryStyle(const QWidget& widget) {
  return QStringLiteral("color: %1").arg(AgentColours::secondaryOf(widget.palette()).name(QColor::HexArgb));
}

}  // namespace

// The first answers are taken from the member questions_, as the parameter has been moved from by
// then. This relies on questions_ being declared before answers_.
AgentQuestionSheet::AgentQuestionSheet(std::shared_ptr<AgentPanelModel> model, AgentPanelModel::Approval approval,
                                       AgentQuestions questions, QWidget* parent)
    : QDialog(parent),
      model_(std::move(model)),
      approval_(std::move(approval)),
      questions_(std::move(questions)),
      answers_(questions_.initialAnswers()) {
  setObjectName("agentQuestionSheet");
  setWindowModality(Qt::WindowModal);
  // Without a close button, and with reject() and closeEvent() overridden below, the request ends
  // through Skip or Answer.
  setWindowFlag(Qt::WindowCloseButtonHint, false);
  setFixedWidth(560);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(14);

  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(10);
  auto* symbol = new QLabel(this);
  AgentSymbols::showPixmap(symbol, "questionmark.bubble", AgentColours::secondaryOf, 24);
  titleRow->addWidget(symbol);
  const auto count = questions_.questions.size();
  title_ = new QLabel(count == 1 ? tr("Claude has a question") : tr("Claude has %1 questions").arg(count), this);
  QFont headline = title_->font();
  headline.setBold(true);
  title_->setFont(headline);
  titleRow->addWidget(title_, 1);
  layout->addLayout(titleRow);
  setWindowTitle(title_->text());

  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* list = new QWidget(scroll);
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 2, 4, 2);
  column->setSpacing(18);
  for (const auto& question : questions_.questions) column->addWidget(makeQuestion(question));
  column->addStretch(1);
  scroll->setWidget(list);
  scroll->setMaximumHeight(480);
  // Measured once the questions are in the list. A list 300 high gets at least 300 and doesn't
  // scroll at that size; one 900 high is held at 480 by both limits and scrolls.
  scroll->setMinimumHeight(std::min(480, list->sizeHint().height()));
  layout->addWidget(scroll);

  auto* buttons = new QHBoxLayout;
  skip_ = new QPushButton(tr("Skip"), this);
  skip_->setToolTip(tr("Claude goes on without your answers."));
  // Enter in a text field goes to the default button, Answer. Skip and the option buttons give up
  // autoDefault so that they don't take Enter over when they have the focus.
  skip_->setAutoDefault(false);
  answer_ = new QPushButton(tr("Answer"), this);
  answer_->setDefault(true);
  buttons->addWidget(skip_);
  buttons->addStretch(1);
  buttons->addWidget(answer_);
  layout->addLayout(buttons);
  const auto id = approval_.requestID;
  connect(skip_, &QPushButton::clicked, this, [this, id] { model_->deny(id, skipMessage); });
  connect(answer_, &QPushButton::clicked, this, [this, id] {
    // Checked again at the click, so an incomplete set isn't sent even if the button's state lags
    // behind.
    if (questions_.isComplete(answers_)) model_->answer(id, answers_);
  });
  // A hint's secondary colour comes from the palette.
  PaletteFollower::follow(this, [this] { refresh(); });
}

// Builds the controls for one question and records them in controls_ for refresh(). The question's
// text is the key there and in answers_. The handlers capture copies of the question and the
// choice, so they don't depend on the references passed in here.
QWidget* AgentQuestionSheet::makeQuestion(const AgentQuestions::Question& question) {
  auto* box = new QWidget(this);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  if (question.header && !question.header->empty()) {
    auto* header = new QLabel(fromUtf8(*question.header).toUpper(), box);
    header->setStyleSheet("font-weight: 600; font-size: small");
    AgentColours::showSecondary(header);
    column->addWidget(header);
  }
  auto* text = new QLabel(fromUtf8(question.question), box);
  text->setWordWrap(true);
  text->setStyleSheet("font-weight: 500");
  column->addWidget(text);
  auto& controls = controls_[question.question];
  const auto key = question.question;
  if (const auto* choice = std::get_if<AgentQuestions::Choice>(&question.kind)) {
    for (const auto& option : choice->options) {
      QString label = fromUtf8(option.label);
      if (option.description && !option.description->empty()) label += "\n" + fromUtf8(*option.description);
      auto* button = new QPushButton(label, box);
      button->setCheckable(true);
      button->setAutoDefault(false);
      button->setStyleSheet("QPushButton { text-align: left; padding: 8px; border-radius: 8px; border: none; "
                            "background: rgba(128,128,128,0.10); } QPushButton:checked { background: "
                            "palette(highlight); color: palette(highlighted-text); }");
      // The button has already flipped its own check mark when clicked arrives. toggled() decides
      // the real selection, and refresh() then sets all the buttons from it. The option's bare
      // label is captured, not the button text, which may have the description added.
      connect(button, &QPushButton::clicked, this, [this, question, label = option.label, choice = *choice] {
        store(question, AgentQuestions::toggled(choice, answers_[question.question], label));
      });
      controls.options.push_back(button);
      column->addWidget(button);
    }
    auto* other = new QLineEdit(box);
    other->setPlaceholderText(choice->multiSelect ? tr("Other (added to the choices)") : tr("Other (instead of a choice)"));
    // textEdited reports typing alone, not setText(), so refresh() can rewrite the field without
    // ending up here again.
    connect(other, &QLineEdit::textEdited, this, [this, question, choice = *choice](const QString& typed) {
      store(question, AgentQuestions::withOtherText(choice, answers_[question.question], typed.toStdString()));
    });
    controls.field = other;
    column->addWidget(other);
  } else if (const auto* number = std::get_if<AgentQuestions::Number>(&question.kind)) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* field = new QLineEdit(box);
    field->setPlaceholderText(tr("Number"));
    field->setFixedWidth(140);
    // The text is kept as typed, without being turned into a number; hintWarns() and isComplete()
    // are asked about it in refresh().
    connect(field, &QLineEdit::textEdited, this, [this, question](const QString& typed) {
      auto answer = answers_[question.question];
      answer.text = typed.toStdString();
      store(question, answer);
    });
    controls.field = field;
    row->addWidget(field);
    if (number->unit && !number->unit->empty()) {
      auto* unit = new QLabel(fromUtf8(*number->unit), box);
      AgentColours::showSecondary(unit);
      row->addWidget(unit);
    }
    if (auto hint = AgentQuestions::rangeHint(*number)) {
      controls.hint = new QLabel(fromUtf8(*hint), box);
      row->addWidget(controls.hint);
    }
    row->addStretch(1);
    column->addLayout(row);
  } else {
    auto* field = new QLineEdit(box);
    field->setPlaceholderText(tr("Your answer"));
    connect(field, &QLineEdit::textEdited, this, [this, question](const QString& typed) {
      auto answer = answers_[question.question];
      answer.text = typed.toStdString();
      store(question, answer);
    });
    controls.field = field;
    column->addWidget(field);
  }
  return box;
}

void AgentQuestionSheet::store(const AgentQuestions::Question& question, AgentQuestions::Answer answer) {
  answers_[question.question] = std::move(answer);
  refresh();
}

// Runs after every stored answer and on palette changes. It goes over all the questions, and one
// without a stored answer is treated as having an empty one.
void AgentQuestionSheet::refresh() {
  for (const auto& question : questions_.questions) {
    const auto found = answers_.find(question.question);
    const auto answer = found == answers_.end() ? AgentQuestions::Answer{} : found->second;
    auto& controls = controls_[question.question];
    if (const auto* choice = std::get_if<AgentQuestions::Choice>(&question.kind)) {
      for (std::size_t i = 0; i < controls.options.size(); ++i) {
        // Button i belongs to option i, because makeQuestion() adds the buttons in the order of
        // the options. Keep the two orders alike.
        const bool chosen = std::ranges::find(answer.chosen, choice->options[i].label) != answer.chosen.end();
        const QSignalBlocker block(controls.options[i]);
        controls.options[i]->setChecked(chosen);
      }
    }
    // Written only when it differs, because setText() moves the cursor to the end and would
    // disturb typing in the middle of the text.
    if (controls.field && controls.field->text().toStdString() != answer.text)
      controls.field->setText(fromUtf8(answer.text));
    if (controls.hint) {
      const bool warns = AgentQuestions::hintWarns(question, answer);
      if (warns) StatusColours::tint(controls.hint, StatusColours::Tone::failure);
      else StatusColours::clearTint(controls.hint);
      // The colour is worked out anew on each pass, so the hint follows a changed palette. While
      // it warns, the style sheet is empty.
      controls.hint->setStyleSheet(warns ? QString() : secondaryStyle(*this));
    }
  }
  answer_->setEnabled(questions_.isComplete(answers_));
}

std::vector<QPushButton*> AgentQuestionSheet::options(const std::string& question) const {
  const auto found = controls_.find(question);
  return found == controls_.end() ? std::vector<QPushButton*>{} : found->second.options;
}

QLineEdit* AgentQuestionSheet::field(const std::string& question) const {
  const auto found = controls_.find(question);
  return found == controls_.end() ? nullptr : found->second.field;
}

// Null both for an unknown question and for one that has no range hint.
QLabel* AgentQuestionSheet::hint(const std::string& question) const {
  const auto found = controls_.find(question);
  return found == controls_.end() ? nullptr : found->second.hint;
}

// Escape arrives here and counts as Skip, so the model gets its refusal. QDialog::reject() isn't
// called, which leaves closing to the panel.
void AgentQuestionSheet::reject() { skip_->click(); }

// A close request from the window system would otherwise hide the sheet while the request still
// waits for an answer.
void AgentQuestionSheet::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace quarnel
