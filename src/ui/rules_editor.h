#pragma once

#include <QList>
#include <QString>
#include <QWidget>
#include <array>

#include "profile_store.h"
#include "rule.h"
#include "rule_eval.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTimeEdit;
class QToolButton;

namespace aerolux {

// What the rules section shows: the rules, the profiles they may name, and how each rule stands.
struct RulesEditorState {
  RuleList rules;
  QList<ProfileEntry> profiles;
  // The rules file cannot be used: shown instead of the rules, which cannot be edited then (the
  // file is never written over).
  QString problem;
  // How each rule stands now, in rule order; empty when not known.
  QList<RuleStanding> standings;
};

// The rules, edited in place: the ordered list (each rule with its profile and condition, a broken
// one with why), Add, Remove, Move up and Move down, and the fields of the selected rule with
// their limits. It does no work itself: every edit emits the whole edited list.
class RulesEditor : public QWidget {
  Q_OBJECT

 public:
  explicit RulesEditor(QWidget* parent = nullptr);

  void render(const RulesEditorState& state);
  // The rules as edited, which may be ahead of the last state rendered.
  const RuleList& rules() const { return rules_; }
  int currentRule() const;
  void selectRule(int index);

 signals:
  void rulesEdited(const RuleList& rules);

 private:
  // The list's texts from rules_; the selected rule's fields too when `refreshFields`.
  void rebuildList(bool refreshFields);
  void showCurrent();
  void updateButtons();
  void commit(int row, const RuleCondition& condition);
  void setProfile(int row, const QString& profile);
  void kindChosen(int kind);
  void timeEdited();
  void add();
  void remove();
  void move(int by);
  QString brokenReason(const Rule& rule) const;

  RuleList rules_;
  // The rules as last rendered: a render of the same rules keeps edits that are on their way.
  RuleList rendered_;
  RulesEditorState state_;
  QLabel* problem_;
  QListWidget* list_;
  QLabel* empty_;
  QPushButton* add_;
  QPushButton* remove_;
  QPushButton* up_;
  QPushButton* down_;
  QWidget* fields_;
  QComboBox* profile_;
  QComboBox* kind_;
  QStackedWidget* pages_;
  std::array<QToolButton*, 7> days_{};
  QTimeEdit* start_;
  QTimeEdit* end_;
  QComboBox* supply_;
  QDoubleSpinBox* volts_;
  QComboBox* power_;
};

}  // namespace aerolux
