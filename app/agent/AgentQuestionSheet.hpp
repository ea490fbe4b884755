#pragma once
// The window-modal sheet for the agent's questions: one control per
// question (options, a number, free text), Answer once every question has
// a usable answer, Skip (also Escape) to deny with a fixed message. It
// stays until the model has answered the pending approval.

#include "agent/AgentPanelModel.hpp"
#include "agent/AgentQuestions.hpp"

#include <QDialog>

#include <map>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace quarnel {

class AgentQuestionSheet final : public QDialog {
  Q_OBJECT
 public:
  static constexpr std::string_view skipMessage = "The user didn\u2019t answer the questions.";

  AgentQuestionSheet(std::shared_ptr<AgentPanelModel> model, AgentPanelModel::Approval approval,
                     AgentQuestions questions, QWidget* parent = nullptr);

  const AgentPanelModel::Approval& approval() const { return approval_; }
  const AgentQuestions::Answers& answers() const { return answers_; }
  QPushButton* answerButton() const { return answer_; }
  QPushButton* skipButton() const { return skip_; }
  /// The option buttons, the text fields and the range hints, by question text (tests).
  std::vector<QPushButton*> options(const std::string& question) const;
  QLineEdit* field(const std::string& question) const;
  QLabel* hint(const std::string& question) const;
  QLabel* title() const { return title_; }

  void reject() override;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct Controls {
    std::vector<QPushButton*> options;
    QLineEdit* field = nullptr;
    QLabel* hint = nullptr;
  };
  QWidget* makeQuestion(const AgentQuestions::Question& question);
  void store(const AgentQuestions::Question& question, AgentQuestions::Answer answer);
  void refresh();

  std::shared_ptr<AgentPanelModel> model_;
  AgentPanelModel::Approval approval_;
  AgentQuestions questions_;
  AgentQuestions::Answers answers_;
  std::map<std::string, Controls> controls_;
  QLabel* title_;
  QPushButton* skip_;
  QPushButton* answer_;
};

}  // namespace quarnel
